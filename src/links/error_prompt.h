// Turns the result of one link attempt into an ItemOutcome, asking the user
// through the Abort/Retry/Ignore box with its added Ignore-all button.
#pragma once
#include <windows.h>
#include "link_job.h"

const int IgnoreAllButtonId = 100;

extern WNDPROC gOrigBoxProc;

ItemOutcome PromptLinkError(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath);
LRESULT CALLBACK ErrorBoxHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ErrorBoxSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
