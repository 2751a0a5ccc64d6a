// The read-only settings file next to the executable.
#pragma once
#include <windows.h>

extern wchar_t gIniPath[MAX_PATH];
extern wchar_t gLanguageDir[MAX_PATH];
extern int gFontSize;            // points; 0 means not set
extern HFONT gDialogFont;        // none unless FontName and FontSize are set
extern bool gConfirmSymlinkElevation;
extern bool gCopyAttributesToLinks;
extern bool gFollowLinkDirLevels;

// Derives gIniPath and gLanguageDir from the executable's path (part of
// start-up); leaves both empty when the path cannot be used.
void DeriveSettingsPaths(HINSTANCE instance);

// Loads the UI strings, then reads the other settings.
void LoadSettings();
