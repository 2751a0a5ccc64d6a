// The options dialog (template 101) shown before the batch.
#pragma once
#include <windows.h>

extern bool gHasFiles;
extern bool gHasFolders;

// 1 after OK, 2 after Cancel, 0 or -1 when the dialog could not be created.
INT_PTR ShowOptionsDialog();
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
