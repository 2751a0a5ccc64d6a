// The real options dialog, run on the test's main thread while a second
// thread finds it, reads and sets its controls, presses keys and clicks.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "base/system_calls.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/run_state.h"
#include "test_support.h"
#include "ui/options_dialog.h"

namespace {

std::wstring Formatted(const wchar_t* format, int value)
{
    wchar_t buf[1100];
    wsprintfW(buf, format, value);
    return buf;
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

std::pair<int, int> Selection(HWND dialog, int id)
{
    DWORD s = (DWORD)SendMessageW(GetDlgItem(dialog, id), EM_GETSEL, 0, 0);
    return {LOWORD(s), HIWORD(s)};
}

void SetText(HWND dialog, int id, const wchar_t* text)
{
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, (LPARAM)text);
}

void Key(HWND dialog, int id, WPARAM key)
{
    SendMessageW(GetDlgItem(dialog, id), WM_KEYDOWN, key, 0);
}

bool Checked(HWND dialog)
{
    return SendMessageW(GetDlgItem(dialog, 1003), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::wstring ListEntry(HWND dialog, int id, int index)
{
    wchar_t buf[1100] = {0};
    SendMessageW(GetDlgItem(dialog, id), CB_GETLBTEXT, index, (LPARAM)buf);
    return buf;
}

// Sends OK synchronously; true when the dialog is still open afterwards
// (an accepted OK ends and hides it).
bool OkLeavesOpen(HWND dialog)
{
    SendMessageW(dialog, WM_COMMAND, IDOK, (LPARAM)GetDlgItem(dialog, IDOK));
    return IsWindowVisible(dialog) != FALSE;
}

struct BoxSearch {
    HWND dialog;
    HWND found;
};

BOOL CALLBACK FindBox(HWND w, LPARAM param)
{
    BoxSearch* s = (BoxSearch*)param;
    wchar_t cls[64];
    GetClassNameW(w, cls, 64);
    if (w != s->dialog && IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0 && WindowText(w) == L"Quorvane") {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A message box of this process other than the dialog itself.
HWND WaitForBox(HWND dialog)
{
    for (int i = 0; i < 200; ++i) {
        BoxSearch s = {dialog, nullptr};
        EnumWindows(FindBox, (LPARAM)&s);
        if (s.found != nullptr) {
            Sleep(300);
            return s.found;
        }
        Sleep(50);
    }
    return nullptr;
}

BOOL CALLBACK FindOptionsDialog(HWND w, LPARAM param)
{
    wchar_t cls[64];
    GetClassNameW(w, cls, 64);
    if (IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0 && GetDlgItem(w, 1007) != nullptr) {
        *(HWND*)param = w;
        return FALSE;
    }
    return TRUE;
}

// The options dialog on the given thread: known by its up-down control, so
// that no other box of this process is taken for it.
HWND WaitForOptionsDialog(DWORD threadId)
{
    for (int i = 0; i < 300; ++i) {
        HWND found = nullptr;
        EnumThreadWindows(threadId, FindOptionsDialog, (LPARAM)&found);
        if (found != nullptr) {
            Sleep(300);
            return found;
        }
        Sleep(50);
    }
    return nullptr;
}

struct OptionsDialog : ::testing::Test {
    HMODULE module = nullptr;
    std::wstring dir;
    std::vector<std::wstring> paths;
    std::wstring itemText;
    std::vector<DWORD> itemStarts;
    DWORD mainThread = 0;

    void SetUp() override
    {
        ResetRunState();
        LoadUiStrings(L"");
        module = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        gInstance = (HINSTANCE)module;
        mainThread = GetCurrentThreadId();
        dir = MakeTempDir(L"options_dialog");
        CreateDirectoryW((dir + L"\\folder").c_str(), nullptr);
        CreateDirectoryW((dir + L"\\folder2").c_str(), nullptr);
        WriteAnsiFile(dir + L"\\file.txt", "x");
        WriteAnsiFile(dir + L"\\file2.txt", "x");
    }
    void TearDown() override
    {
        ResetRunState();
        FreeLibrary(module);
    }

    // Items named relative to the test folder; "missing" does not exist.
    void SetItems(std::initializer_list<const wchar_t*> names)
    {
        paths.clear();
        for (const wchar_t* n : names)
            paths.push_back(dir + L"\\" + n);
        SetItemPaths(paths, &itemText, &itemStarts);
        gObjectCount = (int)paths.size();
    }

    void SetDestination(const wchar_t* text) { WideString::Assign(&gDestination, text, WholeText); }

    HWND Focused()
    {
        GUITHREADINFO info = {sizeof(info)};
        GetGUIThreadInfo(mainThread, &info);
        return info.hwndFocus;
    }

    // Runs the dialog; script gets the dialog window on a second thread. A
    // dialog the script leaves open is cancelled so that the test ends.
    INT_PTR Run(std::function<void(HWND)> script)
    {
        HWND found = nullptr;
        std::thread driver([&] {
            found = WaitForOptionsDialog(mainThread);
            if (found == nullptr)
                return;
            script(found);
            if (!WaitUntilGone(found)) {
                ADD_FAILURE() << "the dialog stayed open";
                PostMessageW(found, WM_COMMAND, IDCANCEL, 0);
            }
        });
        INT_PTR result = ShowOptionsDialog();
        driver.join();
        EXPECT_NE(found, nullptr) << "no dialog appeared";
        return result;
    }
};

TEST_F(OptionsDialog, MixedItemsShowCountTextsListsAndSelectedDestination)
{
    SetItems({L"file.txt", L"folder", L"file2.txt"});
    SetDestination(L"D:\\dst\\*.*");
    gFileKind = KindRelativeSymlink;
    gFolderKind = KindSymlinkIfNecessary;
    INT_PTR result = Run([&](HWND d) {
        EXPECT_EQ(ControlText(d, 1001), L"Create &link(s) for 3 object(s) as:");
        EXPECT_EQ(ControlText(d, IDOK), L"&OK");
        EXPECT_EQ(ControlText(d, IDCANCEL), L"Can&cel");
        EXPECT_EQ(ControlText(d, 1003), GetUiString(UiKeepPartialPaths));
        EXPECT_EQ(ControlText(d, 1005), GetUiString(UiLevelsLabel));
        EXPECT_EQ(ControlText(d, 1008), L"Link t&ype for files:");
        EXPECT_EQ(ControlText(d, 1010), L"Link ty&pe for folders:");
        EXPECT_EQ(SendMessageW(GetDlgItem(d, 1009), CB_GETCOUNT, 0, 0), 5);
        EXPECT_EQ(SendMessageW(GetDlgItem(d, 1011), CB_GETCOUNT, 0, 0), 5);
        EXPECT_EQ(ListEntry(d, 1009, 0), L"1. Hardlinks");
        EXPECT_EQ(ListEntry(d, 1011, 0), L"1. Junctions");
        EXPECT_EQ(ListEntry(d, 1009, 2), L"3. Symbolic links only");
        EXPECT_EQ(ListEntry(d, 1011, 4), L"5. Relative symbolic links (if possible)");
        EXPECT_EQ(SendMessageW(GetDlgItem(d, 1009), CB_GETCURSEL, 0, 0), KindRelativeSymlink);
        EXPECT_EQ(SendMessageW(GetDlgItem(d, 1011), CB_GETCURSEL, 0, 0), KindSymlinkIfNecessary);
        EXPECT_EQ(ControlText(d, 1002), L"D:\\dst\\*.*");
        EXPECT_EQ(Selection(d, 1002), std::make_pair(0, 10));
        EXPECT_EQ(Focused(), GetDlgItem(d, 1002));
        EXPECT_EQ(ControlText(d, 1006), L"0");
        EXPECT_NE(SendMessageW(d, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_FALSE(Checked(d));
        for (int id : {1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010, 1011, IDOK, IDCANCEL})
            EXPECT_TRUE(Enabled(d, id)) << id;
        EXPECT_FALSE(Enabled(d, 1004));
        SaveScreenshot(L"dialog_mixed_items");
        // With files among the items the levels never touch the file kind.
        SetText(d, 1006, L"0");
        EXPECT_TRUE(Enabled(d, 1009));
        ClickButton(d, IDCANCEL);
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(gHasFiles);
    EXPECT_TRUE(gHasFolders);
}

TEST_F(OptionsDialog, AllFilesDisableLevelsAndFolderKindButNotTheArrows)
{
    SetItems({L"file.txt", L"file2.txt"});
    SetDestination(L"D:\\dst\\*.*");
    EXPECT_EQ(Run([&](HWND d) {
        EXPECT_EQ(ControlText(d, 1001), L"Create &link(s) for 2 object(s) as:");
        for (int id : {1005, 1006, 1010, 1011})
            EXPECT_FALSE(Enabled(d, id)) << id;
        for (int id : {1007, 1008, 1009})
            EXPECT_TRUE(Enabled(d, id)) << id;
        SaveScreenshot(L"dialog_all_files");
        ClickButton(d, IDCANCEL);
    }), 2);
}

TEST_F(OptionsDialog, AllFoldersEnableFileKindOnlyWhileLevelsAreAsked)
{
    SetItems({L"folder", L"folder2"});
    SetDestination(L"D:\\dst\\*.*");
    EXPECT_EQ(Run([&](HWND d) {
        EXPECT_FALSE(Enabled(d, 1008));
        EXPECT_FALSE(Enabled(d, 1009));
        for (int id : {1005, 1006, 1007, 1010, 1011})
            EXPECT_TRUE(Enabled(d, id)) << id;
        SaveScreenshot(L"dialog_all_folders_levels_0");
        SetText(d, 1006, L"2");
        EXPECT_TRUE(Enabled(d, 1008));
        EXPECT_TRUE(Enabled(d, 1009));
        SaveScreenshot(L"dialog_all_folders_levels_2");
        SetText(d, 1006, L"0");
        EXPECT_FALSE(Enabled(d, 1008));
        EXPECT_FALSE(Enabled(d, 1009));
        ClickButton(d, IDCANCEL);
    }), 2);

    // Levels already asked for on the command line: available from the start.
    gLevels = 1;
    EXPECT_EQ(Run([&](HWND d) {
        EXPECT_TRUE(Enabled(d, 1009));
        EXPECT_EQ(ControlText(d, 1006), L"1");
        ClickButton(d, IDCANCEL);
    }), 2);
}

TEST_F(OptionsDialog, CheckboxOpensCheckedOnlyForBaseFolderAndPlaceholder)
{
    SetItems({L"file.txt"});
    WideString::Assign(&gBaseFolder, L"C:\\src\\", WholeText);
    const struct {
        bool useBaseFolder;
        const wchar_t* destination;
        bool checked;
        const wchar_t* shot;
    } cases[] = {
        {true, L"D:\\dst\\*.*", true, L"dialog_checkbox_checked"},
        {true, L"D:\\dst\\*\\name.txt", true, nullptr},
        {true, L"D:\\dst\\name.txt", false, L"dialog_checkbox_unchecked"},
        {false, L"D:\\dst\\*.*", false, nullptr},
    };
    for (const auto& c : cases) {
        gUseBaseFolder = c.useBaseFolder;
        SetDestination(c.destination);
        EXPECT_EQ(Run([&](HWND d) {
            EXPECT_EQ(Checked(d), c.checked) << c.destination;
            EXPECT_EQ(Enabled(d, 1004), c.checked) << c.destination;
            EXPECT_EQ(ControlText(d, 1004), L"C:\\src\\");
            EXPECT_EQ(Focused(), GetDlgItem(d, 1002));
            if (c.shot != nullptr)
                SaveScreenshot(c.shot);
            // Clicking toggles the base-folder edit and focuses it when checked.
            SendMessageW(GetDlgItem(d, 1003), BM_CLICK, 0, 0);
            EXPECT_EQ(Enabled(d, 1004), !c.checked);
            if (!c.checked)
                EXPECT_EQ(Focused(), GetDlgItem(d, 1004));
            ClickButton(d, IDCANCEL);
        }), 2);
    }
}

TEST_F(OptionsDialog, UpDownStopsAtMinusOneAnd255AndOkStoresTheLevels)
{
    SetItems({L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    const struct {
        int start;
        WPARAM key;
        const wchar_t* text;
        int stored;
    } cases[] = {{0, VK_DOWN, L"-1", -1}, {254, VK_UP, L"255", 255}};
    for (const auto& c : cases) {
        gLevels = c.start;
        EXPECT_EQ(Run([&](HWND d) {
            int low = 0, high = 0;
            SendMessageW(GetDlgItem(d, 1007), UDM_GETRANGE32, (WPARAM)&low, (LPARAM)&high);
            EXPECT_EQ(low, -1);
            EXPECT_EQ(high, 255);
            for (int i = 0; i < 3; ++i)
                Key(d, 1006, c.key);
            EXPECT_EQ(ControlText(d, 1006), c.text);
            SaveScreenshot(c.stored < 0 ? L"dialog_levels_minimum" : L"dialog_levels_maximum");
            EXPECT_FALSE(OkLeavesOpen(d));
        }), 1);
        EXPECT_EQ(gLevels, c.stored);
    }
}

std::vector<UINT> gBeeps;
BOOL WINAPI RecordBeep(UINT type)
{
    gBeeps.push_back(type);
    return TRUE;
}

TEST(LevelsText, OnlyWholeNumbersFromMinusOneTo255)
{
    const struct {
        const wchar_t* text;
        bool taken;
        int levels;
    } cases[] = {
        {L"0", true, 0}, {L"-1", true, -1}, {L"255", true, 255}, {L"7", true, 7}, {L"007", true, 7},
        {L"-0", true, 0}, {L"", false, 0}, {L"-", false, 0}, {L"abc", false, 0}, {L"-5", false, 0},
        {L"-2", false, 0}, {L"256", false, 0}, {L"300", false, 0}, {L"2x", false, 0}, {L" 3", false, 0},
        {L"3 ", false, 0}, {L"+3", false, 0}, {L"--1", false, 0}, {L"1-", false, 0},
        {L"99999999999999999999", false, 0}, {L"4294967297", false, 0},
    };
    for (const auto& c : cases) {
        int levels = 12345;
        EXPECT_EQ(ParseLevelsText(c.text, &levels), c.taken) << std::string(c.text, c.text + lstrlenW(c.text));
        EXPECT_EQ(levels, c.taken ? c.levels : 12345) << std::string(c.text, c.text + lstrlenW(c.text));
    }
}

// A levels text the up-down cannot take: OK beeps, selects it in the
// focused levels edit and leaves the dialog open; the count stored at last
// is the one the edit shows, never the up-down's last valid position.
TEST_F(OptionsDialog, OkRefusesALevelsTextThatIsNotACountFromMinusOneTo255)
{
    SetItems({L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    gLevels = 2;
    gSys.MessageBeep = RecordBeep;
    gBeeps.clear();
    // 40 zeros: too long to be read at all, never cut into a count.
    std::wstring longZeros(40, L'0');
    const wchar_t* refused[] = {L"abc", L"-5", L"300", L"", L"-", L"2 ", L"1x", longZeros.c_str()};
    EXPECT_EQ(Run([&](HWND d) {
        HWND levels = GetDlgItem(d, 1006);
        for (const wchar_t* text : refused) {
            size_t beeps = gBeeps.size();
            SetText(d, 1006, text);
            SetFocus(nullptr);
            EXPECT_TRUE(OkLeavesOpen(d)) << lstrlenW(text);
            EXPECT_EQ(gBeeps.size(), beeps + 1) << lstrlenW(text);
            EXPECT_EQ(gBeeps.empty() ? 0u : gBeeps.back(), (UINT)MB_ICONWARNING);
            EXPECT_EQ(Focused(), levels);
            EXPECT_EQ(Selection(d, 1006), std::make_pair(0, lstrlenW(text)));
            EXPECT_EQ(ControlText(d, 1006), text);
            if (lstrcmpW(text, L"300") == 0)
                SaveScreenshot(L"dialog_levels_300_refused");
        }
        SetText(d, 1006, L"0");
        EXPECT_FALSE(OkLeavesOpen(d));
    }), 1);
    EXPECT_EQ(gLevels, 0);
    EXPECT_EQ(gBeeps.size(), sizeof(refused) / sizeof(refused[0]));
}

// With folders only, the file kind is unavailable exactly while the levels
// text reads 0; a text that is no count leaves it available.
TEST_F(OptionsDialog, FileKindFollowsTheLevelsTextNotTheUpDownsLastPosition)
{
    SetItems({L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    EXPECT_EQ(Run([&](HWND d) {
        const struct {
            const wchar_t* text;
            bool enabled;
        } steps[] = {{L"0", false}, {L"300", true}, {L"0", false}, {L"abc", true}, {L"-5", true},
                     {L"", true},   {L"00", false}, {L"-1", true}, {L"0", false}};
        for (const auto& s : steps) {
            SetText(d, 1006, s.text);
            EXPECT_EQ(Enabled(d, 1009), s.enabled) << std::string(s.text, s.text + lstrlenW(s.text));
            EXPECT_EQ(Enabled(d, 1008), s.enabled) << std::string(s.text, s.text + lstrlenW(s.text));
        }
        ClickButton(d, IDCANCEL);
    }), 2);
}

// A count from the command line outside -1..255 is brought into that range
// before the dialog: shown, enabling the file kind and stored as one value.
TEST_F(OptionsDialog, CommandLineLevelsOutsideTheRangeAreBroughtIntoIt)
{
    SetItems({L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    const struct {
        int given;
        const wchar_t* shown;
        int stored;
    } cases[] = {{300, L"255", 255}, {65536, L"255", 255}, {-5, L"-1", -1}, {-65536, L"-1", -1}, {0x7FFFFFFF, L"255", 255}};
    for (const auto& c : cases) {
        gLevels = c.given;
        EXPECT_EQ(Run([&](HWND d) {
            EXPECT_EQ(ControlText(d, 1006), c.shown) << c.given;
            EXPECT_TRUE(Enabled(d, 1009)) << c.given;
            EXPECT_FALSE(OkLeavesOpen(d));
        }), 1);
        EXPECT_EQ(gLevels, c.stored) << c.given;
    }
}

TEST_F(OptionsDialog, OkStoresEveryChoiceAndRefusesEmptyTexts)
{
    SetItems({L"file.txt", L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    WideString::Assign(&gBaseFolder, L"C:\\old\\", WholeText);
    EXPECT_EQ(Run([&](HWND d) {
        SetText(d, 1002, L"");
        EXPECT_TRUE(OkLeavesOpen(d));
        SaveScreenshot(L"dialog_empty_destination");

        SetText(d, 1002, L"E:\\links\\*\\x*.lnk");
        SetText(d, 1006, L"3");
        SendMessageW(GetDlgItem(d, 1003), BM_CLICK, 0, 0);
        SetText(d, 1004, L"");
        // Checked with an empty base folder: refused without a message.
        EXPECT_TRUE(OkLeavesOpen(d));

        SetText(d, 1004, L"C:\\src\\");
        SendMessageW(GetDlgItem(d, 1009), CB_SETCURSEL, KindRelativeSymlinkIfPossible, 0);
        // No selection gives KindSymlink.
        SendMessageW(GetDlgItem(d, 1011), CB_SETCURSEL, (WPARAM)-1, 0);
        EXPECT_FALSE(OkLeavesOpen(d));
    }), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"E:\\links\\*\\x*.lnk");
    EXPECT_EQ(gLevels, 3);
    EXPECT_TRUE(gUseBaseFolder);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\src\\");
    EXPECT_EQ(gFileKind, KindRelativeSymlinkIfPossible);
    EXPECT_EQ(gFolderKind, KindSymlink);
}

// The typed destination and base folder are brought into the full form
// where they are read; a text without one keeps the dialog open on it.
TEST_F(OptionsDialog, OkBringsTypedPathsIntoTheFullForm)
{
    SetItems({L"file.txt", L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    WideString::Assign(&gBaseFolder, L"C:\\old\\", WholeText);
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(Run([&](HWND d) {
        SendMessageW(GetDlgItem(d, 1003), BM_CLICK, 0, 0);
        SetText(d, 1002, L"1:\\links\\*.*");
        SetText(d, 1004, L"C:\\src\\");
        EXPECT_TRUE(OkLeavesOpen(d));
        EXPECT_EQ(Focused(), GetDlgItem(d, 1002));

        SetText(d, 1002, L"E:/links/./x/../*/x*.lnk");
        SetText(d, 1004, L"1:\\src");
        EXPECT_TRUE(OkLeavesOpen(d));
        EXPECT_EQ(Focused(), GetDlgItem(d, 1004));

        SetText(d, 1004, L"C:/src/sub/../");
        EXPECT_FALSE(OkLeavesOpen(d));
    }), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"E:\\links\\*\\x*.lnk");
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\src\\");

    EXPECT_EQ(Run([&](HWND d) {
        SetText(d, 1002, L"rel/*.*");
        EXPECT_FALSE(OkLeavesOpen(d));
    }), 1);
    EXPECT_EQ(std::wstring(TextOf(&gDestination)), std::wstring(current) + L"\\rel\\*.*");

    // The text is split before its folder is formed: a trailing backslash
    // stays and names no link later; the folder takes the form Windows
    // gives it, and one Windows would read as a device or a stream keeps
    // the dialog open.
    gUseBaseFolder = false;
    EXPECT_EQ(Run([&](HWND d) {
        for (const wchar_t* refused : {L"E:\\con\\*.*", L"E:\\x:y\\*.*", L"E:\\Lpt1.d\\"}) {
            SetText(d, 1002, refused);
            EXPECT_TRUE(OkLeavesOpen(d)) << refused;
        }
        SetText(d, 1002, L"E:\\links\\");
        EXPECT_FALSE(OkLeavesOpen(d));
    }), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"E:\\links\\");
    EXPECT_EQ(Run([&](HWND d) {
        SetText(d, 1002, L"E:\\sub. \\sp \\con.");
        EXPECT_FALSE(OkLeavesOpen(d));
    }), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"E:\\sub\\sp\\con.");
}

// Without relative paths an empty base folder is no reason to refuse OK:
// it is stored empty, whether the checkbox started off or was unticked.
TEST_F(OptionsDialog, OkWithTheCheckboxOffTakesAnEmptyBaseFolder)
{
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    for (bool startChecked : {false, true}) {
        gUseBaseFolder = startChecked;
        WideString::Assign(&gBaseFolder, L"C:\\old\\", WholeText);
        EXPECT_EQ(Run([&](HWND d) {
            EXPECT_EQ(Checked(d), startChecked);
            if (startChecked)
                SendMessageW(GetDlgItem(d, 1003), BM_CLICK, 0, 0);
            EXPECT_FALSE(Checked(d));
            SetText(d, 1004, L"");
            if (startChecked)
                SaveScreenshot(L"dialog_unchecked_empty_base_folder");
            EXPECT_FALSE(OkLeavesOpen(d)) << startChecked;
        }), 1);
        EXPECT_FALSE(gUseBaseFolder);
        EXPECT_STREQ(TextOf(&gBaseFolder), L"") << startChecked;
    }
}

TEST_F(OptionsDialog, PartialPathWarningCancelKeepsDialogOkGoesOnWithout)
{
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    gUseBaseFolder = true;
    WideString::Assign(&gBaseFolder, L"C:\\src\\", WholeText);
    EXPECT_EQ(Run([&](HWND d) {
        ASSERT_TRUE(Checked(d));
        SetText(d, 1002, L"D:\\dst\\name.txt");
        ClickButton(d, IDOK);
        HWND box = WaitForBox(d);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), GetUiString(UiPartialPathsDisabled));
        EXPECT_EQ(GetWindow(box, GW_OWNER), d);
        EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
        EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
        SaveScreenshot(L"dialog_partial_path_warning");
        ClickButton(box, IDCANCEL);
        ASSERT_TRUE(WaitUntilGone(box));
        EXPECT_TRUE(IsWindowVisible(d));
        EXPECT_TRUE(Checked(d));
        EXPECT_TRUE(Enabled(d, 1004));

        ClickButton(d, IDOK);
        box = WaitForBox(d);
        ASSERT_NE(box, nullptr);
        ClickButton(box, IDOK);
    }), 1);
    EXPECT_FALSE(gUseBaseFolder);
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\dst\\name.txt");
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\src\\");
}

TEST_F(OptionsDialog, EscapeAndCloseBoxEndLikeCancelWithoutStoring)
{
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    EXPECT_EQ(Run([&](HWND d) {
        SetText(d, 1002, L"E:\\changed");
        PostMessageW(GetDlgItem(d, 1002), WM_KEYDOWN, VK_ESCAPE, 0);
    }), 2);
    EXPECT_EQ(Run([&](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }), 2);
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\dst\\*.*");
}

TEST_F(OptionsDialog, PathEditsCycleWithF5F6AndArrowsCollapse)
{
    SetItems({L"file.txt"});
    SetDestination(L"C:\\dest\\*.*");
    gUseBaseFolder = true;
    WideString::Assign(&gBaseFolder, L"C:\\src\\", WholeText);
    typedef std::pair<int, int> Sel;
    EXPECT_EQ(Run([&](HWND d) {
        EXPECT_EQ(Selection(d, 1002), Sel(0, 11));
        Key(d, 1002, VK_F5);
        EXPECT_EQ(Selection(d, 1002), Sel(8, 9));
        SaveScreenshot(L"dialog_f5_name");
        Key(d, 1002, VK_F6);
        EXPECT_EQ(Selection(d, 1002), Sel(8, 11));
        SaveScreenshot(L"dialog_f6_name_and_extension");
        Key(d, 1002, VK_F5);
        EXPECT_EQ(Selection(d, 1002), Sel(0, 11));
        Key(d, 1002, VK_F5);
        Key(d, 1002, VK_RIGHT);
        EXPECT_EQ(Selection(d, 1002), Sel(9, 9));
        SaveScreenshot(L"dialog_arrow_collapse");
        // The base-folder edit has the same keys.
        SendMessageW(GetDlgItem(d, 1004), EM_SETSEL, 7, 7);
        Key(d, 1004, VK_F5);
        EXPECT_EQ(Selection(d, 1004), Sel(0, 7));
        Key(d, 1004, VK_F5);
        EXPECT_EQ(Selection(d, 1004), Sel(7, 7));
        Key(d, 1004, VK_LEFT);
        EXPECT_EQ(Selection(d, 1004), Sel(6, 6));
        ClickButton(d, IDCANCEL);
    }), 2);
}

TEST_F(OptionsDialog, FontSizeTenMakesALargerDialogFromACopy)
{
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    RECT normal = {0}, larger = {0};
    EXPECT_EQ(Run([&](HWND d) {
        GetWindowRect(d, &normal);
        ClickButton(d, IDCANCEL);
    }), 2);
    gFontSize = 10;
    EXPECT_EQ(Run([&](HWND d) {
        GetWindowRect(d, &larger);
        SaveScreenshot(L"dialog_font_size_10");
        ClickButton(d, IDCANCEL);
    }), 2);
    EXPECT_GT(larger.right - larger.left, normal.right - normal.left);
    EXPECT_GT(larger.bottom - larger.top, normal.bottom - normal.top);
    // The resource keeps its 8 points.
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(101), RT_DIALOG);
    const BYTE* t = (const BYTE*)LockResource(LoadResource(module, r));
    EXPECT_EQ(*(const WORD*)(t + 26 + 2 + 2 + 18), 8);  // after menu, class and "Quorvane"
}

// A monitor of 1024 x 768 with a 40-pixel taskbar (the hosted runner's
// screen, a small laptop's at 150 %), and one far larger than any dialog.
BOOL WINAPI SmallMonitor(HMONITOR, LPMONITORINFO info)
{
    info->rcMonitor = RECT{0, 0, 1024, 768};
    info->rcWork = RECT{0, 0, 1024, 728};
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

BOOL WINAPI HugeMonitor(HMONITOR, LPMONITORINFO info)
{
    info->rcMonitor = info->rcWork = RECT{0, 0, 8000, 6000};
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

int PointSizeOf(HWND window)
{
    LOGFONTW font = {};
    GetObjectW((HFONT)SendMessageW(window, WM_GETFONT, 0, 0), sizeof(font), &font);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight, 72, dpi);
}

// FontSize=16 on a 1024 x 768 screen: the dialog comes down to the largest
// size at which it fits the work area, with the settings' font at that size
// on every control, and OK and Cancel within reach.
TEST_F(OptionsDialog, LargeFontSizeComesDownToTheLargestThatFitsTheWorkArea)
{
    SetItems({L"file.txt", L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    std::wstring ini = dir + L"\\Quorvane.ini";
    WriteAnsiFile(ini, "[Quorvane]\r\nFontSize=16\r\nFontName=Tahoma\r\n");
    lstrcpyW(gIniPath, ini.c_str());
    LoadSettings();
    ASSERT_EQ(gFontSize, 16);
    ASSERT_NE(gDialogFont, nullptr);

    struct Shown {
        RECT rect, ok, cancel;
        int dialogPoints, controlPoints;
    };
    auto show = [&]() {
        Shown s = {};
        EXPECT_EQ(Run([&](HWND d) {
            GetWindowRect(d, &s.rect);
            GetWindowRect(GetDlgItem(d, IDOK), &s.ok);
            GetWindowRect(GetDlgItem(d, IDCANCEL), &s.cancel);
            s.dialogPoints = PointSizeOf(d);
            s.controlPoints = PointSizeOf(GetDlgItem(d, 1002));
            if (gSys.GetMonitorInfoW == SmallMonitor)
                SaveScreenshot(L"dialog_font_size_16_on_1024x768");
            ClickButton(d, IDCANCEL);
        }), 2);
        return s;
    };
    gSys.GetMonitorInfoW = SmallMonitor;
    Shown small = show();
    EXPECT_GE(small.rect.left, 0);
    EXPECT_GE(small.rect.top, 0);
    EXPECT_LE(small.rect.right, 1024);
    EXPECT_LE(small.rect.bottom, 728);
    EXPECT_LE(small.cancel.right, 1024);
    EXPECT_LE(small.ok.bottom, 728);
    EXPECT_LT(small.dialogPoints, 16);
    EXPECT_GT(small.dialogPoints, 8);
    EXPECT_EQ(small.controlPoints, small.dialogPoints);
    EXPECT_EQ(gFontSize, 16) << "the setting itself stays";

    // Where everything fits, 16 points; one point more than the size chosen
    // does not fit the small work area.
    gSys.GetMonitorInfoW = HugeMonitor;
    Shown large = show();
    EXPECT_EQ(large.dialogPoints, 16);
    EXPECT_GT(large.rect.right - large.rect.left, 1024);
    gFontSize = small.dialogPoints + 1;
    Shown next = show();
    EXPECT_EQ(next.dialogPoints, small.dialogPoints + 1);
    EXPECT_TRUE(next.rect.right - next.rect.left > 1024 || next.rect.bottom - next.rect.top > 728);
    DeleteObject(gDialogFont);
    gDialogFont = nullptr;
}

TEST_F(OptionsDialog, DialogFontGoesToEveryControl)
{
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    LOGFONTW description = {0};
    description.lfHeight = -15;
    lstrcpyW(description.lfFaceName, L"Tahoma");
    gDialogFont = CreateFontIndirectW(&description);
    EXPECT_EQ(Run([&](HWND d) {
        int children = 0;
        // The up-down draws no text and keeps no font.
        for (HWND c = GetWindow(d, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT), ++children)
            if (GetDlgCtrlID(c) != 1007)
                EXPECT_EQ((HFONT)SendMessageW(c, WM_GETFONT, 0, 0), gDialogFont) << GetDlgCtrlID(c);
        EXPECT_EQ(children, 13);
        EXPECT_NE((HFONT)SendMessageW(d, WM_GETFONT, 0, 0), gDialogFont);
        SaveScreenshot(L"dialog_font_tahoma");
        ClickButton(d, IDCANCEL);
    }), 2);
    DeleteObject(gDialogFont);
    gDialogFont = nullptr;
}

LCID WINAPI RussianLocale()
{
    return 1049;
}

TEST_F(OptionsDialog, RussianTextsWithNumberedKindLists)
{
    gSys.GetUserDefaultLCID = RussianLocale;
    LoadUiStrings(L"");
    SetItems({L"file.txt", L"folder"});
    SetDestination(L"D:\\dst\\*.*");
    EXPECT_EQ(Run([&](HWND d) {
        EXPECT_EQ(ControlText(d, 1001), Formatted(GetUiString(UiObjectCount), 2));
        EXPECT_EQ(ControlText(d, 1001), L"Создать &ссылки для 2 объект(ов) как:");
        EXPECT_EQ(ControlText(d, IDCANCEL), L"О&тмена");
        EXPECT_EQ(ListEntry(d, 1009, 0), L"1. Жёсткие ссылки");
        EXPECT_EQ(ListEntry(d, 1011, 0), L"1. Точки соединения");
        SaveScreenshot(L"dialog_russian");
        ClickButton(d, IDCANCEL);
    }), 2);
}

TEST_F(OptionsDialog, LanguageFileChangesCountTextAndKeepsListNumbers)
{
    std::wstring languages = MakeTempDir(L"options_dialog_language");
    lstrcpyW(gLanguageDir, (languages + L"\\").c_str());
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    // Near the 1024-character limit with the "#" flag, one formatter wrote
    // about 2,500 characters into the label's buffer on the stack.
    std::string hostile = std::string(1022, 'x') + "%#d" + std::string(1500, 'y');
    std::string wide = "%-0500d|";
    const struct {
        const char* value;
        const wchar_t* label;
    } cases[] = {
        {"Objekte: %d", L"Objekte: 1"},
        {"%%d = %03d", L"%d = 001"},
        // A translation that does not fit one integer is not used.
        {"%s for %d", L"Create &link(s) for 1 object(s) as:"},
        {hostile.c_str(), L"Create &link(s) for 1 object(s) as:"},
        {wide.c_str(), nullptr},
    };
    for (const auto& c : cases) {
        WriteAnsiFile(languages + L"\\test.lng",
                      std::string("[Quorvane]\r\n8=") + c.value + "\r\n15=Harte Links\r\n");
        LoadUiStrings(L"test");
        EXPECT_EQ(Run([&](HWND d) {
            std::wstring label = ControlText(d, 1001);
            if (c.label != nullptr) {
                EXPECT_EQ(label, c.label);
            } else {
                // Left-justified in 500 characters and taken whole. Which
                // character pads it with both "-" and "0" given is the
                // platform formatter's affair (Wine drops the "0").
                ASSERT_EQ(label.size(), 501u) << "cut or overrun";
                EXPECT_EQ(label[0], L'1');
                EXPECT_EQ(label.back(), L'|');
                EXPECT_TRUE(label[1] == L' ' || label[1] == L'0') << (int)label[1];
                EXPECT_EQ(label.find_first_not_of(label[1], 1), 500u);
            }
            EXPECT_EQ(ListEntry(d, 1009, 0), L"1. Harte Links");
            ClickButton(d, IDCANCEL);
        }), 2);
    }
    gLanguageDir[0] = 0;
}

TEST_F(OptionsDialog, OwnerIsBlockedWhileOpenAndEnabledAfterwards)
{
    SetItems({L"file.txt"});
    SetDestination(L"D:\\dst\\*.*");
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 80, 700, 500, nullptr,
                                 nullptr, nullptr, nullptr);
    gOwnerWindow = owner;
    EXPECT_EQ(Run([&](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_EQ(GetWindow(d, GW_OWNER), owner);
        RECT r;
        GetWindowRect(d, &r);
        EXPECT_EQ(r.left, 100 + (700 - (r.right - r.left)) / 2);
        EXPECT_EQ(r.top, 80 + (500 - (r.bottom - r.top)) / 2);
        SaveScreenshot(L"dialog_over_owner");
        ClickButton(d, IDCANCEL);
    }), 2);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// Records what the dialog would have been created from.
WORD gSeenPointSize;
INT_PTR gFakeResult;
INT_PTR WINAPI FakeDialogBox(HINSTANCE, LPCDLGTEMPLATEW dialog, HWND owner, DLGPROC, LPARAM)
{
    gSeenPointSize = *(const WORD*)((const BYTE*)dialog + 26 + 2 + 2 + 18);
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    return gFakeResult;
}

TEST_F(OptionsDialog, ItemsAreClassifiedFromTheStartIndex)
{
    gSys.DialogBoxIndirectParamW = FakeDialogBox;
    gFakeResult = 2;
    const struct {
        std::initializer_list<const wchar_t*> items;
        int startIndex;
        bool files, folders;
    } cases[] = {
        {{L"file.txt"}, 0, true, false},
        {{L"folder"}, 0, false, true},
        {{L"missing"}, 0, true, true},
        {{L"file.txt", L"folder"}, 1, false, true},
        {{L"folder", L"file.txt"}, 1, true, false},
        {{L"file.txt"}, 1, false, false},
    };
    for (const auto& c : cases) {
        gHasFiles = gHasFolders = false;
        SetItems(c.items);
        gStartIndex = c.startIndex;
        EXPECT_EQ(ShowOptionsDialog(), 2);
        EXPECT_EQ(gHasFiles, c.files) << *c.items.begin() << " from " << c.startIndex;
        EXPECT_EQ(gHasFolders, c.folders) << *c.items.begin() << " from " << c.startIndex;
    }
}

// One try of the fit loop as the dialog manager sees it: the template's
// point size, whether it is the resource itself, and the controls' font.
struct FitTry {
    WORD points;
    bool resource;
    bool font;
    LONG fontHeight;
    std::wstring face;
};
std::vector<FitTry> gFitTries;
const BYTE* gDialogResource;
int gFitsFrom; // the largest point size that fits

INT_PTR WINAPI FitTryingDialogBox(HINSTANCE, LPCDLGTEMPLATEW dialog, HWND, DLGPROC, LPARAM)
{
    FitTry t = {*(const WORD*)((const BYTE*)dialog + 26 + 2 + 2 + 18), (const BYTE*)dialog == gDialogResource,
                gDialogFont != nullptr, 0, L""};
    LOGFONTW font = {};
    if (gDialogFont != nullptr && GetObjectW(gDialogFont, sizeof(font), &font) != 0) {
        t.fontHeight = font.lfHeight;
        t.face = font.lfFaceName;
    }
    gFitTries.push_back(t);
    return t.points > gFitsFrom && !t.resource ? ResultTooLarge : 2;
}

// A dialog too large for its work area comes down one point at a time; its
// font follows at each size as a character height (negative); at the
// template's own size the template is shown as it is, in its own font
// without the chosen face. Without a FontName no font is ever made.
TEST_F(OptionsDialog, FitLoopTriesEachSmallerSizeAndEndsInTheTemplatesOwnFont)
{
    gSys.DialogBoxIndirectParamW = FitTryingDialogBox;
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(101), RT_DIALOG);
    gDialogResource = (const BYTE*)LockResource(LoadResource(module, r));
    SetItems({L"file.txt"});
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    auto tahoma = [&](WORD points) { return FitTry{points, false, true, -MulDiv(points, dpi, 72), L"Tahoma"}; };
    const FitTry none8 = {8, true, false, 0, L""};
    const struct {
        const char* name;
        const char* settings;
        int fitsFrom;
        std::vector<FitTry> tries;
    } cases[] = {
        {"fits at once", "FontSize=12\r\nFontName=Tahoma\r\n", 16, {tahoma(12)}},
        {"fits at 10", "FontSize=12\r\nFontName=Tahoma\r\n", 10, {tahoma(12), tahoma(11), tahoma(10)}},
        {"fits at 9", "FontSize=10\r\nFontName=Tahoma\r\n", 9, {tahoma(10), tahoma(9)}},
        {"never fits", "FontSize=10\r\nFontName=Tahoma\r\n", 0, {tahoma(10), tahoma(9), none8}},
        {"never fits, no FontName", "FontSize=11\r\n", 0,
         {{11, false, false, 0, L""}, {10, false, false, 0, L""}, {9, false, false, 0, L""}, none8}},
    };
    std::wstring ini = dir + L"\\Quorvane.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAnsiFile(ini, std::string("[Quorvane]\r\n") + c.settings);
        lstrcpyW(gIniPath, ini.c_str());
        LoadSettings();
        gFitsFrom = c.fitsFrom;
        gFitTries.clear();
        EXPECT_EQ(ShowOptionsDialog(), 2);
        ASSERT_EQ(gFitTries.size(), c.tries.size());
        for (size_t i = 0; i < c.tries.size(); ++i) {
            const FitTry& seen = gFitTries[i];
            const FitTry& expected = c.tries[i];
            EXPECT_EQ(seen.points, expected.points) << "try " << i;
            EXPECT_EQ(seen.resource, expected.resource) << "try " << i;
            EXPECT_EQ(seen.font, expected.font) << "try " << i;
            EXPECT_EQ(seen.fontHeight, expected.fontHeight) << "try " << i;
            EXPECT_EQ(seen.face, expected.face) << "try " << i;
        }
        if (gDialogFont != nullptr)
            DeleteObject(gDialogFont);
        gDialogFont = nullptr;
    }
}

TEST_F(OptionsDialog, FontSizeReplacesThePointSizeOfTheCopyAndOwnerComesBack)
{
    gSys.DialogBoxIndirectParamW = FakeDialogBox;
    SetItems({L"file.txt"});
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    gOwnerWindow = owner;
    const struct {
        int fontSize;
        INT_PTR result;
        WORD pointSize;
    } cases[] = {{0, 1, 8}, {10, 2, 10}, {0x1000C, 0, 12}, {9, -1, 9}};
    for (const auto& c : cases) {
        gFontSize = c.fontSize;
        gFakeResult = c.result;
        EXPECT_EQ(ShowOptionsDialog(), c.result);
        EXPECT_EQ(gSeenPointSize, c.pointSize);
        // Even a dialog that could not be created gives the owner back.
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    // An owner that was disabled before is left disabled.
    EnableWindow(owner, FALSE);
    gFakeResult = 2;
    EXPECT_EQ(ShowOptionsDialog(), 2);
    EXPECT_FALSE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

} // namespace
