#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "links/error_prompt.h"
#include "base/wide_string.h"
#include "config/ui_strings.h"
#include "run/run_state.h"
#include "link_test_helpers.h"
#include "test_support.h"

extern WideString gUiStrings[];

namespace {

std::wstring SystemText(DWORD error)
{
    wchar_t text[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             1024, nullptr);
    return std::wstring(text, n);
}

class ErrorPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState();
        LoadUiStrings(L"");
        UseLinkFakes();
    }
    void TearDown() override { LoadUiStrings(L""); }

    // Shows the prompt for error with the scripted answer; returns the outcome.
    ItemOutcome Ask(JobState* job, int answer, const wchar_t* link = L"C:\\l", const wchar_t* target = L"C:\\t")
    {
        gBoxAnswers = {answer};
        return PromptLinkError(job, link, target);
    }
};

TEST_F(ErrorPromptTest, EarlyAnswersShowNoBox)
{
    struct Case { DWORD error; PromptMode mode; int handled; int threshold; ItemOutcome outcome; };
    const Case cases[] = {
        {0, PromptAsk, 0, 0, OutcomeDone},
        {0, PromptAbortAll, 2, 0, OutcomeDone},
        {0, PromptIgnoreAll, 0, 5, OutcomeDone},
        {5, PromptIgnoreAll, 0, 0, OutcomeSkip},
        // Below the threshold a taken name comes before the quiet run; any
        // other failure there is answered as if there were none.
        {183, PromptAbortAll, 1, 3, OutcomeSkip},
        {80, PromptAsk, 0, 1, OutcomeSkip},
        {5, PromptAbortAll, 1, 3, OutcomeAbort},
        {5, PromptAbortAll, 2, 0, OutcomeAbort},
        {183, PromptAbortAll, 3, 3, OutcomeAbort},
    };
    for (const Case& c : cases) {
        JobState job = {c.handled, c.threshold, c.error, c.mode};
        EXPECT_EQ(PromptLinkError(&job, L"C:\\l", L"C:\\t"), c.outcome) << c.error << " " << c.mode;
        EXPECT_EQ(job.promptMode, c.mode);
        EXPECT_EQ(job.handledCount, c.handled);
    }
    EXPECT_TRUE(gShownBoxes.empty());
}

// A resumed copy passes silently only over what shows it was handled: a
// link whose name is taken was made, or reported, by the first process.
// Another failure below the threshold is asked about again.
TEST_F(ErrorPromptTest, BelowTheThresholdOtherFailuresAreAskedAgain)
{
    for (DWORD error : {(DWORD)ERROR_ACCESS_DENIED, (DWORD)ERROR_NOT_SAME_DEVICE, (DWORD)ERROR_PATH_NOT_FOUND}) {
        gShownBoxes.clear();
        JobState job = {0, 2, error, PromptAsk};
        EXPECT_EQ(Ask(&job, IDIGNORE), OutcomeSkip) << error;
        EXPECT_EQ(gShownBoxes.size(), 1u) << error;
    }
}

TEST_F(ErrorPromptTest, AnswersMapToOutcomes)
{
    struct Case { int answer; ItemOutcome outcome; PromptMode mode; };
    const Case cases[] = {
        {IgnoreAllButtonId, OutcomeSkip, PromptIgnoreAll},
        {IDIGNORE, OutcomeSkip, PromptAsk},
        {IDRETRY, OutcomeRetry, PromptAsk},
        {IDABORT, OutcomeAbort, PromptAsk},
        {0, OutcomeAbort, PromptAsk},
        {IDOK, OutcomeAbort, PromptAsk},
    };
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    gOwnerWindow = owner;
    for (const Case& c : cases) {
        gShownBoxes.clear();
        JobState job = {3, 1, ERROR_ACCESS_DENIED, PromptAsk};
        EXPECT_EQ(Ask(&job, c.answer), c.outcome) << c.answer;
        EXPECT_EQ(job.promptMode, c.mode) << c.answer;
        EXPECT_EQ(job.handledCount, 3);
        ASSERT_EQ(gShownBoxes.size(), 1u);
        EXPECT_EQ(gShownBoxes[0].caption, L"Quorvane");
        EXPECT_EQ(gShownBoxes[0].style, (UINT)(MB_ABORTRETRYIGNORE | MB_ICONWARNING));
        EXPECT_EQ(gShownBoxes[0].owner, owner);
    }
    DestroyWindow(owner);
}

// The owner passed to the copy may be closed while it runs (the file
// manager ended): the system would refuse a box with it and its 0 would
// read as Abort. The box is shown without an owner and its answer counts.
TEST_F(ErrorPromptTest, AClosedOwnerIsDroppedAndTheBoxStillShown)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    gOwnerWindow = owner;
    JobState job = {0, 0, ERROR_ACCESS_DENIED, PromptAsk};
    EXPECT_EQ(Ask(&job, IDIGNORE), OutcomeSkip);
    DestroyWindow(owner);
    EXPECT_EQ(Ask(&job, IDRETRY), OutcomeRetry);
    ASSERT_EQ(gShownBoxes.size(), 2u);
    EXPECT_EQ(gShownBoxes[0].owner, owner);
    EXPECT_EQ(gShownBoxes[1].owner, (HWND) nullptr);
}

TEST_F(ErrorPromptTest, IgnoreAllAnswersLaterFailuresWithoutABox)
{
    JobState job = {0, 0, ERROR_FILE_NOT_FOUND, PromptAsk};
    EXPECT_EQ(Ask(&job, IgnoreAllButtonId), OutcomeSkip);
    EXPECT_EQ(Ask(&job, IDABORT), OutcomeSkip);
    EXPECT_EQ(gShownBoxes.size(), 1u);
}

TEST_F(ErrorPromptTest, MessageHoldsBothPathsAndTheSystemsDescription)
{
    JobState job = {0, 0, ERROR_ACCESS_DENIED, PromptAsk};
    Ask(&job, IDIGNORE, L"D:\\dst\\a.txt", L"C:\\src\\a.txt");
    ASSERT_EQ(gShownBoxes.size(), 1u);
    std::wstring expected = L"Error creating link:\nD:\\dst\\a.txt\n\nLink target:\nC:\\src\\a.txt\n\nError description:\n";
    EXPECT_FALSE(SystemText(ERROR_ACCESS_DENIED).empty());
    EXPECT_EQ(gShownBoxes[0].text, expected + SystemText(ERROR_ACCESS_DENIED));

    // A code without a system text leaves the UI text alone.
    gShownBoxes.clear();
    job.lastError = 0x7777;
    Ask(&job, IDIGNORE, L"D:\\dst\\a.txt", L"C:\\src\\a.txt");
    EXPECT_EQ(gShownBoxes[0].text, expected);
}

TEST_F(ErrorPromptTest, UiTextDirectivesNeverReadBeyondThePaths)
{
    struct Case { const wchar_t* text; const wchar_t* shown; };
    const Case cases[] = {
        {L"No placeholder\n", L"No placeholder\n"},
        {L"Only %s here\n", L"Only LINK here\n"},
        {L"100%% %s then %s", L"100% LINK then TARGET"},
        {L"%s|%.3s|", L"LINK|TAR|"},
        // Texts with more directives than one path per half are shown as written.
        {L"%s|%s|%s|%d", L"%s|%s|%s|%d"},
        {L"%d %s|%s", L"%d %s|%s"},
        {L"%s %x %s", L"%s %x %s"},
        {L"%s %ls", L"%s %ls"},
        {L"%s ends %", L"%s ends %"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        WideString::Assign(&gUiStrings[UiLinkError], c.text, WholeText);
        gShownBoxes.clear();
        JobState job = {0, 0, 0x7777, PromptAsk};
        Ask(&job, IDIGNORE, L"LINK", L"TARGET");
        ASSERT_EQ(gShownBoxes.size(), 1u);
        EXPECT_EQ(gShownBoxes[0].text, c.shown) << c.text;
    }
}

TEST_F(ErrorPromptTest, LongTextsAreCutWithinTheBuffer)
{
    std::wstring link(1500, L'a');
    std::wstring target(1500, L'b');
    JobState job = {0, 0, ERROR_FILENAME_EXCED_RANGE, PromptAsk};

    // Each formatted half is cut at the formatter's 1023 characters.
    WideString::Assign(&gUiStrings[UiLinkError], L"%s\n%s", WholeText);
    Ask(&job, IDIGNORE, link.c_str(), target.c_str());
    std::wstring expected = std::wstring(1023, L'a') + L"\n" + std::wstring(1022, L'b');
    EXPECT_EQ(gShownBoxes.back().text, expected + SystemText(ERROR_FILENAME_EXCED_RANGE));

    // A UI text of the language-file maximum is cut to the format buffer,
    // then to the formatter's limit.
    std::wstring huge(3071, L'x');
    WideString::Assign(&gUiStrings[UiLinkError], huge.c_str(), WholeText);
    Ask(&job, IDIGNORE, link.c_str(), target.c_str());
    EXPECT_EQ(gShownBoxes.back().text, std::wstring(1023, L'x') + SystemText(ERROR_FILENAME_EXCED_RANGE));

    // A long text the formatter could misread is copied within the same
    // limit.
    huge = L"%s" + std::wstring(2000, L'%');
    WideString::Assign(&gUiStrings[UiLinkError], huge.c_str(), WholeText);
    Ask(&job, IDIGNORE, L"L", L"T");
    EXPECT_EQ(gShownBoxes.back().text, L"%s" + std::wstring(1023, L'%') + SystemText(ERROR_FILENAME_EXCED_RANGE));
}

// A window of the dialog class with three 75 x 23 buttons, and a hidden one
// further left as Wine's box keeps its unused standard buttons, stands in
// for the box. The hook subclasses it as it is created; the button is added
// once the box's own WM_INITDIALOG has run, where the box lays itself out.
TEST_F(ErrorPromptTest, HookAddsOneIgnoreAllButtonBelowTheRowAfterTheBoxsLayout)
{
    HWND box = CreateWindowExW(0, L"#32770", L"Quorvane", WS_POPUP | WS_CAPTION, 100, 100, 300, 150, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    for (int i = 0; i < 3; ++i) {
        HWND b = CreateWindowExW(0, L"Button", L"x", WS_CHILD | WS_VISIBLE, 30 + 85 * i, 60, 75, 23, box,
                                 (HMENU)(INT_PTR)(IDABORT + i), nullptr, nullptr);
        SendMessageW(b, WM_SETFONT, (WPARAM)font, FALSE);
    }
    CreateWindowExW(0, L"Button", L"hidden", WS_CHILD, 2, 60, 20, 10, box, (HMENU)(INT_PTR)IDOK, nullptr, nullptr);
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    RECT before, clientBefore;
    GetWindowRect(box, &before);
    GetClientRect(box, &clientBefore);

    gOrigBoxProc = nullptr;
    WNDPROC dialogProc = (WNDPROC)GetWindowLongPtrW(box, GWLP_WNDPROC);
    ErrorBoxHook(HCBT_CREATEWND, (WPARAM)other, 0); // not a box: left alone
    EXPECT_EQ(gOrigBoxProc, nullptr);
    ErrorBoxHook(HCBT_CREATEWND, (WPARAM)box, 0);
    EXPECT_EQ(gOrigBoxProc, dialogProc);
    EXPECT_EQ((WNDPROC)GetWindowLongPtrW(box, GWLP_WNDPROC), ErrorBoxSubclassProc);
    ErrorBoxHook(HCBT_ACTIVATE, (WPARAM)box, 0);
    ErrorBoxHook(HCBT_CREATEWND, (WPARAM)box, 0); // a second box window adds nothing
    EXPECT_EQ(GetDlgItem(box, IgnoreAllButtonId), nullptr) << "added before the box's layout";
    SendMessageW(box, WM_INITDIALOG, 0, 0);

    int added = 0;
    for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        added += GetDlgCtrlID(c) == IgnoreAllButtonId;
    EXPECT_EQ(added, 1);
    HWND button = GetDlgItem(box, IgnoreAllButtonId);
    ASSERT_NE(button, nullptr);
    RECT r;
    GetWindowRect(button, &r);
    MapWindowPoints(HWND_DESKTOP, box, (POINT*)&r, 2);
    EXPECT_EQ(r.right - r.left, 112);
    EXPECT_EQ(r.bottom - r.top, 23);
    EXPECT_EQ(r.left, 30) << "left-aligned with the leftmost button shown";
    EXPECT_EQ(r.top, clientBefore.bottom);
    EXPECT_EQ(WindowText(button), L"Ignore &all");
    EXPECT_EQ((HFONT)SendMessageW(button, WM_GETFONT, 0, 0), font);
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & 0xFFFF0000, 0x50010000);

    RECT after;
    GetWindowRect(box, &after);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 31);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    DestroyWindow(other);
    DestroyWindow(box);
}

// The monitor and the screen's resolution as the seam gives them.
const HMONITOR BoxMonitor = (HMONITOR)0xB0C5;
RECT gBoxWorkArea;
int gScreenDpi;
HMONITOR WINAPI MonitorOfTheBox(HWND, DWORD)
{
    return BoxMonitor;
}
BOOL WINAPI BoxMonitorInfo(HMONITOR monitor, LPMONITORINFO info)
{
    if (monitor != BoxMonitor)
        return FALSE;
    info->rcMonitor = RECT{0, 0, 1280, 800};
    info->rcWork = gBoxWorkArea;
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}
int WINAPI ScreenDpi(HDC dc, int index)
{
    return index == LOGPIXELSY ? gScreenDpi : GetDeviceCaps(dc, index);
}

// The box grows after it has placed itself: the grown box stays inside its
// monitor's work area, moving up where the new strip would reach below it
// (under the taskbar), never above its top edge; the gap below the new
// button grows with the screen's DPI as the box's own spacing does.
TEST_F(ErrorPromptTest, GrownBoxStaysInsideTheWorkAreaWithTheGapScaledForTheScreen)
{
    const struct {
        const char* name;
        int dpi;
        int top, height;
        RECT work;
        int grownTop, grownHeight;
    } cases[] = {
        {"room below", 96, 100, 150, {0, 0, 1280, 760}, 100, 181},
        {"room below at 150 %", 144, 100, 150, {0, 0, 1280, 760}, 100, 185},
        {"near the taskbar", 96, 600, 150, {0, 0, 1280, 760}, 579, 181},
        {"near the taskbar at 200 %", 192, 600, 150, {0, 0, 1280, 760}, 571, 189},
        {"taller than the work area", 96, 100, 700, {0, 40, 1280, 700}, 40, 731},
    };
    gSys.MonitorFromWindow = MonitorOfTheBox;
    gSys.GetMonitorInfoW = BoxMonitorInfo;
    gSys.GetDeviceCaps = ScreenDpi;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gScreenDpi = c.dpi;
        gBoxWorkArea = c.work;
        HWND box = CreateWindowExW(0, L"#32770", L"Quorvane", WS_POPUP | WS_CAPTION, 100, c.top, 300, c.height,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < 3; ++i)
            CreateWindowExW(0, L"Button", L"x", WS_CHILD | WS_VISIBLE, 30 + 85 * i, 60, 75, 23, box,
                            (HMENU)(INT_PTR)(IDABORT + i), nullptr, nullptr);
        gOrigBoxProc = nullptr;
        ErrorBoxHook(HCBT_CREATEWND, (WPARAM)box, 0);
        SendMessageW(box, WM_INITDIALOG, 0, 0);
        RECT r;
        GetWindowRect(box, &r);
        EXPECT_EQ(r.top, c.grownTop);
        EXPECT_EQ(r.bottom - r.top, c.grownHeight);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.right - r.left, 300);
        DestroyWindow(box);
    }
}

// A real box, read and pressed from a second thread while the prompt
// waits: its text, and where every button it shows stands.
struct BoxObservation {
    bool found;
    std::wstring text;
    std::wstring buttonText;
    std::wstring buttonClass;
    int addedButtons;
    RECT client;
    RECT added;                  // box client coordinates
    std::vector<RECT> standard;  // the standard buttons shown, likewise
};

DWORD WINAPI ObserveBox(void* param)
{
    BoxObservation* seen = (BoxObservation*)param;
    HWND box = WaitForWindow(GetCurrentProcessId(), L"Quorvane", L"#32770", 15000);
    if (box == nullptr)
        return 0;
    seen->found = true;
    seen->text = MessageBoxText(box);
    GetClientRect(box, &seen->client);
    HWND button = GetDlgItem(box, IgnoreAllButtonId);
    for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64];
        GetClassNameW(c, cls, 64);
        if (GetDlgCtrlID(c) == IgnoreAllButtonId) {
            ++seen->addedButtons;
            seen->buttonText = WindowText(c);
            seen->buttonClass = cls;
        }
        if (lstrcmpiW(cls, L"Button") != 0 || !IsWindowVisible(c))
            continue;
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(HWND_DESKTOP, box, (POINT*)&r, 2);
        if (c == button)
            seen->added = r;
        else
            seen->standard.push_back(r);
    }
    SaveScreenshot(L"link_error_box");
    ClickButton(box, button != nullptr ? IgnoreAllButtonId : IDABORT);
    return 0;
}

TEST_F(ErrorPromptTest, RealBoxShowsTheErrorAndIgnoreAllClosesIt)
{
    InitSystemCalls();
    BoxObservation seen = {};
    HANDLE observer = CreateThread(nullptr, 0, ObserveBox, &seen, 0, nullptr);
    JobState job = {0, 0, ERROR_ACCESS_DENIED, PromptAsk};
    ItemOutcome outcome = PromptLinkError(&job, L"Z:\\dst\\link.txt", L"Z:\\src\\target.txt");
    WaitForSingleObject(observer, 30000);
    CloseHandle(observer);

    ASSERT_TRUE(seen.found);
    EXPECT_NE(seen.text.find(L"Z:\\dst\\link.txt"), std::wstring::npos) << seen.text;
    EXPECT_NE(seen.text.find(L"Z:\\src\\target.txt"), std::wstring::npos);
    std::wstring description = SystemText(ERROR_ACCESS_DENIED);
    while (!description.empty() && (description.back() == L'\n' || description.back() == L'\r'))
        description.pop_back();
    EXPECT_NE(seen.text.find(description), std::wstring::npos);
    EXPECT_EQ(seen.buttonText, L"Ignore &all");
    EXPECT_EQ(seen.buttonClass, L"Button");
    EXPECT_EQ(seen.addedButtons, 1);

    // Abort, Retry and Ignore shown, and the added button: every one wholly
    // inside the box's client area.
    ASSERT_EQ(seen.standard.size(), 3u);
    std::vector<RECT> all = seen.standard;
    all.push_back(seen.added);
    for (const RECT& r : all) {
        EXPECT_GE(r.left, seen.client.left) << r.left << "," << r.top;
        EXPECT_GE(r.top, seen.client.top) << r.left << "," << r.top;
        EXPECT_LE(r.right, seen.client.right) << r.left << "," << r.top;
        EXPECT_LE(r.bottom, seen.client.bottom) << r.left << "," << r.top;
    }
    // In a strip of its own below the row (the box grew by its height and a
    // gap of 8 pixels at 96 dpi),
    // left-aligned with the row, three halves of a button wide.
    int left = seen.client.right, rowBottom = 0;
    for (const RECT& r : seen.standard) {
        left = r.left < left ? r.left : left;
        rowBottom = r.bottom > rowBottom ? r.bottom : rowBottom;
    }
    const RECT& first = seen.standard.front();
    EXPECT_GE(seen.added.top, rowBottom);
    EXPECT_EQ(seen.added.left, left);
    EXPECT_EQ(seen.added.right - seen.added.left, (first.right - first.left) * 3 / 2);
    EXPECT_EQ(seen.added.bottom - seen.added.top, first.bottom - first.top);
    HDC screen = GetDC(nullptr);
    int gap = MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(seen.client.bottom - seen.added.top, first.bottom - first.top + gap);

    EXPECT_EQ(outcome, OutcomeSkip);
    EXPECT_EQ(job.promptMode, PromptIgnoreAll);
}

} // namespace
