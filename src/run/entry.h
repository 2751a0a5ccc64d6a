// The program's entry routine and its start-up.
#pragma once
#include <windows.h>
#include "../links/link_job.h"

extern "C" void RunMain();

// Every phase of one run, from start-up to the end of the batch or the
// elevated copy; returns the code the process ends with.
UINT RunPhases(HINSTANCE instance, wchar_t* commandLine);

// Fills gInstance, gPreVista, gIsElevated and the settings paths.
void InitRuntime(HINSTANCE instance);

// Reads whether the process token is elevated; any failure means not.
bool QueryTokenElevated();

// Exit code of a finished batch: its final outcome, with the early-end
// status of items passed over when the outcome is done.
UINT ExitCodeForOutcome(ItemOutcome outcome, int runStatus);
