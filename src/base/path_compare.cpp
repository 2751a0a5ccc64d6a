#include "path_compare.h"
#include "file_redirection.h"
#include "path_helpers.h"
#include "system_calls.h"

// FILE_ID_INFO and its class, of Windows 8 and later: newer than the
// system headers this program is built against.
struct FileIdRecord {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};
const FILE_INFO_BY_HANDLE_CLASS FileIdInfoClass = (FILE_INFO_BY_HANDLE_CLASS)18;

bool ReadHandleIdentity(HANDLE handle, FileIdentity* identity)
{
    // The 128-bit id where the system and the file system give one
    // (Windows 8 and later); else the 64-bit index.
    FileIdRecord full;
    BY_HANDLE_FILE_INFORMATION info;
    bool read = false;
    if (gSys.GetFileInformationByHandleEx != nullptr &&
        gSys.GetFileInformationByHandleEx(handle, FileIdInfoClass, &full, sizeof(full))) {
        identity->volume = full.volumeSerialNumber;
        identity->idLow = 0;
        identity->idHigh = 0;
        for (int i = 7; i >= 0; --i) {
            identity->idLow = (identity->idLow << 8) | full.fileId[i];
            identity->idHigh = (identity->idHigh << 8) | full.fileId[8 + i];
        }
        read = true;
    } else if (gSys.GetFileInformationByHandle(handle, &info)) {
        identity->volume = info.dwVolumeSerialNumber;
        identity->idLow = ((ULONGLONG)info.nFileIndexHigh << 32) | info.nFileIndexLow;
        identity->idHigh = 0;
        read = true;
    }
    return read && (identity->idLow != 0 || identity->idHigh != 0);
}

bool ReadFileIdentity(const wchar_t* path, FileIdentity* identity)
{
    // No read or write access is asked for: the attributes and the index
    // need none, and a folder another program holds open still answers.
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool read = ReadHandleIdentity(handle, identity);
    CloseHandle(handle);
    return read;
}

bool SameIdentity(const FileIdentity* a, const FileIdentity* b)
{
    // The 32-bit serial number is the low half of the 64-bit one.
    return (DWORD)a->volume == (DWORD)b->volume && a->idLow == b->idLow && a->idHigh == b->idHigh;
}

static wchar_t UpperChar(wchar_t c)
{
    return (wchar_t)(ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)c);
}

bool SameNameNoCase(const wchar_t* a, const wchar_t* b, TextCount n)
{
    for (TextCount i = 0; i < n; ++i)
        if (a[i] != b[i] && UpperChar(a[i]) != UpperChar(b[i]))
            return false;
    return true;
}

bool SamePathNoCase(const wchar_t* a, const wchar_t* b)
{
    TextCount n = TextLength(a);
    return n == TextLength(b) && SameNameNoCase(a, b, n);
}

void ReadKnownIdentity(const wchar_t* path, KnownIdentity* known)
{
    known->known = ReadFileIdentity(path, &known->identity);
}

bool SameFolder(const wchar_t* a, TextCount aLength, const KnownIdentity* aIdentity, const wchar_t* b,
                TextCount bLength, const KnownIdentity* bIdentity)
{
    if (aIdentity->known && bIdentity->known)
        return SameIdentity(&aIdentity->identity, &bIdentity->identity);
    return aLength == bLength && SameNameNoCase(a, b, aLength);
}

void ReadFolderIdentity(const wchar_t* path, TextCount length, wchar_t* plain, wchar_t* longForm,
                        KnownIdentity* identity)
{
    CopyChars(plain, path, length);
    plain[length] = 0;
    // A drive's root is "X:\": "X:" alone opens the volume.
    if (length == 2 && path[1] == L':') {
        plain[2] = L'\\';
        plain[3] = 0;
    }
    identity->known = false;
    if (ToLongPath(longForm, plain) == 0)
        return;
    FileRedirectionOff();
    ReadKnownIdentity(longForm, identity);
    FileRedirectionOn();
}
