// Under WOW64 (the 32-bit exe on 64-bit Windows) every path under
// %windir%\System32 is read as SysWOW64: a hard link or junction made for an
// item there would point at another file. The redirection is turned off
// only around the file calls that take the items' paths (links, reparse
// points, folders, attributes, folder searches, the list read) and is on
// everywhere else: the system finds its 32-bit DLLs through it, and any
// call may load one (boxes, dialogs, the network question, message texts),
// where a load that failed with it off can stay failed for the process.
// Nothing happens outside WOW64, nor where the system lacks the functions
// (32-bit Windows XP).
#pragma once

// Asks once, at start-up, whether the process runs under WOW64: the
// redirection is turned off around a few calls for every item.
void NoteWow64Process();

// Both keep the thread's last-error code as it was, so that a file call's
// code is still there once the redirection is on again. Pairs do not nest:
// turn it on again before the next call that may load a DLL.
void FileRedirectionOff();
// True when the redirection was off and is now on again.
bool FileRedirectionOn();
