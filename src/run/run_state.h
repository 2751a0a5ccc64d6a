// Process-wide run state: set by start-up, the command line, the items and
// the dialog; read by the later phases. All zero, empty or off at start.
#pragma once
#include <windows.h>
#include "../base/wide_string.h"

enum LinkKind {
    KindNative = 0,                    // hard link for a file, junction for a folder
    KindSymlinkIfNecessary = 1,
    KindSymlink = 2,
    KindRelativeSymlink = 3,
    KindRelativeSymlinkIfPossible = 4,
};

// The items: each a position in one text that holds them all, terminated
// (the formed list lines, or the single source). Positions take 32 bits,
// half a pointer on 64-bit Windows: a list of a million items costs 4 MB
// less.
struct ItemList {
    DWORD* starts;
    SIZE_T count;
    SIZE_T capacity;
    const wchar_t* text;
};

struct ByteBuffer {
    BYTE* data;
    SIZE_T size;
    SIZE_T capacity;
};

// Exit codes of the run.
enum ExitCode {
    ExitDone = 0,
    ExitAborted = 1,
    ExitNoItems = 2,          // the list yielded no items
    ExitPassedOver = 3,       // no name part, or items were passed over
    ExitRelaunchFailed = 4,
    ExitSkipped = 90,
    ExitUsageAsked = 100,
    ExitUsageMissingDestination = 101,
};

extern HINSTANCE gInstance;
extern bool gPreVista;
extern bool gIsElevated;
extern bool gCanElevate;
extern bool gFollowLinkDirs;
extern bool gSymlinksAvailable;
extern HWND gOwnerWindow;
// The owner of a message box: gOwnerWindow while it is still a window. One
// that is gone (the file manager was closed during the run) is dropped for
// good: the system refuses a box with it, and its 0 would read as Abort.
HWND BoxOwner();
extern bool gQuiet;
extern bool gUseBaseFolder;
extern WideString gBaseFolder;
extern int gLevels;
extern LinkKind gFileKind;
extern LinkKind gFolderKind;
extern bool gElevatedChild;
extern int gStartIndex;
extern int gDoneCount;

extern WideString gSource;
extern WideString gDestination;
extern WideString gNameMask;
extern WideString gExtMask;
extern ItemList gItems;
// The text of item index.
inline const wchar_t* ItemPath(SIZE_T index)
{
    return gItems.text + gItems.starts[index];
}
extern ByteBuffer gListBuffer;
extern int gObjectCount;

// Early-end status of the run (ExitNoItems or ExitPassedOver), 0 while none.
extern int gRunStatus;
