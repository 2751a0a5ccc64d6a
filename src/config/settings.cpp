#include "settings.h"

wchar_t gIniPath[MAX_PATH];
wchar_t gLanguageDir[MAX_PATH];
int gFontSize;
HFONT gDialogFont;
bool gConfirmSymlinkElevation;
bool gCopyAttributesToLinks;
bool gFollowLinkDirLevels;
