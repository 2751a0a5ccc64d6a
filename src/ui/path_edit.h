// Keyboard behaviour of the dialog's path edits and the dialog's placement.
#pragma once
#include <windows.h>

LRESULT CALLBACK PathEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
void CenterOverOwner(HWND window, HWND owner);
