#include "test_support.h"
#include "run/run_state.h"
#include "ui/options_dialog.h"
#include "config/settings.h"
#include "config/ui_strings.h"

void ResetRunState()
{
    gInstance = nullptr;
    gPreVista = gIsElevated = gCanElevate = gFollowLinkDirs = gSymlinksAvailable = false;
    gOwnerWindow = nullptr;
    gQuiet = gUseBaseFolder = gElevatedChild = false;
    gBaseFolder = WideString{nullptr, 0, 0};
    gLevels = 0;
    gFileKind = gFolderKind = KindNative;
    gStartIndex = gDoneCount = 0;
    gProgramPath = nullptr;
    gSource = gDestination = gNameMask = gExtMask = WideString{nullptr, 0, 0};
    gItems = ItemList{nullptr, 0, 0};
    gListBuffer = ByteBuffer{nullptr, 0, 0};
    gObjectCount = 0;
    gRunStatus = 0;
    gHasFiles = gHasFolders = false;

    gIniPath[0] = gLanguageDir[0] = 0;
    gFontSize = 0;
    gDialogFont = nullptr;
    gConfirmSymlinkElevation = gCopyAttributesToLinks = gFollowLinkDirLevels = false;
    for (WideString& s : gUiStrings)
        s = WideString{nullptr, 0, 0};
}
