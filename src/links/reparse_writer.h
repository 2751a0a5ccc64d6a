// Writes one junction or symbolic link as a reparse point.
#pragma once
#include <windows.h>

enum LinkFlags {
    LinkFlagJunction = 0x001,
    LinkFlagSymlink = 0x002,
    LinkFlagFolder = 0x100,
    LinkFlagRelative = 0x200,
};

// FSCTL_SET_REPARSE_POINT.
const DWORD FsctlSetReparsePoint = 0x000900A4;

// Scratch size of the reparse data record: the system's maximum.
const int ReparseRecordBytes = 16384;

// Builds the reparse data record into record (ReparseRecordBytes); returns
// its total size in bytes.
DWORD BuildReparseRecord(BYTE* record, const wchar_t* substituteName, const wchar_t* printName, DWORD flags);

// linkPath in long form. False with the last-error code set on failure.
bool WriteReparseLink(const wchar_t* linkPath, const wchar_t* substituteName, const wchar_t* printName, DWORD flags);

// The same, for the entry name in folder (held by the elevated copy): the
// link object is created there by name, never through a path. Returns the
// link, open with NewLinkAccess for its attributes (the caller closes it),
// or INVALID_HANDLE_VALUE with the last-error code set; a refused link
// leaves nothing behind.
HANDLE WriteReparseLinkIn(HANDLE folder, const wchar_t* name, const wchar_t* substituteName, const wchar_t* printName,
                          DWORD flags);
