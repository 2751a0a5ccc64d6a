// The '*'/'?' rename mask that turns an item's name into its link's name.
#pragma once
#include <windows.h>

// Characters of the new-name buffer, terminator included.
const int LinkNameChars = 260;

// Applies mask to source, writing at most room - 1 characters and a
// terminator at *output; leaves *output on the terminator. room >= 1.
void ApplyRenameMask(const wchar_t** source, const wchar_t** mask, wchar_t** output, int room);

// Cuts an item's full path in place: the last backslash and the last dot
// of the name become terminators. *name points after the backslash,
// *extension after the dot, or is null when the name has no dot. Returns
// false when the path has no backslash (the first character is not
// examined).
bool SplitItemName(wchar_t* path, wchar_t** name, wchar_t** extension);

// Builds the link's name from the item's base name and extension (null
// when it has none) into out (LinkNameChars). A base name that leaves no
// room for the dot and one more character drops the dot and extension.
// Trailing dots and spaces are dropped; false when no name is left (the
// masks made an empty name, ".", ".." or one of dots and spaces only) or
// what is left is no name Windows keeps as it is (WindowsKeepsName).
bool BuildLinkName(const wchar_t* baseName, const wchar_t* extension,
                   const wchar_t* nameMask, const wchar_t* extMask, wchar_t* out);
