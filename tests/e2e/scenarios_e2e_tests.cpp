// Whole runs as a file manager's user makes them: the real program under
// Wine with its dialog and error boxes on the Xvfb display, real files, and
// a screenshot of every visible state.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include "tree_fixture.h"
#include "file_manager_window.h"
#include "platform.h"

namespace {

const int IdObjectCount = 1001, IdDestination = 1002, IdKeepPaths = 1003, IdBaseFolder = 1004;
const int IdIgnoreAll = 100;

class Scenario : public TreeFixture {
protected:
    Scenario() : TreeFixture(L"scenario_") {}
    void SetUp() override
    {
        TreeFixture::SetUp();
        exe = ProductExe();
    }
    // A copy of the program in its own folder, for a settings file next to it.
    void UseOwnCopy()
    {
        std::wstring folder = root + L"\\app";
        CreateDirectoryW(folder.c_str(), nullptr);
        exe = folder + L"\\Quorvane.exe";
        ASSERT_TRUE(CopyFileW(ProductExe().c_str(), exe.c_str(), FALSE));
    }
    void WriteSettings(const std::string& ini) { WriteAnsiFile(root + L"\\app\\Quorvane.ini", ini); }
    HWND WaitForDialog()
    {
        return WaitForWindow(program.processId, L"Quorvane", L"#32770");
    }
    // The error box: the box of this process that carries the added button.
    HWND WaitForErrorBox(DWORD timeoutMs = 15000)
    {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < timeoutMs) {
            HWND w = WaitForWindow(program.processId, L"Quorvane", L"#32770", 500);
            if (w != nullptr && GetDlgItem(w, IdIgnoreAll) != nullptr)
                return w;
            Sleep(100);
        }
        return nullptr;
    }
    void Start(const std::wstring& arguments) { program = StartProgram(exe, arguments); }
    int Finish() { return FinishProgram(&program); }
    std::wstring ButtonCommand() { return L"/b /r=" + Q(src + L"\\") + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\"); }

    std::wstring exe;
    RunningProgram program = {};
};

// The typical run: the button's command, three items below the source
// folder, the dialog confirmed, links with their partial paths.
TEST_F(Scenario, TypicalButtonRun)
{
    SKIP_IF_A_FILE_MANAGER_RUNS();
    FileManagerWindow fileManager;
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"sub\\b.txt"), c = MakeFile(L"sub\\deep\\c.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n" + c + L"\r\n");
    Start(ButtonCommand());
    HWND dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, IdObjectCount), CountText(3));
    EXPECT_EQ(ControlText(dialog, IdDestination), dst + L"\\*.*");
    EXPECT_EQ(SendDlgItemMessageW(dialog, IdKeepPaths, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(ControlText(dialog, IdBaseFolder), src + L"\\");
    EXPECT_FALSE(IsWindowEnabled(fileManager.window)) << "the file manager is blocked while the dialog is up";
    SaveScreenshot(L"scenario1_dialog");
    ClickButton(dialog, IDOK);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(dst + L"\\sub\\b.txt", b));
    EXPECT_TRUE(SameFile(dst + L"\\sub\\deep\\c.txt", c));
    EXPECT_TRUE(IsWindowEnabled(fileManager.window));
}

// Failures answered through the real error box: the source files named,
// those marked taken already have a file at their link's place.
class ErrorBoxScenario : public Scenario {
protected:
    struct Item {
        const wchar_t* name;
        bool taken;
    };
    HWND RunUntilErrorBox(std::initializer_list<Item> items)
    {
        std::wstring lines;
        for (const Item& item : items) {
            lines += MakeFile(item.name) + L"\r\n";
            if (item.taken)
                WriteAnsiFile(dst + L"\\" + item.name, "taken");
        }
        WriteUtf16File(list, lines);
        Start(ButtonCommand());
        HWND dialog = WaitForDialog();
        if (dialog == nullptr)
            return nullptr;
        ClickButton(dialog, IDOK);
        WaitUntilGone(dialog);
        return WaitForErrorBox();
    }
};

TEST_F(ErrorBoxScenario, IgnoreOnTheLastItemEndsWith90)
{
    HWND box = RunUntilErrorBox({{L"a.txt", false}, {L"b.txt", true}});
    ASSERT_NE(box, nullptr);
    std::wstring text = MessageBoxText(box);
    EXPECT_EQ(text.rfind(LinkErrorText(dst + L"\\b.txt", src + L"\\b.txt"), 0), 0u) << text;
    SaveScreenshot(L"scenario2_error_box");
    ClickButton(box, IDIGNORE);
    EXPECT_EQ(Finish(), 90);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", src + L"\\a.txt"));
    EXPECT_EQ(ReadAnsiFile(dst + L"\\b.txt"), "taken");
}

// A run on a drive of its own, with folders named as a user's are: the
// dialog and the box that the README shows. All four buttons stand inside
// the box.
TEST_F(ErrorBoxScenario, BoxOfARunOnAUsersDrive)
{
    wchar_t letter = ShowFolderAsFreeDrive(root);
    ASSERT_NE(letter, 0) << "no free drive letter could be made";
    const std::wstring drive = {letter, L':'};
    WriteBelow(root, L"Photos\\2026\\beach.jpg", "photo");
    WriteBelow(root, L"Links\\beach.jpg", "taken");
    WriteUtf16File(list, drive + L"\\Photos\\2026\\beach.jpg\r\n");
    Start(L"/b /r=" + Q(drive + L"\\Photos\\") + L" " + Q(L"@" + drive + L"\\list.txt") + L" " + Q(drive + L"\\Links\\"));
    HWND dialog = WaitForDialog();
    EXPECT_NE(dialog, nullptr);
    HWND box = nullptr;
    if (dialog != nullptr) {
        EXPECT_EQ(ControlText(dialog, IdDestination), drive + L"\\Links\\beach.jpg");
        EXPECT_EQ(ControlText(dialog, IdBaseFolder), drive + L"\\Photos\\");
        SaveScreenshot(L"readme_options_dialog");
        ClickButton(dialog, IDOK);
        WaitUntilGone(dialog);
        box = WaitForErrorBox();
    }
    if (box != nullptr) {
        std::wstring text = MessageBoxText(box);
        EXPECT_EQ(text.rfind(LinkErrorText(drive + L"\\Links\\beach.jpg", drive + L"\\Photos\\2026\\beach.jpg"), 0), 0u)
            << text;
        RECT client;
        GetClientRect(box, &client);
        for (int id : {IDABORT, IDRETRY, IDIGNORE, IdIgnoreAll}) {
            HWND button = GetDlgItem(box, id);
            ASSERT_NE(button, nullptr) << id;
            RECT r;
            GetWindowRect(button, &r);
            MapWindowPoints(nullptr, box, (POINT*)&r, 2);
            EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom)
                << "button " << id << " at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom
                << " outside the client area " << client.right << "x" << client.bottom;
        }
        SaveScreenshot(L"readme_error_box");
        ClickButton(box, IDABORT);
    }
    EXPECT_EQ(Finish(), 1);
    RemoveFolderDrive(letter);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ReadAnsiFile(root + L"\\Links\\beach.jpg"), "taken");
}

TEST_F(ErrorBoxScenario, IgnoreAllAsksNoMore)
{
    HWND box = RunUntilErrorBox({{L"x.txt", true}, {L"y.txt", true}, {L"z.txt", false}});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ControlText(box, IdIgnoreAll), L"Ignore &all");
    SaveScreenshot(L"scenario2_ignore_all");
    ClickButton(box, IdIgnoreAll);
    // No box for y: the run goes on to z and ends done.
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(SameFile(dst + L"\\z.txt", src + L"\\z.txt"));
}

TEST_F(ErrorBoxScenario, AbortLeavesLaterItemsUntouched)
{
    HWND box = RunUntilErrorBox({{L"x.txt", true}, {L"y.txt", false}});
    ASSERT_NE(box, nullptr);
    SaveScreenshot(L"scenario2_abort");
    ClickButton(box, IDABORT);
    EXPECT_EQ(Finish(), 1);
    EXPECT_FALSE(PathExists(dst + L"\\y.txt"));
}

// A language file replaces some texts: the dialog and the error box show them.
TEST_F(Scenario, LanguageFileTextsInDialogAndErrorBox)
{
    UseOwnCopy();
    WriteSettings("[Quorvane]\r\nLanguage=Custom\r\n");
    CreateDirectoryW((root + L"\\app\\Language").c_str(), nullptr);
    WriteAnsiFile(root + L"\\app\\Language\\Custom.lng",
                  "[Quorvane]\r\n8=Make links for %d item(s):\r\n7=Skip &every error\r\n"
                  "10=Could not link\\n%s\\nto\\n%s\\n\\n\r\n");
    std::wstring a = MakeFile(L"a.txt");
    WriteAnsiFile(dst + L"\\a.txt", "taken");
    WriteUtf16File(list, a + L"\r\n");
    Start(L"/r=" + Q(src + L"\\") + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\"));
    HWND dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, IdObjectCount), L"Make links for 1 item(s):");
    EXPECT_EQ(ControlText(dialog, IdDestination), dst + L"\\a.txt");
    SaveScreenshot(L"scenario3_language_dialog");
    ClickButton(dialog, IDOK);
    WaitUntilGone(dialog);
    HWND box = WaitForErrorBox();
    ASSERT_NE(box, nullptr);
    std::wstring text = MessageBoxText(box);
    EXPECT_EQ(text.rfind(L"Could not link\n" + dst + L"\\a.txt\nto\n" + a + L"\n\n", 0), 0u) << text;
    EXPECT_EQ(ControlText(box, IdIgnoreAll), L"Skip &every error");
    SaveScreenshot(L"scenario3_language_error_box");
    ClickButton(box, IDIGNORE);
    EXPECT_EQ(Finish(), 90);
}

RECT DialogRect(HWND dialog)
{
    RECT r = {};
    GetWindowRect(dialog, &r);
    return r;
}

// FontSize and FontName make a larger dialog (the font itself cannot be read
// from another process under Wine; the in-process dialog tests check it
// reaches every control).
TEST_F(Scenario, FontSettingsEnlargeTheDialog)
{
    std::wstring a = MakeFile(L"a.txt");
    UseOwnCopy();
    Start(Q(a) + L" " + Q(dst + L"\\"));
    HWND dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    RECT normal = DialogRect(dialog);
    ClickButton(dialog, IDCANCEL);
    EXPECT_EQ(Finish(), 1);

    WriteSettings("[Quorvane]\r\nFontSize=12\r\nFontName=Tahoma\r\n");
    Start(Q(a) + L" " + Q(dst + L"\\"));
    dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    RECT large = DialogRect(dialog);
    SaveScreenshot(L"scenario4_font_size_12");
    ClickButton(dialog, IDCANCEL);
    EXPECT_EQ(Finish(), 1);
    EXPECT_GT(large.right - large.left, normal.right - normal.left);
    EXPECT_GT(large.bottom - large.top, normal.bottom - normal.top);
}

// FollowLinkDirLevels: a linked folder inside a duplicated tree is itself
// duplicated (Wine reports a Unix symbolic link to a folder as a reparse
// point, so the tree can hold one for real).
TEST_F(Scenario, FollowLinkDirLevelsDuplicatesLinkedFolders)
{
    SKIP_UNLESS_WINE("the linked folder is a Unix symbolic link made with ln, and the junction for it is refused; "
                     "the reparse-point tier runs this on Windows");
    std::wstring f = MakeFile(L"tree\\f.txt");
    std::wstring elsewhere = root + L"\\elsewhere";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    WriteAnsiFile(elsewhere + L"\\g.txt", "g");
    ASSERT_TRUE(MakeUnixFolderLink(src + L"\\tree\\linked", UnixPath(elsewhere)));
    ASSERT_NE(GetFileAttributesW((src + L"\\tree\\linked").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    UseOwnCopy();
    WriteSettings("[Quorvane]\r\nFollowLinkDirLevels=1\r\n");
    EXPECT_EQ(RunProgram(exe, L"/q /l=-1 " + Q(src + L"\\tree") + L" " + Q(dst + L"\\")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\tree\\f.txt", f));
    EXPECT_TRUE(IsFolder(dst + L"\\tree\\linked"));
    EXPECT_TRUE(SameFile(dst + L"\\tree\\linked\\g.txt", elsewhere + L"\\g.txt"));

    // Without the switch the linked folder is an entry to link, not to enter:
    // its junction is refused here, so the quiet run stops there.
    RemoveTree(dst + L"\\tree");
    WriteSettings("[Quorvane]\r\nFollowLinkDirLevels=0\r\n");
    EXPECT_EQ(RunProgram(exe, L"/q /l=-1 " + Q(src + L"\\tree") + L" " + Q(dst + L"\\")), 1);
    EXPECT_FALSE(PathExists(dst + L"\\tree\\linked\\g.txt"));
}

} // namespace
