// Shared helpers of the unit and end-to-end tests: folders and files under
// the build folder, running the real Quorvane.exe, finding and driving its
// windows, and screenshots under build/artifacts.
#pragma once
#include <windows.h>
#include <winternl.h>
#include <string>
#include <vector>

// Folder of the running test executable (the build folder), no trailing backslash.
std::wstring BuildDir();
// "32" in the 32-bit build, empty in the 64-bit one: the suffix of its
// executables, its temporary folder and its screenshots, so that both sets
// can share one folder.
const wchar_t* BuildSuffix();
// build\Quorvane.exe, or build\Quorvane32.exe for the 32-bit tests
std::wstring ProductExe();

// The Unix path that Wine gives a DOS path (a UNC share included); empty
// outside Wine or where Wine has none.
std::wstring WineUnixPath(const std::wstring& dos);
// The Unix path of a path on one of Wine's drives (Z: is Wine's view of /).
std::wstring UnixPath(const std::wstring& path);
// Waits (up to 10 s) until path exists, or no longer exists.
bool AwaitPresence(const std::wstring& path, bool present);
// Starts a Unix program by its Unix path (Wine only) without waiting for its effect.
void StartUnixProgram(const std::wstring& program, const std::wstring& arguments);
// Runs script with /bin/sh (Wine only) and waits up to timeoutMs for it to
// end. Returns its exit status, or -1 when it did not start or end in time;
// what it wrote to its standard output and error goes to *output.
int RunUnixScript(const std::string& script, std::string* output = nullptr, DWORD timeoutMs = 60000);
// text in single quotes for the shell.
std::string ShellQuoted(const std::wstring& text);
// ASCII of text, '?' for anything else.
std::string Narrow(const std::wstring& text);
// Makes link a Unix symbolic link to target (a relative or Unix path), which
// Wine shows as a folder reparse point and follows; true once it exists.
// False on Windows, where no Linux tool exists.
bool MakeUnixFolderLink(const std::wstring& link, const std::wstring& target);
// Removes such a link (Wine only) and waits until it is gone.
void RemoveUnixLink(const std::wstring& link);
// Makes the free drive letter show folder through a link in the prefix's
// dosdevices (Wine only): the same volume, as a substituted drive is on
// Windows, unlike a drive of Wine's mount manager, which has a serial
// number of its own. True once the letter shows it; LinkedLetterGone takes
// the letter away again.
bool LinkLetterToFolder(wchar_t letter, const std::wstring& folder);
void LinkedLetterGone(wchar_t letter);
// A fresh, empty folder build\test-tmp<suffix>\<name>.
std::wstring MakeTempDir(const std::wstring& name);
// The same in a folder "test-tmp" made in base ("C:" for the drive's root).
std::wstring MakeTempDirUnder(const std::wstring& base, const std::wstring& name);
void RemoveTree(const std::wstring& path);
bool PathExists(const std::wstring& path);
// The names in a folder ("." and ".." left out), sorted.
std::vector<std::wstring> FolderNames(const std::wstring& folder);
bool IsFolder(const std::wstring& path);

void WriteBytes(const std::wstring& path, const void* data, size_t size);
void WriteUtf16File(const std::wstring& path, const std::wstring& text, bool byteOrderMark = true);
void WriteAnsiFile(const std::wstring& path, const std::string& text);
std::string ReadAnsiFile(const std::wstring& path);

// " /~b=<bytes> /~s=<SHA-256 digest>" of the file's bytes as they are now:
// the binding a first process writes on the relaunch line after reading a
// list file. Digested here by the system's provider, apart from the
// program's own code.
std::wstring ListBindingOptions(const std::wstring& path);
// " /~i=<length>,<identity>" as a first process writes it for an existing
// folder: the destination folder itself, or the deepest one of it that
// exists (its text a prefix of the destination's).
std::wstring HeldFolderOption(const std::wstring& folder);

// For gSys.GetKernelObjectSecurity: the objects named here stand for
// another account's, whose security lets nobody but the system in (Wine
// keeps no security it is given, and knows one account only); every other
// object answers with its own. The access check stays the real one, with
// the starter's real token. By file identity, or for folders not there
// before the copy makes them, by the end of their final name ("\\name").
extern std::vector<unsigned long long> gOthersObjects;
extern std::wstring gOthersName;
// Folders where anybody may pass and add folders, only the system files.
extern std::vector<unsigned long long> gFoldersOnlyObjects;
// The identity FileIdentity gives, of an open file or folder.
unsigned long long HandleIdentity(HANDLE handle);
BOOL WINAPI OthersSecurity(HANDLE object, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR out, DWORD size,
                           LPDWORD needed);

// Volume serial and file index: equal for two names of one file.
unsigned long long FileIdentity(const std::wstring& path);
// The 8.3 form of an existing path, as the system reads it back; empty
// when it gives none.
std::wstring ShortPathOf(const std::wstring& path);

// Runs exe with the given argument text; returns its exit code, or -1 when
// it could not start or did not end within timeoutMs (it is then killed).
int RunProgram(const std::wstring& exe, const std::wstring& arguments, DWORD timeoutMs = 60000);

struct RunningProgram {
    HANDLE process;
    DWORD processId;
};
RunningProgram StartProgram(const std::wstring& exe, const std::wstring& arguments);
// Waits for the program to end; returns its exit code or -1 after a time-out (killed).
int FinishProgram(RunningProgram* program, DWORD timeoutMs = 30000);
// Ends every program started by StartProgram or RunProgram that still runs,
// and whatever it started (exit code 255). Called after every test.
void EndGuardedPrograms();

// Top-level window of the given process with the given caption (class may
// be null), waiting up to timeoutMs.
HWND WaitForWindow(DWORD processId, const wchar_t* caption, const wchar_t* className, DWORD timeoutMs = 15000);
// Waits (up to 10 s) until the window is destroyed; false if it is not.
bool WaitUntilGone(HWND window);
std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int id);
// Text of the static control that holds a message box's text.
std::wstring MessageBoxText(HWND box);
// Clicks a button child by id (BM_CLICK through the message queue).
void ClickButton(HWND dialog, int id);

// Saves the whole screen as build\artifacts\<name><suffix>.png.
void SaveScreenshot(const std::wstring& name);

// The platform seam as every test starts with it: the real calls, except
// that the program's texts are the English ones whatever this machine's
// regional format (a test that wants another column sets its own locale).
void UseTestSystemCalls();

// The built-in UI text id as the real program, started as a process of its
// own, shows it on this machine: the column of the regional format.
std::wstring ProgramText(int id);

// The object count label and the start of the link error text as the real
// program shows them on this machine.
std::wstring CountText(int objects);
std::wstring LinkErrorText(const std::wstring& link, const std::wstring& target);

// Puts the process-wide run state back to its start values (all zero).
void ResetRunState();
// Makes gItems the paths, held in text and starts, which must outlive it.
void SetItemPaths(const std::vector<std::wstring>& paths, std::wstring* text, std::vector<DWORD>* starts);
// Runs the phases of a whole second process (the elevated copy) inside this
// one, from a command line that starts with the program's path; the run
// state of the run in progress is kept aside and put back. Returns the
// nested run's exit code.
UINT RunNestedPhases(HINSTANCE image, const std::wstring& commandLine);
// Answers that process gStarterId started this one; with 0, this process
// itself: a copy run inside this process was started by it, which stands
// for the first process of the run as well.
extern DWORD gStarterId;
NTSTATUS NTAPI StartedByTestStarter(HANDLE process, PROCESSINFOCLASS kind, PVOID out, ULONG size, PULONG returned);

// Name of the running test, for folders and screenshots of its own.
std::wstring CurrentTestName();
