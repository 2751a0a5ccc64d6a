#include "test_support.h"
#include "run/run_state.h"
#include "ui/options_dialog.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/entry.h"
#include "run/elevation.h"
#include "links/item_link.h"
#include "links/held_folder.h"
#include "links/starter_rights.h"
#include "base/system_calls.h"
#include <vector>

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
    gSource = gDestination = gNameMask = gExtMask = WideString{nullptr, 0, 0};
    gItems = ItemList{nullptr, 0, 0, nullptr};
    gListBuffer = ByteBuffer{nullptr, 0, 0};
    gObjectCount = 0;
    gRunStatus = 0;
    gHasFiles = gHasFolders = false;
    gReadList = ListBinding{};
    gStarterId = 0;
    gNotedList = ListBinding{};
    ZeroMemory(gDriveIsNetwork, sizeof(gDriveIsNetwork));
    ReleaseHeldFolder();
    ForgetStarter();

    gIniPath[0] = gLanguageDir[0] = 0;
    gFontSize = 0;
    gDialogFont = nullptr;
    gConfirmSymlinkElevation = gCopyAttributesToLinks = gFollowLinkDirLevels = false;
    for (WideString& s : gUiStrings)
        s = WideString{nullptr, 0, 0};
}

namespace {

// Every process-wide value of a run, kept aside while a nested run uses them.
struct RunStateCopy {
    HINSTANCE instance;
    bool preVista, isElevated, canElevate, followLinkDirs, symlinksAvailable;
    HWND owner;
    bool quiet, useBaseFolder, elevatedChild;
    WideString baseFolder, source, destination, nameMask, extMask;
    int levels;
    LinkKind fileKind, folderKind;
    int startIndex, doneCount;
    ItemList items;
    ByteBuffer listBuffer;
    int objectCount, runStatus;
    bool hasFiles, hasFolders;
    BYTE driveIsNetwork[26];
    wchar_t iniPath[MAX_PATH], languageDir[MAX_PATH];
    int fontSize;
    HFONT dialogFont;
    bool confirmElevation, copyAttributes, followLevels;
    WideString uiStrings[UiStringCount + 1];
};

void Save(RunStateCopy* c)
{
    c->instance = gInstance;
    c->preVista = gPreVista, c->isElevated = gIsElevated, c->canElevate = gCanElevate;
    c->followLinkDirs = gFollowLinkDirs, c->symlinksAvailable = gSymlinksAvailable;
    c->owner = gOwnerWindow;
    c->quiet = gQuiet, c->useBaseFolder = gUseBaseFolder, c->elevatedChild = gElevatedChild;
    c->baseFolder = gBaseFolder, c->source = gSource, c->destination = gDestination;
    c->nameMask = gNameMask, c->extMask = gExtMask;
    c->levels = gLevels, c->fileKind = gFileKind, c->folderKind = gFolderKind;
    c->startIndex = gStartIndex, c->doneCount = gDoneCount;
    c->items = gItems, c->listBuffer = gListBuffer, c->objectCount = gObjectCount, c->runStatus = gRunStatus;
    c->hasFiles = gHasFiles, c->hasFolders = gHasFolders;
    CopyMemory(c->driveIsNetwork, gDriveIsNetwork, sizeof(gDriveIsNetwork));
    CopyMemory(c->iniPath, gIniPath, sizeof(gIniPath));
    CopyMemory(c->languageDir, gLanguageDir, sizeof(gLanguageDir));
    c->fontSize = gFontSize, c->dialogFont = gDialogFont;
    c->confirmElevation = gConfirmSymlinkElevation, c->copyAttributes = gCopyAttributesToLinks;
    c->followLevels = gFollowLinkDirLevels;
    for (int i = 0; i <= UiStringCount; ++i)
        c->uiStrings[i] = gUiStrings[i];
}

void Restore(const RunStateCopy* c)
{
    gInstance = c->instance;
    gPreVista = c->preVista, gIsElevated = c->isElevated, gCanElevate = c->canElevate;
    gFollowLinkDirs = c->followLinkDirs, gSymlinksAvailable = c->symlinksAvailable;
    gOwnerWindow = c->owner;
    gQuiet = c->quiet, gUseBaseFolder = c->useBaseFolder, gElevatedChild = c->elevatedChild;
    gBaseFolder = c->baseFolder, gSource = c->source, gDestination = c->destination;
    gNameMask = c->nameMask, gExtMask = c->extMask;
    gLevels = c->levels, gFileKind = c->fileKind, gFolderKind = c->folderKind;
    gStartIndex = c->startIndex, gDoneCount = c->doneCount;
    gItems = c->items, gListBuffer = c->listBuffer, gObjectCount = c->objectCount, gRunStatus = c->runStatus;
    gHasFiles = c->hasFiles, gHasFolders = c->hasFolders;
    CopyMemory(gDriveIsNetwork, c->driveIsNetwork, sizeof(gDriveIsNetwork));
    CopyMemory(gIniPath, c->iniPath, sizeof(gIniPath));
    CopyMemory(gLanguageDir, c->languageDir, sizeof(gLanguageDir));
    gFontSize = c->fontSize, gDialogFont = c->dialogFont;
    gConfirmSymlinkElevation = c->confirmElevation, gCopyAttributesToLinks = c->copyAttributes;
    gFollowLinkDirLevels = c->followLevels;
    for (int i = 0; i <= UiStringCount; ++i)
        gUiStrings[i] = c->uiStrings[i];
}

} // namespace

DWORD gStarterId;

NTSTATUS NTAPI StartedByTestStarter(HANDLE process, PROCESSINFOCLASS kind, PVOID out, ULONG size, PULONG returned)
{
    NTSTATUS status = NtQueryInformationProcess(process, kind, out, size, returned);
    if (status >= 0 && kind == ProcessBasicInformation && size >= sizeof(PROCESS_BASIC_INFORMATION))
        ((PROCESS_BASIC_INFORMATION*)out)->InheritedFromUniqueProcessId =
            gStarterId != 0 ? gStarterId : GetCurrentProcessId();
    return status;
}

UINT RunNestedPhases(HINSTANCE image, const std::wstring& commandLine)
{
    RunStateCopy* kept = new RunStateCopy;
    Save(kept);
    ResetRunState();
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    auto starter = gSys.NtQueryInformationProcess;
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    UINT code = RunPhases(image, line.data());
    gSys.NtQueryInformationProcess = starter;
    Restore(kept);
    delete kept;
    return code;
}

void SetItemPaths(const std::vector<std::wstring>& paths, std::wstring* text, std::vector<DWORD>* starts)
{
    text->clear();
    starts->clear();
    for (const std::wstring& p : paths) {
        starts->push_back((DWORD)text->size());
        *text += p;
        text->push_back(0);
    }
    gItems = ItemList{starts->data(), starts->size(), starts->size(), text->c_str()};
}
