// The options dialog inside a real run of Quorvane.exe.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>
#include <string>
#include "test_support.h"
#include "tree_fixture.h"
#include "file_manager_window.h"
#include "platform.h"

namespace {

class DialogRun : public TreeFixture {
protected:
    DialogRun() : TreeFixture(L"e2e-dialog-") {}
    void SetUp() override
    {
        TreeFixture::SetUp();
        MakeFile(L"a.txt");
    }
};

TEST_F(DialogRun, EscapeEndsTheRunWith1AndNothingIsMade)
{
    RunningProgram p = StartProgram(ProductExe(), Q(src + L"\\a.txt") + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetDlgItem(dialog, 1007), nullptr);
    SaveScreenshot(L"run_dialog_before_escape");
    PostMessageW(GetDlgItem(dialog, 1002), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(FinishProgram(&p), 1);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
}

// The dialog sorts the items into files and folders as the batch reads
// them, on the long-path form: a folder whose name ends in a dot, a file
// whose name ends in a space, and a folder beyond MAX_PATH are each of their
// own kind, not missing (which would offer both kinds of link).
TEST_F(DialogRun, ItemKindsAreReadOnTheLongPathForm)
{
    std::wstring dotFolder = src + L"\\dir.", spaceFile = src + L"\\f ";
    std::wstring deep = src;
    while (deep.size() <= MAX_PATH)
        deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dotFolder).c_str(), nullptr));
    WriteAnsiFile(L"\\\\?\\" + spaceFile, "f");
    for (size_t i = src.size() + 1; i <= deep.size(); ++i)
        if (i == deep.size() || deep[i] == L'\\')
            CreateDirectoryW((L"\\\\?\\" + deep.substr(0, i)).c_str(), nullptr);
    const struct { std::wstring item; bool files, folders; } cases[] = {
        {dotFolder, false, true},
        {spaceFile, true, false},
        {deep, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        WriteUtf16File(list, c.item + L"\r\n");
        RunningProgram p = StartProgram(ProductExe(), L"/l=0 " + Q(L"@" + list) + L" " + Q(dst + L"\\"));
        ASSERT_NE(p.process, nullptr);
        HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 1009)) != FALSE, c.files);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 1011)) != FALSE, c.folders);
        ClickButton(dialog, IDCANCEL);
        EXPECT_EQ(FinishProgram(&p), 1);
    }
}

// The program's manifest is honoured: the running dialog's process has the
// side-by-side version 6 common controls loaded, not the system folder's
// version 5.
TEST_F(DialogRun, ProgramRunsWithTheVersion6CommonControls)
{
    RunningProgram p = StartProgram(ProductExe(), Q(src + L"\\a.txt") + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(dialog, nullptr);
    SaveScreenshot(L"run_dialog_with_manifest");
    std::wstring controls;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, p.processId);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE) << GetLastError();
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        std::wstring path = module.szExePath;
        for (wchar_t& c : path)
            c = (wchar_t)towlower(c);
        if (path.size() >= 13 && path.compare(path.size() - 13, 13, L"\\comctl32.dll") == 0)
            controls += path + L";";
    }
    CloseHandle(snapshot);
    EXPECT_NE(controls.find(L"\\winsxs\\"), std::wstring::npos) << controls;
    EXPECT_NE(controls.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos)
        << controls;
    ClickButton(dialog, IDCANCEL);
    EXPECT_EQ(FinishProgram(&p), 1);
}

TEST_F(DialogRun, FileManagerWindowIsBlockedWhileOpenAndEnabledAfterwards)
{
    SKIP_IF_A_FILE_MANAGER_RUNS();
    FileManagerWindow owner;
    ASSERT_NE(owner.window, nullptr);
    const struct {
        int button;
        int exitCode;
    } cases[] = {{IDCANCEL, 1}, {IDOK, 0}};
    for (const auto& c : cases) {
        RunningProgram p = StartProgram(ProductExe(), L"/b " + Q(src + L"\\a.txt") + L" " +
                                                          Q(dst + L"\\"));
        ASSERT_NE(p.process, nullptr);
        HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner.window);
        EXPECT_FALSE(IsWindowEnabled(owner.window));
        if (c.button == IDCANCEL)
            SaveScreenshot(L"run_dialog_over_file_manager");
        std::wstring destination = dst + L"\\*.*";
        SendMessageW(GetDlgItem(dialog, 1002), WM_SETTEXT, 0, (LPARAM)destination.c_str());
        ClickButton(dialog, c.button);
        EXPECT_EQ(FinishProgram(&p), c.exitCode);
        EXPECT_TRUE(IsWindowEnabled(owner.window));
    }
}

// A full run whose choices all come from the dialog: the command line asks
// for symbolic links into another folder, the user changes the destination,
// the levels and both kinds, and exactly the links chosen are made.
TEST_F(DialogRun, OkRunsTheBatchWithTheChoicesMadeInTheDialog)
{
    SKIP_IF_A_FILE_MANAGER_RUNS();
    FileManagerWindow owner;
    ASSERT_NE(owner.window, nullptr);
    MakeFile(L"folder\\b.txt");
    WriteUtf16File(list, src + L"\\a.txt\r\n" + src + L"\\folder\r\n");

    RunningProgram p = StartProgram(ProductExe(), L"/b /s /l=0 " + Q(L"@" + list) + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, 1001), CountText(2));
    EXPECT_EQ(ControlText(dialog, 1002), dst + L"\\*.*");
    EXPECT_FALSE(IsWindowEnabled(owner.window));

    std::wstring destination = root + L"\\new\\*.lnk";
    SendMessageW(GetDlgItem(dialog, 1002), WM_SETTEXT, 0, (LPARAM)destination.c_str());
    SendMessageW(GetDlgItem(dialog, 1006), WM_SETTEXT, 0, (LPARAM)L"1");
    SendMessageW(GetDlgItem(dialog, 1009), CB_SETCURSEL, 0, 0);
    SendMessageW(GetDlgItem(dialog, 1011), CB_SETCURSEL, 0, 0);
    EXPECT_EQ(ControlText(dialog, 1006), L"1");
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 1007), UDM_GETPOS, 0, 0), 1);
    SaveScreenshot(L"run_dialog_changed_choices");
    ClickButton(dialog, IDOK);
    EXPECT_EQ(FinishProgram(&p), 0);
    EXPECT_TRUE(IsWindowEnabled(owner.window));

    // A hard link named by the new mask (a name without extension keeps
    // none); the folder level became a real folder whose entry is a hard link.
    EXPECT_TRUE(SameFile(root + L"\\new\\a.lnk", src + L"\\a.txt"));
    DWORD attributes = GetFileAttributesW((root + L"\\new\\folder").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(SameFile(root + L"\\new\\folder\\b.txt", src + L"\\folder\\b.txt"));
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
    EXPECT_FALSE(PathExists(root + L"\\new\\a.txt"));
}

// The levels the run uses are the ones the dialog shows: /l=300 opens at
// 255, a levels text that is no count keeps the dialog open, and the count
// typed at last (-1: every level) is the one the batch duplicates.
TEST_F(DialogRun, LevelsTypedInTheDialogAreTheLevelsTheRunUses)
{
    MakeFile(L"folder\\sub\\c.txt");
    RunningProgram p = StartProgram(ProductExe(), L"/s1 /l=300 " + Q(src + L"\\folder") + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, 1006), L"255");
    for (const wchar_t* text : {L"abc", L"-5", L"300"}) {
        SendMessageW(GetDlgItem(dialog, 1006), WM_SETTEXT, 0, (LPARAM)text);
        ClickButton(dialog, IDOK);
        Sleep(500);
        EXPECT_TRUE(IsWindowVisible(dialog)) << "OK ended the dialog with levels " << text;
        if (!IsWindowVisible(dialog))
            break;
    }
    SaveScreenshot(L"run_dialog_levels_refused");
    SendMessageW(GetDlgItem(dialog, 1006), WM_SETTEXT, 0, (LPARAM)L"-1");
    ClickButton(dialog, IDOK);
    EXPECT_EQ(FinishProgram(&p), 0);
    EXPECT_TRUE(IsFolder(dst + L"\\folder\\sub"));
    EXPECT_TRUE(SameFile(dst + L"\\folder\\sub\\c.txt", src + L"\\folder\\sub\\c.txt"));
}

// A destination typed as "X:name" names a link in drive X's own current
// folder (kept in the environment as "=X:"), not in the drive's root nor in
// the program's current folder: "name" is the link's name and the folder
// is that drive's own.
TEST_F(DialogRun, DriveRelativeDestinationTypedLinksIntoThatDrivesOwnFolder)
{
    wchar_t letter = ShowFolderAsFreeDrive(root);
    ASSERT_NE(letter, 0) << "no free drive letter could be made";
    const std::wstring drive = {letter, L':'};
    CreateDirectoryW((root + L"\\dir").c_str(), nullptr);
    // The program inherits the drive's own folder from this process.
    ASSERT_TRUE(SetEnvironmentVariableW((L"=" + drive).c_str(), (drive + L"\\dir").c_str()));
    RunningProgram p = StartProgram(ProductExe(), Q(src + L"\\a.txt") + L" " + Q(dst + L"\\"));
    SetEnvironmentVariableW((L"=" + drive).c_str(), nullptr);
    HWND dialog = p.process != nullptr ? WaitForWindow(p.processId, L"Quorvane", L"#32770") : nullptr;
    int code = -1;
    if (dialog != nullptr) {
        std::wstring typed = drive + L"name";
        SendMessageW(GetDlgItem(dialog, 1002), WM_SETTEXT, 0, (LPARAM)typed.c_str());
        ClickButton(dialog, IDOK);
        code = FinishProgram(&p);
    }
    RemoveFolderDrive(letter);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(SameFile(root + L"\\dir\\name", src + L"\\a.txt"));
    EXPECT_FALSE(PathExists(root + L"\\name"));
    EXPECT_FALSE(PathExists(root + L"\\dir\\a.txt"));
}

} // namespace
