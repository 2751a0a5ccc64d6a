// The drives and current folders of the elevated copy. A mapped network
// drive or a substituted drive exists only in the logon session that made
// it, and the copy started with "runas" runs in another one, in a current
// folder of its own: the first process passes the targets of the drives its
// run names and the folders its relative list lines were read against, and
// the copy makes the drives again for its own lifetime and sets the
// folders, so that every path and every list line of the run means the
// same in both. The copy trusts none of it: a drive is made only where its
// session answers that it has no such letter, and every letter is read
// back (by its text and by the identity of the folder it reaches) before
// anything is read through it.
#pragma once
#include <windows.h>
#include "../base/wide_string.h"

// The drive's target as this session shows it, into target (PathBufferChars
// characters): "\\server\share" for a network drive, the folder ("C:\dir"
// or "\\server\share\dir") for a substituted one. False for a drive that
// every session sees (a volume), or no drive at all.
bool DriveTarget(wchar_t letter, wchar_t* target);

// First process: notes which current folders the list line at index is
// read against (the process's own, or a drive's own for "X:name").
void NoteListLine(const wchar_t* line, SIZE_T index);

// Appends, for the lines from the start index and every other path of the
// run (the list file, the destination, the base folder when it is used),
// " /~d=\"X:<target>\"" for each network or substituted drive they name
// (and the drives those targets name in turn), then " /~c=\"<folder>\""
// with the current folder when a relative line needs it and
// " /~f=\"X:\\<folder>\"" with each drive's own current folder that a
// drive-relative line needs. False when such a folder has no full form, a
// drive's folder lies on another drive, or a target or folder holds a
// double quote (it would end its quotes early).
bool AppendCopyDrives(WideString* line);

// The path with its drive, while that is a network or substituted drive,
// replaced by the drive's target, into out; otherwise the path itself. The
// program and its start folder are given this way: the copy's session may
// not have the drive, nor the drive its target lies on.
void DriveFreePath(const wchar_t* path, WideString* out);

// Copy: notes the value of a /~d, /~c or /~f option. False for a value a
// first process never writes (the copy then ends before it makes anything).
bool NoteCopyDrive(const wchar_t* value);
bool NoteCopyFolder(wchar_t which, const wchar_t* value);

// Copy: makes every noted drive whose letter this session does not have,
// then reads every noted letter back. False when one does not mean its
// noted target (the session has the letter for another folder, or it could
// not be made): nothing may be read through it.
bool CreateCopyDrives();

// Copy: sets the noted current folder. False when it cannot be set.
bool SetCopyFolders();

// The full form of a list line, into out (PathBufferChars), as ToFullPath
// gives it; in the copy a drive-relative line ("X:name") is read against
// the folder of drive X that the first process noted, as the system would
// read it against the current folder instead when X is the copy's current
// drive.
int FormListLine(wchar_t* out, const wchar_t* line);

// True when path lies on a network share, judged from its drive's target
// (the one the first process noted, in the copy): the system sees neither a
// drive substituted onto a share nor a drive the copy made as a network one.
bool IsOnNetwork(const wchar_t* path);

// Copy: notes that the list file's bytes are not those the first process
// read. The drives and folders note their own refusals.
void NoteListRefused(const wchar_t* listPath);
// Copy: notes that the destination's folder is not the one the first
// process saw (or cannot be opened).
void NoteDestinationRefused(const wchar_t* folder);

// First process: notes that the elevated copy was not started (textId) and
// the system's code of the failure (0: none to tell).
void NoteRelaunchRefused(int textId, DWORD error);
// Unless quiet, shows what made the run end before making anything: in the
// copy a letter that means another folder here, a list that changed, a
// folder it cannot set, a destination that is another folder; in the first
// process a copy it could not start. Nothing when no such refusal was
// noted.
void ShowCopyRefusal();

// Shows UI text textId with what it concerns below it (a letter, a file, a
// folder; nothing when what is empty) in a box of style; returns the answer.
int ShowTextAbout(int textId, const wchar_t* what, UINT style);

// Takes away the drives this process made and forgets everything noted.
void RemoveCopyDrives();
