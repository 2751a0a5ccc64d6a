// The read-only settings file next to the executable.
#pragma once
#include <windows.h>

// Section of the settings file and of the language files.
const wchar_t kSettingsSection[] = L"Quorvane";

extern wchar_t gIniPath[MAX_PATH];
extern wchar_t gLanguageDir[MAX_PATH];
// FontSize values outside MinFontSize..MaxFontSize count as not set.
const int MinFontSize = 6;
const int MaxFontSize = 16;

extern int gFontSize;            // points, MinFontSize..MaxFontSize; 0 means not set
extern HFONT gDialogFont;        // none unless FontName and FontSize are set
extern bool gConfirmSymlinkElevation;
extern bool gCopyAttributesToLinks;
extern bool gFollowLinkDirLevels;

// Derives gIniPath and gLanguageDir from the executable's path (part of
// start-up); leaves both empty when the path cannot be used.
void DeriveSettingsPaths(HINSTANCE instance);

// The derivation itself: modulePath with its last extension replaced by
// ".ini" into iniPath, its folder followed by "Language\" into languageDir
// (both MAX_PATH characters). When the path is shorter than 5 characters or
// either result would not fit, both are left empty and false is returned.
bool DeriveSettingsPathsFrom(const wchar_t* modulePath, wchar_t* iniPath, wchar_t* languageDir);

// Loads the UI strings, then reads the other settings.
void LoadSettings();

// Makes gDialogFont again at points (0: none, so the template's font is
// used), when FontName gave one: a dialog too large for its screen is made
// with a smaller template font, and the controls' font follows it.
void ResizeDialogFont(int points);
