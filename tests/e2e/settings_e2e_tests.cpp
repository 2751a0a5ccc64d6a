#include <gtest/gtest.h>
#include <string>
#include "test_support.h"

namespace {

std::wstring WarningText(const std::wstring& path)
{
    return L"Error loading language file. Please check if file exists.\n\n" + path +
           L"\n\nFile must have block [Quorvane] with translated strings.";
}

// A copy of the program next to its own settings file.
std::wstring ProgramWithSettings(const std::wstring& folderName, const std::string& settings)
{
    std::wstring dir = MakeTempDir(folderName);
    std::wstring exe = dir + L"\\Quorvane.exe";
    EXPECT_TRUE(CopyFileW(ProductExe().c_str(), exe.c_str(), FALSE));
    WriteAnsiFile(dir + L"\\Quorvane.ini", "[Quorvane]\r\n" + settings);
    return exe;
}

std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

void WaitUntilClosed(HWND window)
{
    for (int i = 0; i < 200 && IsWindow(window); ++i)
        Sleep(50);
}

// The warning comes before the command line is read, so a quiet run shows
// it too; once it is closed the run goes on as the command line says.
TEST(LanguageFileWarningEndToEnd, MissingFileIsReportedEvenInQuietRunsAndTheRunGoesOn)
{
    std::wstring exe = ProgramWithSettings(L"e2e-missing-language", "Language=Missing\r\n");
    std::wstring expected = WarningText(FolderOf(exe) + L"\\Language\\Missing.lng");
    struct Case { const wchar_t* arguments; int exitCode; const wchar_t* screenshot; };
    const Case cases[] = {
        {L"/q", 101, L"language_warning_quiet"},
        {L"/q /? a b", 100, nullptr},
    };
    for (const Case& c : cases) {
        RunningProgram p = StartProgram(exe, c.arguments);
        ASSERT_NE(p.process, nullptr);
        HWND box = WaitForWindow(p.processId, L"Quorvane", L"#32770");
        ASSERT_NE(box, nullptr) << c.arguments;
        EXPECT_EQ(MessageBoxText(box), expected) << c.arguments;
        EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
        if (c.screenshot != nullptr)
            SaveScreenshot(c.screenshot);
        ClickButton(box, IDOK);
        EXPECT_EQ(FinishProgram(&p), c.exitCode) << c.arguments;
    }
}

TEST(LanguageFileWarningEndToEnd, WarningComesBeforeTheUsageMessage)
{
    std::wstring exe = ProgramWithSettings(L"e2e-warning-then-usage", "Language=Missing\r\n");
    RunningProgram p = StartProgram(exe, L"");
    ASSERT_NE(p.process, nullptr);
    HWND warning = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(MessageBoxText(warning).find(L"Error loading language file."), 0u);
    ClickButton(warning, IDOK);
    WaitUntilClosed(warning);
    HWND usage = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(MessageBoxText(usage).find(L"Syntax:"), 0u);
    ClickButton(usage, IDOK);
    EXPECT_EQ(FinishProgram(&p), 101);
}

TEST(LanguageFileWarningEndToEnd, PresentFileAndNoLanguageShowNoBox)
{
    std::wstring exe = ProgramWithSettings(L"e2e-present-language", "Language=Deutsch\r\nFontSize=9\r\nFontName=Tahoma\r\n");
    std::wstring dir = FolderOf(exe);
    CreateDirectoryW((dir + L"\\Language").c_str(), nullptr);
    WriteUtf16File(dir + L"\\Language\\Deutsch.lng", L"[Quorvane]\r\n3=&OK\r\n");
    // A box would keep the run open until the time-out (-1).
    EXPECT_EQ(RunProgram(exe, L"/q", 20000), 101);
    WriteAnsiFile(dir + L"\\Quorvane.ini", "[Quorvane]\r\nLanguage=\r\n");
    EXPECT_EQ(RunProgram(exe, L"/q /? a b", 20000), 100);
}

} // namespace

namespace {

// The dialog of a run of exe (one item, a destination), its rectangle
// read, then cancelled; an empty rectangle when no dialog opened.
RECT DialogRectOfRun(const std::wstring& exe, const wchar_t* screenshot = nullptr)
{
    RECT r = {0, 0, 0, 0};
    std::wstring dir = exe.substr(0, exe.find_last_of(L'\\'));
    WriteAnsiFile(dir + L"\\item.txt", "x");
    RunningProgram p = StartProgram(exe, L"\"" + dir + L"\\item.txt\" \"" + dir + L"\\dst\\\"");
    if (p.process == nullptr)
        return r;
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770", 8000);
    if (dialog != nullptr) {
        GetWindowRect(dialog, &r);
        if (screenshot != nullptr)
            SaveScreenshot(screenshot);
        ClickButton(dialog, IDCANCEL);
    }
    FinishProgram(&p, 10000);
    return r;
}

// A language-file text 8 with the "#" flag near the 1024-character limit
// made the formatter write far past the label's buffer, and the run ended
// with 1 before the dialog showed. It is now refused: the dialog opens with
// the built-in text.
TEST(LanguageFileEndToEnd, HostileCountTextLeavesTheDialogWhole)
{
    std::wstring exe = ProgramWithSettings(L"e2e-hostile-language", "Language=Hostile\r\n");
    std::wstring dir = FolderOf(exe);
    CreateDirectoryW((dir + L"\\Language").c_str(), nullptr);
    WriteUtf16File(dir + L"\\Language\\Hostile.lng",
                   L"[Quorvane]\r\n8=" + std::wstring(1022, L'x') + L"%#d" + std::wstring(1500, L'y') +
                       L"\r\n3=Fine\r\n");
    WriteAnsiFile(dir + L"\\item.txt", "x");
    RunningProgram p = StartProgram(exe, L"\"" + dir + L"\\item.txt\" \"" + dir + L"\\dst\\\"");
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770", 8000);
    EXPECT_NE(dialog, nullptr) << "no dialog";
    if (dialog != nullptr) {
        EXPECT_EQ(ControlText(dialog, 1001), CountText(1));
        EXPECT_EQ(ControlText(dialog, IDOK), L"Fine");
        SaveScreenshot(L"dialog_hostile_count_text_refused");
        ClickButton(dialog, IDCANCEL);
    }
    EXPECT_EQ(FinishProgram(&p), 1);
}

// A size outside the usable range leaves the dialog as the template makes
// it; the largest accepted size fits the work area. 32767 used to stop
// the dialog from opening at all (exit 1 with no message).
TEST(FontSizeEndToEnd, UnusableSizesLeaveTheTemplateSizeAndTheLargestFitsTheScreen)
{
    std::wstring plain = ProgramWithSettings(L"e2e-font-plain", "");
    RECT normal = DialogRectOfRun(plain);
    ASSERT_GT(normal.right - normal.left, 0) << "no dialog without settings";
    for (const char* size : {"32767", "5", "17", "72", "-8"}) {
        std::wstring exe = ProgramWithSettings(L"e2e-font-unusable", std::string("FontSize=") + size + "\r\n");
        RECT r = DialogRectOfRun(exe, lstrcmpA(size, "32767") == 0 ? L"dialog_font_size_32767_ignored" : nullptr);
        EXPECT_EQ(r.right - r.left, normal.right - normal.left) << size;
        EXPECT_EQ(r.bottom - r.top, normal.bottom - normal.top) << size;
    }
    // On any screen the largest size gives a dialog larger than the
    // template's that fits the work area: at 16 points where the screen has
    // room (1280 x 1024 here), at a smaller size on a 1024 x 768 one.
    std::wstring largest = ProgramWithSettings(L"e2e-font-largest", "FontSize=16\r\nFontName=Tahoma\r\n");
    RECT r = DialogRectOfRun(largest, L"dialog_font_size_16_largest");
    RECT work = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_GT(r.right - r.left, normal.right - normal.left);
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
}

} // namespace
