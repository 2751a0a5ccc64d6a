// What the tests need to know about the platform they run on: Wine or
// Windows, the rights of the process token, a second volume, and whether
// junctions and symbolic links can be written here at all.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// True under Wine (its ntdll exports wine_get_version); looked up once.
bool UnderWine();

// Skips the running test unless it runs under Wine, saying what it needs.
#define SKIP_UNLESS_WINE(what) \
    if (UnderWine()) {         \
    } else                     \
        GTEST_SKIP() << "needs Wine: " << what

bool ProcessIsElevated();
// The process token holds the privilege, enabled or not; false where the
// platform does not know its name (Wine).
bool TokenHoldsPrivilege(const wchar_t* name);
bool TokenHoldsSymlinkPrivilege();
// For the seam: the symbolic-link privilege's name looked up as Windows
// answers it (Wine does not know the name).
BOOL WINAPI KnownSymlinkPrivilege(LPCWSTR system, LPCWSTR name, PLUID luid);

// A fresh folder on another volume than the build folder: /dev/shm under
// Wine, the temporary folder or another fixed drive on Windows. Empty when
// there is none.
std::wstring OtherVolumeDir(const std::wstring& name);
// The serial number of the volume path lies on; 0 where none is read.
DWORD VolumeSerial(const std::wstring& path);

// Empty when this platform writes reparse points; otherwise why not. Found
// once per process by writing one junction in a temporary folder.
const std::string& ReparsePointsRefusedReason();

// The tests' own encoding of a mount-point record to target (a full path
// without prefix), written from the published layout.
std::vector<BYTE> JunctionRecord(const std::wstring& target);

// The tests' own junction writer, independent of the product's: a folder at
// link with a mount-point record to target (a full path without prefix).
// Returns 0, or the error code; nothing stays behind on failure.
DWORD MakeJunction(const std::wstring& link, const std::wstring& target);

// The reparse data record stored at path (FSCTL_GET_REPARSE_POINT); empty
// with *error set when it cannot be read.
std::vector<BYTE> ReadReparseRecord(const std::wstring& path, DWORD* error = nullptr);

// The system's text for an error code, without the trailing line break.
std::wstring SystemErrorText(DWORD code);

// Wine's mount manager takes new drive letters while the prefix runs (what
// its own configuration tool does); a drive of type DRIVE_REMOTE is what
// the shell and the link engine see as a network drive. Wine only: false
// where the mount manager does not answer. unixPath empty removes the drive.
bool DefineWineDrive(wchar_t letter, UINT type, const std::wstring& unixPath);
void RemoveWineDrive(wchar_t letter);

// The first free drive letter from D: on, made a local drive showing folder
// (in Wine's mount manager, or with DefineDosDeviceW on Windows); 0 when no
// letter is free or the drive cannot be made. RemoveFolderDrive takes it
// away again.
wchar_t ShowFolderAsFreeDrive(const std::wstring& folder);
void RemoveFolderDrive(wchar_t letter);

// Wine's prefix folder as a path on Z:, empty when it cannot be found.
std::wstring WinePrefixDir();
