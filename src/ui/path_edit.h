// Keyboard behaviour of the dialog's path edits and the dialog's placement.
#pragma once
#include <windows.h>

LRESULT CALLBACK PathEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
void CenterOverOwner(HWND window, HWND owner);

// Whether the window, as large as it is, fits the work area of the monitor
// CenterOverOwner places it on. True when that monitor cannot be read: the
// window is then placed at the screen's corner, whatever its size.
bool FitsWorkArea(HWND window, HWND owner);

// A selection in an edit: character positions, start <= end.
struct TextSelection {
    int start;
    int end;
};

// The selection that F5/F6 moves to from current, for a text of length
// characters: whole name -> whole text -> name without extension -> whole name.
TextSelection NextPathSelection(const wchar_t* text, int length, TextSelection current);

// Top-left corner for a window of width x height centred over the owner
// rectangle and kept inside the work area (right/bottom limits first).
POINT PlaceOverOwner(const RECT& owner, const RECT& workArea, int width, int height);
