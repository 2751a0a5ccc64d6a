#include <gtest/gtest.h>
#include "base/system_calls.h"
#include <string>
#include <vector>
#include "run/command_line.h"
#include "run/copy_drives.h"
#include "test_support.h"

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunState(); }
    int Parse(const wchar_t* line)
    {
        buffer.assign(line, line + lstrlenW(line) + 1);
        return ParseCommandLine(buffer.data(), &args);
    }
    std::vector<wchar_t> buffer;
    CommandArgs args = {};
};

TEST_F(CommandLineTest, StatusTable)
{
    struct Case { const wchar_t* line; int status; };
    const Case cases[] = {
        {L"prog", 101},           {L"prog /q", 101},          {L"prog /? src dst", 100},
        {L"prog /q /? a b", 100}, {L"prog /?", 101},          {L"prog src", 101},
        {L"prog src dst", 0},     {L"prog /x /zz / src dst", 0},
    };
    for (const Case& c : cases) {
        ResetRunState();
        EXPECT_EQ(Parse(c.line), c.status) << c.line;
    }
}

TEST_F(CommandLineTest, PositionalArgumentsAndQuotes)
{
    ASSERT_EQ(Parse(L"\"C:\\Program Files\\Q.exe\" /q \"C:\\My Files\\a.txt\" \"D:\\dst\\\" extra"), 0);
    EXPECT_STREQ(args.programPath, L"C:\\Program Files\\Q.exe");
    EXPECT_STREQ(args.source, L"C:\\My Files\\a.txt");
    EXPECT_STREQ(args.destination, L"D:\\dst\\");
    EXPECT_TRUE(gQuiet);
}

TEST_F(CommandLineTest, OptionAfterSourceIsTheDestination)
{
    ASSERT_EQ(Parse(L"prog.exe src /q dst"), 0);
    EXPECT_STREQ(args.destination, L"/q");
    EXPECT_FALSE(gQuiet);
}

TEST_F(CommandLineTest, CapitalLettersActLikeLowerCase)
{
    ASSERT_EQ(Parse(L"p /Q /N /R=x /L=2 /S? s d"), 0);
    EXPECT_TRUE(gQuiet);
    EXPECT_TRUE(args.nameInDestination);
    EXPECT_TRUE(gUseBaseFolder);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"x");
    EXPECT_EQ(gLevels, 2);
    EXPECT_EQ(gFileKind, KindSymlinkIfNecessary);
    EXPECT_EQ(gFolderKind, KindSymlinkIfNecessary);
}

TEST_F(CommandLineTest, SwitchForms)
{
    struct Case { const wchar_t* line; bool quiet; bool name; };
    const Case cases[] = {
        {L"p /q s d", true, false},   {L"p /q- s d", false, false}, {L"p /q /q- s d", false, false},
        {L"p /n s d", false, true},   {L"p /n+ s d", false, true},  {L"p /n /n- s d", false, false},
        {L"p /qx /nx s d", true, true},
    };
    for (const Case& c : cases) {
        ResetRunState();
        ASSERT_EQ(Parse(c.line), 0);
        EXPECT_EQ(gQuiet, c.quiet) << c.line;
        EXPECT_EQ(args.nameInDestination, c.name) << c.line;
    }
}

TEST_F(CommandLineTest, LevelsForms)
{
    struct Case { const wchar_t* option; int levels; };
    const Case cases[] = {{L"/l=2", 2}, {L"/l=-1", -1}, {L"/l=abc", 0}, {L"/l2", 0}, {L"/l", 0}, {L"/lx12", 12}};
    for (const Case& c : cases) {
        ResetRunState();
        gLevels = 77;
        std::wstring line = std::wstring(L"p ") + c.option + L" s d";
        ASSERT_EQ(Parse(line.c_str()), 0);
        EXPECT_EQ(gLevels, c.levels) << c.option;
    }
}

TEST_F(CommandLineTest, BaseFolderForms)
{
    struct Case { const wchar_t* options; bool on; const wchar_t* folder; };
    const Case cases[] = {
        {L"/r=C:\\src\\", true, L"C:\\src\\"},
        {L"/r=", true, L""},
        {L"/r=C:\\a /r=-", false, L"C:\\a"},
        {L"/r=C:\\a /r", false, L"C:\\a"},
        {L"/r=C:\\a /rx", false, L"C:\\a"},
        {L"\"/r=C:\\a b\"", true, L"C:\\a b"},
    };
    for (const Case& c : cases) {
        ResetRunState();
        std::wstring line = std::wstring(L"p ") + c.options + L" s d";
        ASSERT_EQ(Parse(line.c_str()), 0);
        EXPECT_EQ(gUseBaseFolder, c.on) << c.options;
        EXPECT_STREQ(TextOf(&gBaseFolder), c.folder) << c.options;
    }
}

TEST_F(CommandLineTest, LinkKindGrammar)
{
    struct Case { const wchar_t* options; LinkKind file; LinkKind folder; };
    const Case cases[] = {
        {L"/s", KindSymlink, KindSymlink},
        {L"/sf", KindSymlink, KindNative},
        {L"/sd-", KindNative, KindNative},
        {L"/sd?", KindNative, KindSymlinkIfNecessary},
        {L"/sr?", KindRelativeSymlinkIfPossible, KindRelativeSymlinkIfPossible},
        {L"/sr", KindRelativeSymlink, KindRelativeSymlink},
        {L"/srx", KindRelativeSymlink, KindRelativeSymlink},
        {L"/s9", KindSymlink, KindSymlink},
        {L"/sx?", KindSymlink, KindSymlink},
        {L"/SF?", KindSymlinkIfNecessary, KindNative},
        {L"/SDR?", KindNative, KindRelativeSymlinkIfPossible},
        {L"/s1", KindNative, KindNative},
        {L"/s5", KindRelativeSymlinkIfPossible, KindRelativeSymlinkIfPossible},
        {L"/sf4 /sd2", KindRelativeSymlink, KindSymlinkIfNecessary},
        {L"/s- /sd?", KindNative, KindSymlinkIfNecessary},
        {L"/sd? /s-", KindNative, KindNative},
        {L"/sf /sd", KindSymlink, KindSymlink},
    };
    for (const Case& c : cases) {
        ResetRunState();
        std::wstring line = std::wstring(L"p ") + c.options + L" s d";
        ASSERT_EQ(Parse(line.c_str()), 0);
        EXPECT_EQ(gFileKind, c.file) << c.options;
        EXPECT_EQ(gFolderKind, c.folder) << c.options;
    }
}

TEST_F(CommandLineTest, InternalOptionsMarkTheElevatedCopy)
{
    gCanElevate = true;
    ASSERT_EQ(Parse(L"p /~1=3 /~2=7 /~h=1234 s d"), 0);
    EXPECT_TRUE(gElevatedChild);
    EXPECT_FALSE(gCanElevate);
    EXPECT_EQ(gStartIndex, 3);
    EXPECT_EQ(gDoneCount, 7);
    EXPECT_EQ(gOwnerWindow, (HWND)(INT_PTR)1234);
}

// The owner handle is widened from 32 bits with its sign, as the first
// process narrowed it, on both widths.
TEST_F(CommandLineTest, OwnerHandleIsWidenedWithItsSign)
{
    ASSERT_EQ(Parse(L"p /~h=-2 s d"), 0);
    EXPECT_EQ((INT_PTR)gOwnerWindow, (INT_PTR)-2);
    ResetRunState();
    ASSERT_EQ(Parse(L"p /~h=-2147483648 s d"), 0);
    EXPECT_EQ((INT_PTR)gOwnerWindow, (INT_PTR)(int)0x80000000);
}

// The copy trusts no internal option: one that is not exactly what a first
// process writes ends the run with the relaunch's failure code (no usage
// message), whatever else the line holds. Every one still marks the copy.
TEST_F(CommandLineTest, InternalOptionsNotWrittenByAFirstProcessAreRefused)
{
    struct Case { const wchar_t* options; int status; };
    const Case cases[] = {
        {L"/~1=3 /~2=0 /~h=0", 0},
        {L"/~1=0 /~2=2147483647 /~h=-2147483648", 0},
        {L"/~1=-4", 4},                   // a negative start index
        {L"/~2=-1", 4},                   // a negative count
        {L"/~1=03", 4},                   // another spelling of a number
        {L"/~1=+3", 4},
        {L"/~1=3x", 4},
        {L"/~1= 3", 4},
        {L"/~1=", 4},
        {L"/~h=-0", 4},
        {L"/~h=2147483648", 4},           // past 32 bits
        {L"/~2=99999999999", 4},
        {L"/~1x9", 4},                    // no "="
        {L"/~1", 4},
        {L"/~", 4},
        {L"/~H=5", 4},                    // no such option
        {L"/~x=1", 4},
        {L"/~1=1 /~1=2", 4},              // given twice
        {L"/~h=1 /~h=1", 4},
        // The settings that change what the copy makes: 0 or 1, once.
        {L"/~a=1 /~k=0", 0},
        {L"/~a=2", 4},
        {L"/~k=01", 4},
        {L"/~a=-1", 4},
        {L"/~k=1 /~k=1", 4},
        // The list's bytes: a count as %lu writes it, 64 lowercase
        // hexadecimal digits of SHA-256, once each.
        {L"/~b=0 /~s=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 0},
        {L"/~b=4294967295", 0},
        {L"/~b=4294967296", 4},           // past 32 bits
        {L"/~b=03", 4},
        {L"/~b=-3", 4},
        {L"/~b=", 4},
        {L"/~b=1 /~b=1", 4},
        {L"/~s=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", 4},
        {L"/~s=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a", 4},
        {L"/~s=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adf", 4},
        {L"/~s=ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 4},
        {L"/~s=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad "
         L"/~s=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 4},
        {L"/~d=\"C:\\\\host\\share\"", 0},
        {L"/~d=\"S:C:\\dir\" /~d=\"T:S:\\t\"", 0},
        {L"/~d=\"c:C:\\x\"", 4},          // the letter as no first process writes it
        {L"/~d=\"1:C:\\x\"", 4},
        {L"/~d=\"V:relative\"", 4},
        {L"/~d=\"W:\\\\\"", 4},
        {L"/~d=W", 4},
        {L"/~d=\"S:C:\\a\" /~d=\"S:C:\\b\"", 4},
        {L"/~c=\"C:\\work dir\"", 0},
        {L"/~c=\"\\\\server\\share\\dir\"", 0},
        {L"/~c=\"C:\\\"", 0},
        {L"/~c=\"C:\\dir\\\"", 4},        // not the full form
        {L"/~c=\"C:\\a\\..\\b\"", 4},
        {L"/~c=\"C:/a\"", 4},
        {L"/~c=\"dir\"", 4},
        {L"/~c=\"C:\\a\" /~c=\"C:\\b\"", 4},
        {L"/~f=\"D:\\dir\" /~f=\"e:\\\"", 0},
        {L"/~f=\"\\\\server\\share\"", 4}, // a drive's folder lies on a drive
        {L"/~f=\"D:\\x\" /~f=\"d:\\y\"", 4},
        {L"/~f=\"D:dir\"", 4},
        // The folder the copy holds: its length as %d writes it, and 48
        // lowercase hexadecimal digits of its identity where there is one.
        {L"/~i=2", 0},
        {L"/~i=12,0123456789abcdef0123456789abcdef0123456789abcdef", 0},
        {L"/~i=1", 4},                    // shorter than any root
        {L"/~i=02", 4},
        {L"/~i=-2", 4},
        {L"/~i=", 4},
        {L"/~i=2,", 4},
        {L"/~i=2,0123456789abcdef0123456789abcdef0123456789abcde", 4},
        {L"/~i=2,0123456789abcdef0123456789abcdef0123456789abcdef0", 4},
        {L"/~i=2,0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", 4},
        {L"/~i=2;0123456789abcdef0123456789abcdef0123456789abcdef", 4},
        {L"/~i=2 /~i=2", 4},
        {L"/q /~1=-1", 4},
    };
    for (const Case& c : cases) {
        ResetRunState();
        RemoveCopyDrives();
        gCanElevate = true;
        std::wstring line = std::wstring(L"p ") + c.options + L" s d";
        EXPECT_EQ(Parse(line.c_str()), c.status) << c.options;
        EXPECT_TRUE(gElevatedChild) << c.options;
        EXPECT_FALSE(gCanElevate) << c.options;
    }
    RemoveCopyDrives();
}

// The file manager's window class as the test's own, unique one, so that a
// file manager really running on this machine is not the one found.
const char kStandInClass[] = "QuorvaneTestFileManager";
std::string gAskedClass;

HWND WINAPI FindStandIn(HWND parent, HWND after, LPCSTR className, LPCSTR windowName)
{
    gAskedClass = className != nullptr ? className : "";
    return FindWindowExA(parent, after, gAskedClass == "TTOTAL_CMD" ? kStandInClass : className, windowName);
}

// A top-level window of the file manager's class becomes the owner with /b.
TEST_F(CommandLineTest, OwnerWindowForms)
{
    gSys.FindWindowExA = FindStandIn;
    ASSERT_EQ(Parse(L"p /b s d"), 0);
    EXPECT_EQ(gAskedClass, "TTOTAL_CMD");
    EXPECT_EQ(gOwnerWindow, (HWND)nullptr);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kStandInClass;
    RegisterClassA(&wc);
    HWND fm = CreateWindowExA(0, kStandInClass, "fm", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                              nullptr);
    ASSERT_NE(fm, nullptr);

    ResetRunState();
    gAskedClass.clear();
    ASSERT_EQ(Parse(L"p /B s d"), 0);
    EXPECT_EQ(gAskedClass, "TTOTAL_CMD");
    EXPECT_EQ(gOwnerWindow, fm);
    ResetRunState();
    ASSERT_EQ(Parse(L"p /b /b- s d"), 0);
    EXPECT_EQ(gOwnerWindow, (HWND)nullptr);
    DestroyWindow(fm);
    UnregisterClassA(kStandInClass, wc.hInstance);
}

} // namespace
