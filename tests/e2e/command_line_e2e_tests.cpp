#include <gtest/gtest.h>
#include "run/command_line.h"
#include "test_support.h"

namespace {

TEST(CommandLineEndToEnd, QuietUsageEndsWithoutWindow)
{
    EXPECT_EQ(RunProgram(ProductExe(), L"/q"), 101);
    EXPECT_EQ(RunProgram(ProductExe(), L"/q /? a b"), 100);
    EXPECT_EQ(RunProgram(ProductExe(), L"/q /?"), 101);
}

std::wstring Widen(const char* text)
{
    std::wstring out;
    while (*text)
        out += (wchar_t)(unsigned char)*text++;
    return out;
}

// The usage box is the real one: its text is read back from the window.
TEST(CommandLineEndToEnd, UsageBoxShowsExactTextAndEndsWith100)
{
    RunningProgram p = StartProgram(ProductExe(), L"/? a b");
    ASSERT_NE(p.process, nullptr);
    HWND box = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), Widen(kUsageText));
    SaveScreenshot(L"usage_box");
    ClickButton(box, IDOK);
    EXPECT_EQ(FinishProgram(&p), 100);
}

TEST(CommandLineEndToEnd, MissingDestinationShowsUsageAndEndsWith101)
{
    RunningProgram p = StartProgram(ProductExe(), L"onlysource");
    ASSERT_NE(p.process, nullptr);
    HWND box = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(box, nullptr);
    ClickButton(box, IDOK);
    EXPECT_EQ(FinishProgram(&p), 101);
}

} // namespace
