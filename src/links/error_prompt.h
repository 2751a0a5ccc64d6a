// Turns the result of one link attempt into an ItemOutcome, asking the user
// through the Abort/Retry/Ignore box with its added Ignore-all button.
#pragma once
#include <windows.h>
#include "link_job.h"

const int IgnoreAllButtonId = 100;

extern WNDPROC gOrigBoxProc;

// One half of the error text (UI string 10 split behind its first "%s"):
// formatted with path as its one argument at out, or copied as it is when
// asFormat is false because the formatter could misread it. Writes at most
// FormatLimitChars characters, terminator included, and returns the
// characters before the terminator.
int FormatLinkErrorPart(wchar_t* out, const wchar_t* part, const wchar_t* path, bool asFormat);

ItemOutcome PromptLinkError(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath);
LRESULT CALLBACK ErrorBoxHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ErrorBoxSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
