#include "reparse_writer.h"
#include "../base/wide_string.h"
#include "../base/system_calls.h"
#include "held_folder.h"

const DWORD TagMountPoint = 0xA0000003;
const DWORD TagSymlink = 0xA000000C;

static void PutU16(BYTE* at, DWORD value)
{
    at[0] = (BYTE)value;
    at[1] = (BYTE)(value >> 8);
}

static void PutU32(BYTE* at, DWORD value)
{
    PutU16(at, value);
    PutU16(at + 2, value >> 16);
}

// Writes count characters and a terminator as little-endian UTF-16.
static void PutName(BYTE* at, const wchar_t* name, TextCount count)
{
    for (TextCount i = 0; i < count; ++i)
        PutU16(at + 2 * i, name[i]);
    PutU16(at + 2 * count, 0);
}

static bool IsFolderLink(DWORD flags)
{
    return flags == LinkFlagJunction || (flags & LinkFlagFolder) != 0;
}

DWORD BuildReparseRecord(BYTE* record, const wchar_t* substituteName, const wchar_t* printName, DWORD flags)
{
    bool junction = flags == LinkFlagJunction;
    DWORD pathOffset = junction ? 16 : 20;
    TextCount s = TextLength(substituteName);
    TextCount p = TextLength(printName);
    // Names longer than the record can carry are refused rather than cut.
    if (s + p + 2 > (ReparseRecordBytes - pathOffset) / 2)
        return 0;
    DWORD total = pathOffset + 2 * (DWORD)(s + 1) + 2 * (DWORD)(p + 1);

    PutU32(record, junction ? TagMountPoint : TagSymlink);
    PutU16(record + 4, total - 8);
    PutU16(record + 6, 0);
    PutU16(record + 8, 0);
    PutU16(record + 10, 2 * (DWORD)s);
    PutU16(record + 12, 2 * (DWORD)(s + 1));
    PutU16(record + 14, 2 * (DWORD)p);
    if (!junction)
        PutU32(record + 16, (flags & LinkFlagRelative) != 0 ? 1 : 0);

    BYTE* path = record + pathOffset;
    PutName(path, substituteName, s);
    // "\\?\" and "\\?\UNC\" become the object-manager forms "\??\" and
    // "\??\UNC\"; a relative name never matches.
    if (s >= 3 && substituteName[1] == L'\\' && substituteName[2] == L'?')
        PutU16(path + 2, L'?');
    PutName(path + 2 * (s + 1), printName, p);
    return total;
}

// The record for the names, or null (the last-error code set) when they
// are longer than a record can carry.
static BYTE* NewRecord(const wchar_t* substituteName, const wchar_t* printName, DWORD flags, DWORD* total)
{
    BYTE* record = (BYTE*)MemAlloc(ReparseRecordBytes);
    *total = BuildReparseRecord(record, substituteName, printName, flags);
    if (*total != 0)
        return record;
    MemFree(record);
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
}

// Sets the record on the open link object and frees it; the control call's
// code stays the last-error code, not one left by what the caller does next.
static bool SendRecord(HANDLE link, BYTE* record, DWORD total, DWORD* error)
{
    DWORD returned = 0;
    BOOL ok = gSys.DeviceIoControl(link, FsctlSetReparsePoint, record, total, nullptr, 0, &returned, nullptr);
    *error = ok ? 0 : GetLastError();
    MemFree(record);
    return ok != FALSE;
}

bool WriteReparseLink(const wchar_t* linkPath, const wchar_t* substituteName, const wchar_t* printName, DWORD flags)
{
    DWORD total = 0;
    BYTE* record = NewRecord(substituteName, printName, flags, &total);
    if (record == nullptr)
        return false;

    bool createdFolder = false;
    if (IsFolderLink(flags)) {
        DWORD attributes = GetFileAttributesW(linkPath);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(linkPath, nullptr)) {
                DWORD error = GetLastError();
                MemFree(record);
                SetLastError(error);
                return false;
            }
            createdFolder = true;
        } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            MemFree(record);
            SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
    }

    // Without a folder of its own the open is CREATE_NEW: when it succeeds,
    // this call made what is at the path.
    HANDLE link = gSys.CreateFileW(linkPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   createdFolder ? OPEN_ALWAYS : CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (createdFolder)
            RemoveDirectoryW(linkPath);
        MemFree(record);
        SetLastError(error);
        return false;
    }

    DWORD error = 0;
    bool ok = SendRecord(link, record, total, &error);
    CloseHandle(link);
    if (!ok) {
        // A refused link leaves nothing behind: an empty object at the link
        // path would make every later attempt fail with "exists".
        if (createdFolder)
            RemoveDirectoryW(linkPath);
        else
            DeleteFileW(linkPath);
    }
    SetLastError(error);
    return ok;
}

HANDLE WriteReparseLinkIn(HANDLE folder, const wchar_t* name, const wchar_t* substituteName, const wchar_t* printName,
                          DWORD flags)
{
    DWORD total = 0;
    BYTE* record = NewRecord(substituteName, printName, flags, &total);
    if (record == nullptr)
        return INVALID_HANDLE_VALUE;
    // Created here or not at all: whatever is already there stays as it is.
    HANDLE link = OpenEntryIn(folder, name, EntryCreate, IsFolderLink(flags), NewLinkAccess);
    if (link == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        MemFree(record);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = 0;
    if (!SendRecord(link, record, total, &error)) {
        DeleteOpenedEntry(link);
        CloseHandle(link);
        link = INVALID_HANDLE_VALUE;
    }
    SetLastError(error);
    return link;
}
