#include <gtest/gtest.h>
#include <string>
#include "base/system_calls.h"
#include "run/elevation.h"
#include "run/run_state.h"
#include "tree_fixture.h"
#include "platform.h"
#include "nested_copy.h"

namespace {

// Under Wine the process token counts as elevated and the symbolic-link
// privilege is unknown: every real run there is one that may not start an
// elevated copy and cannot enable the privilege. On Windows the same holds
// for an unelevated user; an elevated one holds the privilege and makes its
// symbolic links (the reparse-point tier covers those runs).
class ElevationEndToEnd : public TreeFixture {
protected:
    ElevationEndToEnd() : TreeFixture(L"elevation_") {}
    bool Linked(const std::wstring& relative, const std::wstring& target)
    {
        return SameFile(dst + L"\\" + relative, target);
    }
    // Items: a.txt, folder F (three entries, all already in place at the
    // destination), sub\b.txt, c.txt.
    void MakeResumeTree()
    {
        a = MakeFile(L"a.txt");
        MakeFile(L"F\\f1.txt");
        MakeFile(L"F\\f2.txt");
        MakeFile(L"F\\f3.txt");
        b = MakeFile(L"sub\\b.txt");
        c = MakeFile(L"c.txt");
        WriteUtf16File(list, a + L"\r\n" + src + L"\\F\r\n" + b + L"\r\n" + c + L"\r\n");
        for (const wchar_t* n : {L"F\\f1.txt", L"F\\f2.txt", L"F\\f3.txt"})
            Occupy(n);
    }
    // The internal options as the relaunch writes them: hard links and
    // junctions, one folder level, the base folder on.
    std::wstring ResumeLine(int start, int done, bool quiet)
    {
        return L"/~1=" + std::to_wstring(start) + L" /~2=" + std::to_wstring(done) + L" /~h=0" +
               ListBindingOptions(list) + HeldFolderOption(dst) + L" /l=1 /r=" +
               Q(src + L"\\") + L" /sf- /sd- /q" + (quiet ? L"+" : L"-") + L" /n+ " + Q(L"@" + list) + L" " +
               Q(dst + L"\\*.*");
    }
    std::wstring a, b, c;
};

TEST_F(ElevationEndToEnd, QuietRunNeedingSymbolicLinksEndsWith1AndMakesNoLink)
{
    if (TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << "needs a token without the symbolic-link privilege: this one holds it";
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"b.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n");
    // Files as symbolic links only where necessary still need the privilege
    // check: one kind is not hard link or junction.
    for (const wchar_t* kinds : {L"/s", L"/sf? /sd-", L"/sf- /sdr"}) {
        EXPECT_EQ(RunProgram(ProductExe(), L"/q " + std::wstring(kinds) + L" " + Q(L"@" + list) + L" " + Q(dst)), 1)
            << kinds;
        EXPECT_FALSE(PathExists(dst + L"\\a.txt")) << kinds;
        EXPECT_FALSE(PathExists(dst + L"\\b.txt")) << kinds;
    }
    // Hard links and junctions need no check.
    EXPECT_EQ(RunProgram(ProductExe(), L"/q /s- " + Q(L"@" + list) + L" " + Q(dst)), 0);
    EXPECT_TRUE(Linked(L"a.txt", a));
    EXPECT_TRUE(Linked(L"b.txt", b));
}

// A run that may not start an elevated copy goes on to the batch: a link
// that can fall back to a hard link is made, a symbolic link is reported
// with the privilege error.
TEST_F(ElevationEndToEnd, RunWithoutElevationRightGoesOnToTheBatch)
{
    if (TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << "needs a token without the symbolic-link privilege: this one holds it";
    std::wstring a = MakeFile(L"a.txt");
    EXPECT_EQ(RunProgram(ProductExe(), L"/~1=0" + HeldFolderOption(dst) + L" /sf? /sd- " + Q(a) + L" " + Q(dst + L"\\")), 0);
    EXPECT_TRUE(Linked(L"a.txt", a));

    RunningProgram p = StartProgram(ProductExe(), L"/~1=0" + HeldFolderOption(dst) + L" /s " + Q(a) + L" " + Q(dst + L"\\new\\"));
    ASSERT_NE(p.process, nullptr);
    HWND box = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(box, nullptr);
    wchar_t description[512] = {0};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_PRIVILEGE_NOT_HELD, 0,
                   description, 512, nullptr);
    std::wstring text = MessageBoxText(box);
    EXPECT_NE(text.find(dst + L"\\new\\a.txt"), std::wstring::npos) << text;
    EXPECT_NE(text.find(description), std::wstring::npos) << text;
    SaveScreenshot(L"elevation_privilege_not_held");
    ClickButton(box, IDIGNORE);
    EXPECT_EQ(FinishProgram(&p), 90);
    EXPECT_FALSE(PathExists(dst + L"\\new\\a.txt"));
}

// The owner handed to the copy may be gone by the time a link fails (the
// file manager was closed): the box is still shown, without an owner, and
// its answer counts.
TEST_F(ElevationEndToEnd, CopyWhoseOwnerIsGoneStillShowsTheBox)
{
    std::wstring a = MakeFile(L"a.txt");
    Occupy(L"a.txt");
    HWND window = CreateWindowExW(0, L"STATIC", L"closed owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    int handle = (int)(INT_PTR)window;
    DestroyWindow(window);
    ASSERT_FALSE(IsWindow(window));

    RunningProgram p =
        StartProgram(ProductExe(), L"/~1=0 /~h=" + std::to_wstring(handle) + HeldFolderOption(dst) + L" /s- " + Q(a) + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND box = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(box, nullptr) << "no box: the run ended with " << FinishProgram(&p, 1000);
    EXPECT_NE(MessageBoxText(box).find(dst + L"\\a.txt"), std::wstring::npos);
    ClickButton(box, IDIGNORE);
    EXPECT_EQ(FinishProgram(&p), 90);
}

// The copy starts at F with four of its links handled before: the folder F
// itself and its three entries.
TEST_F(ElevationEndToEnd, ResumedCopyPassesOverHandledLinksAndHandlesTheRest)
{
    MakeResumeTree();

    // Not quiet, yet no dialog and no error box: the process ends by itself.
    RunningProgram p = StartProgram(ProductExe(), ResumeLine(1, 4, false));
    ASSERT_NE(p.process, nullptr);
    EXPECT_EQ(FinishProgram(&p, 20000), 0);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));  // before the start index
    EXPECT_TRUE(Linked(L"sub\\b.txt", b));        // the base folder's partial path
    EXPECT_TRUE(Linked(L"c.txt", c));
}

TEST_F(ElevationEndToEnd, ResumedQuietCopyAbortsAtTheFirstFailureBeyondTheDoneCount)
{
    MakeResumeTree();

    // Only the folder and two entries handled before: the third failure of
    // F stops the run.
    EXPECT_EQ(RunProgram(ProductExe(), ResumeLine(1, 3, true)), 1);
    EXPECT_FALSE(PathExists(dst + L"\\sub\\b.txt"));
    EXPECT_FALSE(PathExists(dst + L"\\c.txt"));

    // All handled, but the next item's link is in the way: the done count
    // no longer holds there.
    Occupy(L"sub\\b.txt");
    EXPECT_EQ(RunProgram(ProductExe(), ResumeLine(1, 4, true)), 1);
    EXPECT_FALSE(PathExists(dst + L"\\c.txt"));
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
}

// The real start of the copy: the parameter text goes through the system's
// shell "runas" start and the copy's own command-line reading, and the
// copy's exit code comes back.
TEST_F(ElevationEndToEnd, StartedCopyContinuesTheRunAndItsExitCodeComesBack)
{
    // From an unelevated process the start waits for a person at the
    // system's elevation prompt.
    if (!ProcessIsElevated())
        GTEST_SKIP() << "needs an elevated process: from an unelevated one \"runas\" shows the elevation prompt";
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"sub\\b.txt"), c = MakeFile(L"c.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n" + c + L"\r\n");

    ResetRunState();
    gCanElevate = true;
    // The list as this process read it: the copy links it only so.
    std::string bytes = ReadAnsiFile(list);
    ASSERT_TRUE(AcceptListBytes((const BYTE*)bytes.data(), (DWORD)bytes.size()));
    gSys.GetModuleFileNameW = ProgramModuleFileName;
    gStartIndex = 1;
    gQuiet = true;
    gUseBaseFolder = true;
    WideString::Assign(&gBaseFolder, (src + L"\\").c_str(), WholeText);
    WideString::Assign(&gSource, (L"@" + list).c_str(), WholeText);
    WideString::Assign(&gDestination, dst.c_str(), WholeText);
    WideString::Assign(&gNameMask, L"*", WholeText);
    WideString::Assign(&gExtMask, L"*", WholeText);

    EXPECT_EQ(RelaunchElevated(), 0u);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
    EXPECT_TRUE(Linked(L"sub\\b.txt", b));
    EXPECT_TRUE(Linked(L"c.txt", c));

    // Run again: b's link is in the way now, the quiet copy aborts with 1.
    EXPECT_EQ(RelaunchElevated(), 1u);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
    InitSystemCalls();
    ResetRunState();
}

} // namespace
