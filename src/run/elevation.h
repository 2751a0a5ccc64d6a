// Symbolic-link capability and the elevated copy that continues the run.
#pragma once
#include <windows.h>
#include "../base/wide_string.h"

// Settles whether this process can make symbolic links and carries out
// the decision: true when the batch is to run; otherwise false with the
// code the run ends with (after a relaunch, that of the whole run).
bool CheckSymlinkCapability(UINT* exitCode);

// What the capability check leaves the run to do.
enum CapabilityAction {
    CapabilityRunBatch,
    CapabilityRelaunch,
    CapabilityEndRun,   // end the process with exitCode
};

struct CapabilityDecision {
    CapabilityAction action;
    UINT exitCode;
};

// The whole check without ending the process: probes, asks and sets
// gSymlinksAvailable (and, before Vista, may set both kinds to KindNative).
CapabilityDecision DecideSymlinkCapability();

// Before Vista: the outside symbolic-link driver's device opens.
bool ProbeSymlinkDriver();

// Vista and later: the privilege is enabled in the process's own token.
bool EnableSymlinkPrivilege();

// Command-line code of each LinkKind, as the /s option reads it back.
extern const wchar_t* const kKindCodes[5];

// Longest parameter text handed to the elevated copy: the system's limit of
// a command line, which also holds the program path.
const TextCount RelaunchLineLimit = 32767;

// Writes the elevated copy's parameters into line: the settings that change
// what the copy makes (it reads them from this line, never again from the
// settings file), the list's binding, the drives and folders. False when
// the text would not reach the copy unchanged: longer than
// RelaunchLineLimit, a quoted field holds a double quote (it would end the
// quotes early and let the rest be read as options), a current folder that
// relative list lines were read against has no full form, or a list source
// whose bytes were not bound.
bool FormatRelaunchParameters(WideString* line);

// Starts the elevated copy and waits for it; returns the exit code this
// process ends with: the copy's own (3 instead of 0 when this process had
// passed items over before it), 1 when the user declined the elevation, 4
// when the copy could not be started.
UINT RelaunchElevated();

// Copy, once it holds the destination's folder: true when the batch may
// run there. The account that started the run may add files and folders
// to that folder itself, as it would have made the links without the copy;
// or else the user, shown the folder the destination leads to (a junction
// or drive on the way could lead anywhere, a folder only administrators
// may write included), agreed to have the links made there with
// administrator rights. False when the user did not, or in a quiet run,
// where nobody can be asked.
bool ConfirmHeldFolder();

// The file the elevated copy is started from: this program's own module,
// its drive replaced like any path of the run (DriveFreePath). False when
// the module's path cannot be read.
bool CopyProgramPath(WideString* out);

// The bytes of a list file as one process read them: their count and
// their SHA-256 digest. The first process notes what it read; the copy
// links a list only when it reads exactly those bytes again, as the file
// (often in the user's temporary folder) can be rewritten by any program of
// the user while the consent prompt is up.
const int ListDigestBytes = 32;
struct ListBinding {
    bool held;
    DWORD bytes;
    BYTE digest[ListDigestBytes];
};
// First process: the list it read (held only where it can relaunch).
extern ListBinding gReadList;
// Copy: the list its line says the first process read.
extern ListBinding gNotedList;

// The SHA-256 digest of size bytes, by the system's cryptographic provider.
// False when the system has none that gives it.
bool DigestBytes(const BYTE* data, DWORD size, BYTE* digest);

// Called with the bytes of the list file as read. The first process notes
// them when it may start the copy; the copy answers whether they are the
// bytes its line names (false also when the line names none, or they
// cannot be digested). True in every other process.
bool AcceptListBytes(const BYTE* data, DWORD size);

// Copy: notes the value of /~b (the byte count, as %lu writes it) or /~s
// (64 lowercase hexadecimal digits). False for any other text.
bool NoteListCount(const wchar_t* value);
bool NoteListDigest(const wchar_t* value);

// The folder the copy is started in: this process's current folder with
// its drive replaced (DriveFreePath) when that has at most MAX_PATH - 2
// characters, else the system folder.
void CopyStartFolder(WideString* out);

// Destination argument of the relaunch line: folder, backslash, name mask,
// dot, extension mask. A folder whose last component is "*" gets one more
// "*" level, as the copy's own destination split drops one.
void AppendRelaunchDestination(WideString* line);
