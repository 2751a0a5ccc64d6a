// How Windows tells whether two paths name the same thing. A folder has
// many names (another letter case, an 8.3 short name, a substituted or
// mapped drive, a junction or symbolic link on the way), so the text of a
// path decides nothing on its own: names compare as the file system
// compares them, without case, and "the same folder" is decided by the
// file system's identity of the folder whenever one can be read.
#pragma once
#include <windows.h>
#include "wide_string.h"

// The file system's identity of a file or folder: the volume's serial
// number and the file id, unique on that volume while it exists. Where the
// system gives it, the 128-bit id is read: on ReFS the 64-bit file index is
// not unique, and two folders would be taken for one. Elsewhere the 64-bit
// index stands in the low half, and the volume's 32-bit serial number.
struct FileIdentity {
    ULONGLONG volume;
    ULONGLONG idLow;
    ULONGLONG idHigh;
};

// Reads the identity of what path names (a folder too: the handle is opened
// with FILE_FLAG_BACKUP_SEMANTICS; a junction or symbolic link on the way is
// followed, so the identity is that of the folder reached). path may carry
// the long-path prefix. False when it cannot be opened, or the file system
// gives no identity (a file id of 0).
bool ReadFileIdentity(const wchar_t* path, FileIdentity* identity);

// The identity of what handle is open on. False when the file system gives
// none.
bool ReadHandleIdentity(HANDLE handle, FileIdentity* identity);

bool SameIdentity(const FileIdentity* a, const FileIdentity* b);

// The first n characters of a and b are the same name or path, letters
// compared without case as the file system compares them.
bool SameNameNoCase(const wchar_t* a, const wchar_t* b, TextCount n);

// The two terminated texts are the same path, compared without case.
bool SamePathNoCase(const wchar_t* a, const wchar_t* b);

// What the run knows of a folder's identity: none where the file system
// gives none (or the folder cannot be opened).
struct KnownIdentity {
    bool known;
    FileIdentity identity;
};

void ReadKnownIdentity(const wchar_t* path, KnownIdentity* known);

// Reads the identity of the folder named by the first length characters of
// a full path without the long-path prefix ("X:" is the drive's root), on
// its long-path form and with the WOW64 redirection off around the read.
// plain and longForm are scratch buffers of PathBufferChars.
void ReadFolderIdentity(const wchar_t* path, TextCount length, wchar_t* plain, wchar_t* longForm,
                        KnownIdentity* identity);

// The same folder, each given by its path (the first aLength and bLength
// characters of a and b, without the long-path prefix) and what is known of
// its identity: by identity when both are known, otherwise by the paths
// compared without case.
bool SameFolder(const wchar_t* a, TextCount aLength, const KnownIdentity* aIdentity, const wchar_t* b,
                TextCount bLength, const KnownIdentity* bIdentity);
