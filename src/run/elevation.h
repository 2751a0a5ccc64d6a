// Symbolic-link capability and the elevated copy that continues the run.
#pragma once
#include <windows.h>

// Returns when the batch is to run; otherwise ends the process.
void CheckSymlinkCapability();

// Starts the elevated copy, waits for it and ends with its exit code.
void RelaunchElevated();
