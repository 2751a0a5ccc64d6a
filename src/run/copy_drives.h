// The drives of the elevated copy. A mapped network drive or a substituted
// drive exists only in the logon session that made it, and the copy started
// with "runas" runs in another one: the first process passes the targets of
// the drives its run names, and the copy makes them again for its own
// lifetime, so that every path of the run means the same folder in both.
#pragma once
#include <windows.h>
#include "../base/wide_string.h"

// The drive's target as this session shows it, into target (PathBufferChars
// characters): "\\server\share" for a network drive, the folder ("C:\dir"
// or "\\server\share\dir") for a substituted one. False for a drive that
// every session sees (a volume), or no drive at all.
bool DriveTarget(wchar_t letter, wchar_t* target);

// Appends " /~d=\"X:<target>\"" for every network or substituted drive that
// a path of the run names (the list file and its lines from the start
// index, the destination, the base folder when it is used), and for the
// drives those targets name in turn.
void AppendCopyDrives(WideString* line);

// The path with its drive, when that is a network or substituted drive,
// replaced by the drive's target, into out; otherwise the path itself. The
// program is started from such a path: the copy's session may not have its
// drive either.
void DriveFreePath(const wchar_t* path, WideString* out);

// Notes the value of one /~d option ("X:" and a full target) for the copy;
// a value that names no drive and full target is passed over.
void NoteCopyDrive(const wchar_t* value);

// In the copy: makes every noted drive that this session does not show with
// the same target. RemoveCopyDrives takes away the ones it made and forgets
// the noted targets.
void CreateCopyDrives();
void RemoveCopyDrives();
