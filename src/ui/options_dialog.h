// The options dialog (template 101) shown before the batch.
#pragma once
#include <windows.h>

extern bool gHasFiles;
extern bool gHasFolders;

// The folder levels the dialog offers: -1 (all levels) to 255.
const int MinDialogLevels = -1;
const int MaxDialogLevels = 255;

// Whether text is a whole number from MinDialogLevels to MaxDialogLevels:
// an optional minus sign and decimal digits, nothing else. Sets *levels
// only then.
bool ParseLevelsText(const wchar_t* text, int* levels);

// Result of a dialog that ended before it was shown: too large for the work
// area of its monitor at this font size.
const INT_PTR ResultTooLarge = 0x7F17;

// 1 after OK, 2 after Cancel, 0 or -1 when the dialog could not be created.
INT_PTR ShowOptionsDialog();
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
