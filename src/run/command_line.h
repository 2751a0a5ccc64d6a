// The command-line grammar, with the internal options of the elevated copy,
// and the usage message.
#pragma once
#include <windows.h>
#include "run_state.h"

struct CommandArgs {
    wchar_t* programPath;     // the program's own path as started
    wchar_t* source;          // the source argument ("" when missing)
    wchar_t* destination;     // the destination argument ("" when missing)
    bool nameInDestination;   // /n: the destination ends with the link name
};

// Takes the writable command line apart in place, sets the run state of the
// options and fills args. Returns 0, ExitUsageAsked,
// ExitUsageMissingDestination, or ExitRelaunchFailed for an internal option
// that is not what a first process writes (no usage message then).
int ParseCommandLine(wchar_t* commandLine, CommandArgs* args);

// Applies one /s token (already known to start with "/s" in either case).
void ParseLinkKindOption(wchar_t* token);

// The usage message, plain ASCII.
extern const char kUsageText[];

void ShowUsage();
