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

// Writes the elevated copy's parameters into line. False when the text
// would not reach the copy unchanged: longer than RelaunchLineLimit, a
// quoted field holds a double quote (it would end the quotes early and let
// the rest be read as options), or a current folder that relative list
// lines were read against has no full form.
bool FormatRelaunchParameters(WideString* line);

// Starts the elevated copy and waits for it; returns the exit code this
// process ends with: the copy's own (3 instead of 0 when this process had
// passed items over before it), 1 when the user declined the elevation, 4
// when the copy could not be started.
UINT RelaunchElevated();

// The file the elevated copy is started from: this program's own module,
// its drive replaced like any path of the run (DriveFreePath). False when
// the module's path cannot be read.
bool CopyProgramPath(WideString* out);

// Destination argument of the relaunch line: folder, backslash, name mask,
// dot, extension mask. A folder whose last component is "*" gets one more
// "*" level, as the copy's own destination split drops one.
void AppendRelaunchDestination(WideString* line);
