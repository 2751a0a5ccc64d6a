#include "path_compare.h"
#include "file_redirection.h"
#include "path_helpers.h"

bool ReadFileIdentity(const wchar_t* path, FileIdentity* identity)
{
    // No read or write access is asked for: the attributes and the index
    // need none, and a folder another program holds open still answers.
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool read = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    if (!read || (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0))
        return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return true;
}

bool SameIdentity(const FileIdentity* a, const FileIdentity* b)
{
    return a->volume == b->volume && a->indexHigh == b->indexHigh && a->indexLow == b->indexLow;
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
