// The program's entry routine and its start-up.
#pragma once
#include <windows.h>

extern "C" void RunMain();

// Fills gInstance, gPreVista, gIsElevated and the settings paths.
void InitRuntime(HINSTANCE instance);

// Reads whether the process token is elevated; any failure means not.
bool QueryTokenElevated();
