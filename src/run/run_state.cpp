#include "run_state.h"

HINSTANCE gInstance;
bool gPreVista;
bool gIsElevated;
bool gCanElevate;
bool gFollowLinkDirs;
bool gSymlinksAvailable;
HWND gOwnerWindow;
bool gQuiet;
bool gUseBaseFolder;
WideString gBaseFolder;
int gLevels;
LinkKind gFileKind;
LinkKind gFolderKind;
bool gElevatedChild;
int gStartIndex;
int gDoneCount;

WideString gSource;
WideString gDestination;
WideString gNameMask;
WideString gExtMask;
ItemList gItems;
ByteBuffer gListBuffer;
int gObjectCount;

int gRunStatus;

HWND BoxOwner()
{
    if (gOwnerWindow != nullptr && !IsWindow(gOwnerWindow))
        gOwnerWindow = nullptr;
    return gOwnerWindow;
}
