#include "options_dialog.h"
#include <commctrl.h>
#include "path_edit.h"
#include "../base/file_redirection.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../base/wide_string.h"
#include "../config/settings.h"
#include "../config/ui_strings.h"
#include "../run/run_state.h"

bool gHasFiles;
bool gHasFolders;

// Control handles, taken once when the dialog starts.
static HWND gDestinationEdit;
static HWND gBaseFolderCheck;
static HWND gBaseFolderEdit;
static HWND gLevelsUpDown;
static HWND gFileKindLabel;
static HWND gFileKindList;
static HWND gFolderKindLabel;
static HWND gFolderKindList;

enum DialogControl {
    IdObjectCount = 1001,
    IdDestination = 1002,
    IdBaseFolderCheck = 1003,
    IdBaseFolder = 1004,
    IdLevelsLabel = 1005,
    IdLevels = 1006,
    IdLevelsUpDown = 1007,
    IdFileKindLabel = 1008,
    IdFileKindList = 1009,
    IdFolderKindLabel = 1010,
    IdFolderKindList = 1011,
};

const int OptionsDialogId = 101;
// The template's own point size, the size a dialog too large for its screen
// comes down to at most.
const int TemplatePointSize = 8;
// A font size from the settings is being tried: the dialog checks its size.
static bool gCheckDialogSize;
const int ProgramIconId = 1;
// The object-count label is formatted into this many characters.
const int CountLabelChars = 1032;

// Offset of the font point size in an extended dialog template, or 0 when
// the template is too short or carries no font.
static SIZE_T FontSizeOffset(const BYTE* dialog, SIZE_T size)
{
    // dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy.
    SIZE_T at = 26;
    if (size < at)
        return 0;
    DWORD style = *(const DWORD*)(dialog + 12);
    // Menu and class: 0 (none), 0xFFFF plus an ordinal, or a text; then the title.
    for (int field = 0; field < 3; ++field) {
        if (at + 2 > size)
            return 0;
        WORD first = *(const WORD*)(dialog + at);
        if (field < 2 && first == 0xFFFF) {
            at += 4;
            continue;
        }
        while (at + 2 <= size && *(const WORD*)(dialog + at) != 0)
            at += 2;
        at += 2;
    }
    if ((style & DS_SETFONT) == 0 || at + 2 > size)
        return 0;
    return at;
}

bool ParseLevelsText(const wchar_t* text, int* levels)
{
    bool negative = text[0] == L'-';
    const wchar_t* digit = negative ? text + 1 : text;
    if (*digit == 0)
        return false;
    int value = 0;
    for (; *digit != 0; ++digit) {
        if (*digit < L'0' || *digit > L'9')
            return false;
        value = value * 10 + (*digit - L'0');
        // Stops long before the count could overflow.
        if (value > MaxDialogLevels)
            return false;
    }
    if (negative)
        value = -value;
    if (value < MinDialogLevels)
        return false;
    *levels = value;
    return true;
}

// Characters of a levels text that is read at all; a longer text is no
// count the dialog takes, and a cut one could read as another number.
const int LevelsTextChars = 32;

static bool ReadLevels(HWND edit, int* levels)
{
    wchar_t text[LevelsTextChars];
    if (GetWindowTextLengthW(edit) >= LevelsTextChars)
        return false;
    if (GetWindowTextW(edit, text, LevelsTextChars) <= 0)
        text[0] = 0;
    return ParseLevelsText(text, levels);
}

// Sorts the items into files and folders as the batch will read them: on
// their long-path form (a name ending in a dot or space, a path beyond
// MAX_PATH), with the redirection off around each read only.
static void ClassifyItems()
{
    int first = gStartIndex < 0 ? 0 : gStartIndex;
    wchar_t* longForm = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    for (SIZE_T i = (SIZE_T)first; i < gItems.count; ++i) {
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        if (ToLongPath(longForm, ItemPath(i)) != 0) {
            FileRedirectionOff();
            attributes = gSys.GetFileAttributesW(longForm);
            FileRedirectionOn();
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            gHasFiles = true;
            gHasFolders = true;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            gHasFolders = true;
        } else {
            gHasFiles = true;
        }
    }
    MemFree(longForm);
}

INT_PTR ShowOptionsDialog()
{
    // The levels control is a common-controls up-down; its class must exist
    // before the template is turned into windows.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);

    HRSRC resource = FindResourceW(gInstance, MAKEINTRESOURCEW(OptionsDialogId), (LPCWSTR)RT_DIALOG);
    HGLOBAL loaded = resource != nullptr ? LoadResource(gInstance, resource) : nullptr;
    const BYTE* dialog = loaded != nullptr ? (const BYTE*)LockResource(loaded) : nullptr;
    if (dialog == nullptr)
        return -1;

    // A FontSize setting scales the whole dialog through its template font;
    // the resource itself stays read-only, so a copy carries the new size.
    BYTE* copy = nullptr;
    SIZE_T offset = 0;
    if (gFontSize != 0) {
        SIZE_T size = SizeofResource(gInstance, resource);
        offset = FontSizeOffset(dialog, size);
        if (offset != 0) {
            copy = (BYTE*)MemAlloc(size);
            for (SIZE_T i = 0; i < size; ++i)
                copy[i] = dialog[i];
        }
    }

    ClassifyItems();

    // The up-down can only show -1..255; a count from the command line
    // outside that range is brought into it, so that what the dialog shows,
    // what it enables the file kind by and what OK stores are one value. A
    // negative count already means every level.
    if (gLevels < MinDialogLevels)
        gLevels = MinDialogLevels;
    if (gLevels > MaxDialogLevels)
        gLevels = MaxDialogLevels;

    bool enableOwnerAfter = gOwnerWindow != nullptr && IsWindowEnabled(gOwnerWindow);
    // A size that makes the dialog larger than the work area of its monitor
    // would put OK and Cancel out of reach: the next smaller one is tried,
    // one point at a time, down to the template's own size. That last one
    // is the template as it is, in its own font: the chosen face is dropped
    // there, as the template is laid out for its own face and this is the
    // size that has to fit.
    int points = copy != nullptr ? gFontSize : 0;
    INT_PTR result;
    for (;;) {
        const BYTE* shown = dialog;
        if (points != 0) {
            *(WORD*)(copy + offset) = (WORD)points;
            shown = copy;
        }
        gCheckDialogSize = points > TemplatePointSize;
        result = gSys.DialogBoxIndirectParamW(gInstance, (LPCDLGTEMPLATEW)shown, gOwnerWindow, OptionsDialogProc, 0);
        if (result != ResultTooLarge || points == 0)
            break;
        points = points - 1 > TemplatePointSize ? points - 1 : 0;
        ResizeDialogFont(points);
    }
    gCheckDialogSize = false;
    if (enableOwnerAfter)
        EnableWindow(gOwnerWindow, TRUE);
    if (copy != nullptr)
        MemFree(copy);
    return result;
}

static void EnableFileKindControls(bool enable)
{
    EnableWindow(gFileKindLabel, enable);
    EnableWindow(gFileKindList, enable);
}

static void FillKindList(HWND list, const int* textIds)
{
    wchar_t entry[FormatLimitChars];
    for (int position = 0; position < 5; ++position) {
        wsprintfW(entry, L"%d. %s", position + 1, GetUiString(textIds[position]));
        SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)entry);
    }
}

static void SubclassPathEdit(HWND edit)
{
    SetWindowLongPtrW(edit, GWLP_USERDATA, GetWindowLongPtrW(edit, GWLP_WNDPROC));
    SetWindowLongPtrW(edit, GWLP_WNDPROC, (LONG_PTR)PathEditProc);
}

static INT_PTR InitOptionsDialog(HWND dialog)
{
    gDestinationEdit = GetDlgItem(dialog, IdDestination);
    gBaseFolderCheck = GetDlgItem(dialog, IdBaseFolderCheck);
    gBaseFolderEdit = GetDlgItem(dialog, IdBaseFolder);
    gLevelsUpDown = GetDlgItem(dialog, IdLevelsUpDown);
    gFileKindLabel = GetDlgItem(dialog, IdFileKindLabel);
    gFolderKindLabel = GetDlgItem(dialog, IdFolderKindLabel);
    gFileKindList = GetDlgItem(dialog, IdFileKindList);
    gFolderKindList = GetDlgItem(dialog, IdFolderKindList);

    // Ended before it is shown: the caller tries a smaller font.
    if (gCheckDialogSize && !FitsWorkArea(dialog, gOwnerWindow)) {
        EndDialog(dialog, ResultTooLarge);
        return 0;
    }
    CenterOverOwner(dialog, gOwnerWindow);

    SetDlgItemTextW(dialog, IDOK, GetUiString(UiOk));
    SetDlgItemTextW(dialog, IDCANCEL, GetUiString(UiCancel));
    SetDlgItemTextW(dialog, IdBaseFolderCheck, GetUiString(UiKeepPartialPaths));
    SetDlgItemTextW(dialog, IdLevelsLabel, GetUiString(UiLevelsLabel));
    SetDlgItemTextW(dialog, IdFileKindLabel, GetUiString(UiFileKindLabel));
    SetDlgItemTextW(dialog, IdFolderKindLabel, GetUiString(UiFolderKindLabel));

    // The UI strings only hold a count text whose directives fit one integer.
    wchar_t label[CountLabelChars];
    wsprintfW(label, GetUiString(UiObjectCount), gObjectCount);
    SetDlgItemTextW(dialog, IdObjectCount, label);

    static const int fileKindTexts[5] = {UiHardlinks, UiSymlinksIfNecessary, UiSymlinksOnly,
                                         UiRelativeSymlinks, UiRelativeSymlinksIfPossible};
    static const int folderKindTexts[5] = {UiJunctions, UiSymlinksIfNecessary, UiSymlinksOnly,
                                           UiRelativeSymlinks, UiRelativeSymlinksIfPossible};
    FillKindList(gFileKindList, fileKindTexts);
    FillKindList(gFolderKindList, folderKindTexts);

    SetWindowTextW(gDestinationEdit, TextOf(&gDestination));
    SendMessageW(gDestinationEdit, EM_SETSEL, 0, (LPARAM)gDestination.length);

    if (gUseBaseFolder && HasRelativePlaceholder(TextOf(&gDestination)))
        SendMessageW(gBaseFolderCheck, BM_CLICK, 0, 0);

    SetWindowTextW(gBaseFolderEdit, TextOf(&gBaseFolder));

    // Maximum 255 in the low word, minimum -1 in the high word.
    SendMessageW(gLevelsUpDown, UDM_SETRANGE, 0, (LPARAM)0xFFFF00FF);
    SendMessageW(gLevelsUpDown, UDM_SETPOS, 0, (LPARAM)gLevels);

    SendMessageW(gFileKindList, CB_SETCURSEL, (WPARAM)gFileKind, 0);
    SendMessageW(gFolderKindList, CB_SETCURSEL, (WPARAM)gFolderKind, 0);

    if (!gHasFiles)
        EnableFileKindControls(gLevels != 0);
    if (!gHasFolders) {
        EnableWindow(GetDlgItem(dialog, IdLevelsLabel), FALSE);
        EnableWindow(GetDlgItem(dialog, IdLevels), FALSE);
        EnableWindow(gFolderKindLabel, FALSE);
        EnableWindow(gFolderKindList, FALSE);
    }

    SendMessageW(dialog, WM_SETICON, ICON_BIG, (LPARAM)LoadIconW(gInstance, MAKEINTRESOURCEW(ProgramIconId)));

    SubclassPathEdit(gDestinationEdit);
    SubclassPathEdit(gBaseFolderEdit);

    if (gDialogFont != nullptr) {
        for (HWND child = FindWindowExA(dialog, nullptr, nullptr, nullptr); child != nullptr;
             child = FindWindowExA(dialog, child, nullptr, nullptr))
            SendMessageW(child, WM_SETFONT, (WPARAM)gDialogFont, TRUE);
    }

    // Returning 0 keeps the focus here, with the whole destination selected.
    SetFocus(gDestinationEdit);
    return 0;
}

static LinkKind SelectedKind(HWND list)
{
    // No selection (-1) reads as a huge unsigned value and gives KindSymlink.
    WPARAM position = (WPARAM)SendMessageW(list, CB_GETCURSEL, 0, 0);
    return position <= KindRelativeSymlinkIfPossible ? (LinkKind)position : KindSymlink;
}

// Refuses the text of a path edit: the dialog stays open on it.
static INT_PTR RefuseEdit(HWND edit)
{
    gSys.MessageBeep(MB_ICONWARNING);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return 0;
}

static INT_PTR ConfirmFormedOptions(HWND dialog, const wchar_t* destination, wchar_t* text)
{
    // The levels come from the text the user sees, never from the up-down's
    // last valid position: a text it cannot take keeps the dialog open.
    HWND levelsEdit = GetDlgItem(dialog, IdLevels);
    int levels = 0;
    if (!ReadLevels(levelsEdit, &levels))
        return RefuseEdit(levelsEdit);

    bool useBaseFolder = SendMessageW(gBaseFolderCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (useBaseFolder && !HasRelativePlaceholder(destination)) {
        if (gSys.MessageBoxW(dialog, GetUiString(UiPartialPathsDisabled), L"Quorvane",
                             MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return 0;
        useBaseFolder = false;
    }

    int baseLength = GetWindowTextW(gBaseFolderEdit, text, PathBufferChars);
    if (baseLength <= 0) {
        text[0] = 0;
        if (useBaseFolder)
            return 0;
    }
    // A base folder that is switched off is kept as the user wrote it.
    wchar_t* base = text;
    wchar_t* formed = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    if (baseLength > 0 && ToBaseFolderForm(formed, text) != 0)
        base = formed;
    else if (useBaseFolder) {
        MemFree(formed);
        return RefuseEdit(gBaseFolderEdit);
    }
    WideString::Assign(&gBaseFolder, base, WholeText);
    MemFree(formed);

    gUseBaseFolder = useBaseFolder;
    gLevels = levels;
    WideString::Assign(&gDestination, destination, WholeText);
    gFileKind = SelectedKind(gFileKindList);
    gFolderKind = SelectedKind(gFolderKindList);
    EndDialog(dialog, IDOK);
    return 1;
}

static INT_PTR ConfirmOptions(HWND dialog)
{
    wchar_t* text = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    INT_PTR result = 0;
    // Both paths are brought into their full form here, where they are
    // read; a destination or a base folder in use without one (not a path,
    // too long, or with a folder Windows would read otherwise) keeps the
    // dialog open on it. The destination is split before its folder is
    // formed: a text ending in a backslash keeps it, and names no link.
    if (GetWindowTextW(gDestinationEdit, text, PathBufferChars) <= 0) {
        // Nothing to confirm.
    } else if (ToTypedDestinationForm(full, text) == 0) {
        result = RefuseEdit(gDestinationEdit);
    } else {
        result = ConfirmFormedOptions(dialog, full, text);
    }
    MemFree(full);
    MemFree(text);
    return result;
}

static INT_PTR HandleCommand(HWND dialog, WORD id, WORD notification)
{
    switch (id) {
    case IDOK:
        return ConfirmOptions(dialog);
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return 1;
    case IdBaseFolderCheck: {
        if (notification != BN_CLICKED)
            return 0;
        bool checked = SendMessageW(gBaseFolderCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
        EnableWindow(gBaseFolderEdit, checked);
        if (checked)
            SetFocus(gBaseFolderEdit);
        return 1;
    }
    case IdLevels:
        if (notification != EN_CHANGE)
            return 0;
        // Duplicated folder levels hold files too, so the file kind matters
        // as soon as levels are asked for. The text decides, as on OK; only
        // a text that reads 0 leaves the file kind unavailable.
        if (!gHasFiles) {
            int levels = 0;
            EnableFileKindControls(!ReadLevels(GetDlgItem(dialog, IdLevels), &levels) || levels != 0);
        }
        return 1;
    }
    return 0;
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return InitOptionsDialog(dialog);
    if (message == WM_COMMAND)
        return HandleCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    return 0;
}
