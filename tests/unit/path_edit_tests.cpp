#include <gtest/gtest.h>
#include "base/system_calls.h"
#include "ui/path_edit.h"
#include <string>
#include <vector>

namespace {

struct SelectionCase {
    const wchar_t* text;
    int start, end;          // selection before the key
    int nextStart, nextEnd;  // selection after F5/F6
};

TEST(PathSelection, CyclesThroughNameExtensionAndWholeText)
{
    const SelectionCase cases[] = {
        // C:\dest\*.* fully selected: *, then *.*, then everything again.
        {L"C:\\dest\\*.*", 0, 11, 8, 9},
        {L"C:\\dest\\*.*", 8, 9, 8, 11},
        {L"C:\\dest\\*.*", 8, 11, 0, 11},
        // A caret or any other selection first selects the whole name.
        {L"C:\\dest\\a.b.txt", 3, 3, 8, 15},
        {L"C:\\dest\\a.b.txt", 0, 11, 8, 15},
        // Only the last dot after the last backslash starts the extension.
        {L"C:\\dest\\a.b.txt", 0, 15, 8, 11},
        {L"C:\\d.ir\\name", 0, 12, 8, 12},
        // Trailing backslash: the name is the caret at the end.
        {L"C:\\src\\", 7, 7, 0, 7},
        {L"C:\\src\\", 0, 7, 7, 7},
        // Leading dot: empty name without extension just after the backslash.
        {L"C:\\dir\\.cfg", 0, 11, 7, 7},
        // No backslash: every press selects the whole text.
        {L"name.txt", 0, 8, 0, 8},
        {L"name.txt", 2, 2, 0, 8},
        // A backslash at position 0 is never examined.
        {L"\\abc", 0, 4, 0, 4},
        {L"", 0, 0, 0, 0},
    };
    for (const SelectionCase& c : cases) {
        int length = (int)std::wstring(c.text).size();
        TextSelection next = NextPathSelection(c.text, length, TextSelection{c.start, c.end});
        EXPECT_EQ(next.start, c.nextStart) << c.text << " from " << c.start << "," << c.end;
        EXPECT_EQ(next.end, c.nextEnd) << c.text << " from " << c.start << "," << c.end;
    }
}

struct PlacementCase {
    RECT owner, work;
    int width, height;
    int x, y;
};

TEST(DialogPlacement, CentresOverOwnerInsideWorkArea)
{
    const RECT work = {0, 0, 1024, 740};
    const PlacementCase cases[] = {
        // Centred over a larger owner.
        {{100, 100, 700, 500}, work, 200, 100, 300, 250},
        // Halving truncates toward zero, also for a negative difference.
        {{100, 100, 301, 201}, work, 200, 100, 100, 100},
        {{500, 300, 599, 399}, work, 200, 100, 450, 300},
        // Pushed back inside the right/bottom edges.
        {{900, 700, 1100, 800}, work, 300, 200, 724, 540},
        // Pushed back inside the left/top edges.
        {{-500, -400, -100, -100}, work, 200, 100, 0, 0},
        // An owner minimised far off-screen: top-left corner of the work area.
        {{-32000, -32000, -31840, -31970}, work, 200, 100, 0, 0},
        // Larger than the work area: the left/top limits win.
        {{0, 0, 1024, 740}, work, 1200, 900, 0, 0},
        // A work area that does not start at 0 (second monitor, taskbar at top).
        {{1300, 40, 1700, 240}, {1024, 30, 2048, 798}, 600, 400, 1200, 30},
        // Centred, it would start at y = 0: above that work area's top edge,
        // though not above the screen's.
        {{1300, 100, 1700, 300}, {1024, 30, 2048, 798}, 600, 400, 1200, 30},
        // A monitor right of another, owner near its left edge: the left
        // edge of the work area, not 0; taskbar at the left, likewise.
        {{900, 100, 1100, 300}, {1024, 0, 2048, 768}, 400, 100, 1024, 150},
        {{0, 0, 200, 300}, {60, 0, 1024, 768}, 400, 100, 60, 100},
    };
    for (const PlacementCase& c : cases) {
        POINT p = PlaceOverOwner(c.owner, c.work, c.width, c.height);
        EXPECT_EQ(p.x, c.x) << c.owner.left << "," << c.owner.top;
        EXPECT_EQ(p.y, c.y) << c.owner.left << "," << c.owner.top;
    }
}

BOOL WINAPI FailingMonitorInfo(HMONITOR, LPMONITORINFO)
{
    return FALSE;
}

HWND MakeWindow(int x, int y, int w, int h, HWND owner)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

TEST(DialogPlacement, MovesRealWindowsOverOwnerOrIntoWorkArea)
{
    HWND owner = MakeWindow(100, 100, 600, 400, nullptr);
    HWND window = MakeWindow(0, 0, 200, 100, owner);
    RECT r;

    CenterOverOwner(window, owner);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 250);
    EXPECT_EQ(r.right - r.left, 200);

    // No owner given: the window's own owner is taken.
    SetWindowPos(window, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CenterOverOwner(window, nullptr);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 300);

    // No owner at all: centred in the work area.
    HWND alone = MakeWindow(7, 9, 200, 100, nullptr);
    MONITORINFO info = {sizeof(info)};
    GetMonitorInfoW(MonitorFromWindow(alone, MONITOR_DEFAULTTONEAREST), &info);
    CenterOverOwner(alone, nullptr);
    GetWindowRect(alone, &r);
    EXPECT_EQ(r.left, info.rcWork.left + (info.rcWork.right - info.rcWork.left - 200) / 2);
    EXPECT_EQ(r.top, info.rcWork.top + (info.rcWork.bottom - info.rcWork.top - 100) / 2);

    // Monitor information unreadable: the screen's top-left corner.
    gSys.GetMonitorInfoW = FailingMonitorInfo;
    CenterOverOwner(window, owner);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom - r.top, 100);

    DestroyWindow(alone);
    DestroyWindow(window);
    DestroyWindow(owner);
}

// Two monitors as the seam gives them: the owner's, with a taskbar at its
// top and one at its left so that its work area starts at neither 0, and
// any other window's, at the origin.
const HMONITOR OwnersMonitor = (HMONITOR)0x5EC0;
const RECT OwnersWorkArea = {1064, -160, 2048, 568};
HWND gMonitorOwner;

HMONITOR WINAPI MonitorOfOwner(HWND window, DWORD flags)
{
    return window == gMonitorOwner ? OwnersMonitor : MonitorFromWindow(window, flags);
}

BOOL WINAPI TwoMonitors(HMONITOR monitor, LPMONITORINFO info)
{
    info->rcMonitor = info->rcWork = RECT{0, 0, 1024, 768};
    info->dwFlags = MONITORINFOF_PRIMARY;
    if (monitor == OwnersMonitor) {
        info->rcMonitor = RECT{1024, -200, 2048, 568};
        info->rcWork = OwnersWorkArea;
        info->dwFlags = 0;
    }
    return TRUE;
}

// Placement and the fit use the work area of the owner's own monitor, found
// by its window: also when the owner is minimized and its rectangle parked
// far off-screen. The dialog never starts left of that work area's left
// edge or above its top edge, which are not at 0 here.
TEST(DialogPlacement, OwnersMonitorByWindowEvenMinimizedAndItsWorkAreaEdges)
{
    HWND owner = MakeWindow(1064, -160, 300, 200, nullptr);
    HWND window = MakeWindow(0, 0, 400, 300, owner);
    gMonitorOwner = owner;
    gSys.MonitorFromWindow = MonitorOfOwner;
    gSys.GetMonitorInfoW = TwoMonitors;
    RECT r;

    // Centred, it would start 50 pixels left of and above the work area.
    CenterOverOwner(window, owner);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 1064);
    EXPECT_EQ(r.top, -160);

    ShowWindow(owner, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(owner));
    CenterOverOwner(window, owner);
    GetWindowRect(window, &r);
    EXPECT_GE(r.left, OwnersWorkArea.left);
    EXPECT_GE(r.top, OwnersWorkArea.top);
    EXPECT_LE(r.right, OwnersWorkArea.right);
    EXPECT_LE(r.bottom, OwnersWorkArea.bottom);

    // The fit: exactly as wide or as tall as the work area fits, one pixel
    // more either way does not; the other monitor's larger work area does
    // not count.
    const struct {
        int width, height;
        bool fits;
    } sizes[] = {{984, 300, true}, {400, 728, true}, {984, 728, true}, {985, 300, false}, {400, 729, false},
                 {1024, 768, false}};
    for (const auto& c : sizes) {
        SetWindowPos(window, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_EQ(FitsWorkArea(window, owner), c.fits) << c.width << " x " << c.height;
    }
    // A monitor whose work area cannot be read counts as fitting.
    gSys.GetMonitorInfoW = FailingMonitorInfo;
    SetWindowPos(window, nullptr, 0, 0, 5000, 4000, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(FitsWorkArea(window, owner));

    DestroyWindow(window);
    DestroyWindow(owner);
}

// The owner's placement as the seam gives it: its restored rectangle in
// workspace coordinates, and how it comes back.
WINDOWPLACEMENT gOwnerPlacement;
BOOL gOwnerPlacementRead;
BOOL WINAPI OwnerPlacement(HWND, WINDOWPLACEMENT* placement)
{
    if (!gOwnerPlacementRead)
        return FALSE;
    *placement = gOwnerPlacement;
    return TRUE;
}

HMONITOR WINAPI OwnersMonitorForEveryWindow(HWND, DWORD)
{
    return OwnersMonitor;
}

// A minimized owner's rectangle is parked off-screen: the dialog is centred
// on the rectangle the owner comes back to. That rectangle is in workspace
// coordinates (from the work area's corner: 40 pixels right of and below
// the monitor's here) unless the owner is a tool window; an owner that
// comes back maximized, or whose placement cannot be read, counts as
// covering the work area.
TEST(DialogPlacement, MinimizedOwnerCentresOnItsRestoredRectangle)
{
    HWND owner = MakeWindow(1300, 100, 400, 300, nullptr);
    HWND tool = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 1300, 100, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    HWND window = MakeWindow(0, 0, 200, 100, owner);
    gSys.MonitorFromWindow = OwnersMonitorForEveryWindow;
    gSys.GetMonitorInfoW = TwoMonitors;
    gSys.GetWindowPlacement = OwnerPlacement;
    const RECT restored = {1260, 60, 1660, 360}; // (1300, 100)-(1700, 400) on the screen
    const struct {
        const char* name;
        HWND owner;
        BOOL read;
        UINT flags;
        LONG x, y;
    } cases[] = {
        {"workspace coordinates", owner, TRUE, 0, 1400, 200},
        {"a tool window's, in screen coordinates", tool, TRUE, 0, 1360, 160},
        {"comes back maximized", owner, TRUE, WPF_RESTORETOMAXIMIZED, 1456, 154},
        {"placement unreadable", owner, FALSE, 0, 1456, 154},
    };
    ShowWindow(owner, SW_SHOWMINNOACTIVE);
    ShowWindow(tool, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(owner));
    ASSERT_TRUE(IsIconic(tool));
    for (const auto& c : cases) {
        gOwnerPlacement = WINDOWPLACEMENT{sizeof(WINDOWPLACEMENT), c.flags, SW_SHOWMINIMIZED};
        gOwnerPlacement.rcNormalPosition = restored;
        gOwnerPlacementRead = c.read;
        CenterOverOwner(window, c.owner);
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.left, c.x) << c.name;
        EXPECT_EQ(r.top, c.y) << c.name;
    }
    // An owner that is not minimized is placed by its own rectangle, its
    // placement never asked.
    ShowWindow(owner, SW_SHOWNOACTIVATE);
    ASSERT_FALSE(IsIconic(owner));
    gOwnerPlacementRead = FALSE;
    CenterOverOwner(window, owner);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 1400);
    EXPECT_EQ(r.top, 200);
    DestroyWindow(window);
    DestroyWindow(tool);
    DestroyWindow(owner);
}

// An edit subclassed like the dialog's path edits.
struct PathEdit {
    HWND window;
    PathEdit(const wchar_t* text)
    {
        window = CreateWindowExW(0, L"EDIT", text, WS_POPUP | ES_AUTOHSCROLL, 0, 0, 300, 20, nullptr,
                                 nullptr, nullptr, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(window, GWLP_WNDPROC));
        SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)PathEditProc);
    }
    ~PathEdit() { DestroyWindow(window); }
    void Select(int start, int end) { SendMessageW(window, EM_SETSEL, start, end); }
    void Press(WPARAM key) { SendMessageW(window, WM_KEYDOWN, key, 0); }
    std::pair<int, int> Selection()
    {
        DWORD s = (DWORD)SendMessageW(window, EM_GETSEL, 0, 0);
        return {LOWORD(s), HIWORD(s)};
    }
};

TEST(PathEditKeys, ArrowsCollapseSelectionAndFunctionKeysCycle)
{
    PathEdit edit(L"C:\\dest\\*.*");
    typedef std::pair<int, int> Sel;
    const struct {
        int start, end;
        WPARAM key;
        Sel after;
    } cases[] = {
        {3, 9, VK_LEFT, Sel(3, 3)},  {3, 9, VK_UP, Sel(3, 3)},
        {3, 9, VK_RIGHT, Sel(9, 9)}, {3, 9, VK_DOWN, Sel(9, 9)},
        // A selection made right to left reads back as start <= end.
        {9, 3, VK_LEFT, Sel(3, 3)},
        // Without a selection the edit moves the caret as usual.
        {5, 5, VK_LEFT, Sel(4, 4)},  {5, 5, VK_RIGHT, Sel(6, 6)},
        {0, 11, VK_F5, Sel(8, 9)},   {8, 9, VK_F6, Sel(8, 11)},
        {8, 11, VK_F5, Sel(0, 11)},
    };
    for (const auto& c : cases) {
        edit.Select(c.start, c.end);
        edit.Press(c.key);
        EXPECT_EQ(edit.Selection(), c.after) << c.start << "," << c.end << " key " << c.key;
    }
    // Other keys reach the edit untouched; its text stays.
    edit.Press(VK_HOME);
    EXPECT_EQ(edit.Selection(), Sel(0, 0));
}

// Records which key presses reach the edit's own procedure behind
// PathEditProc.
WNDPROC gEditProc;
std::vector<WPARAM> gKeysPassedOn;
LRESULT CALLBACK RecordingEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        gKeysPassedOn.push_back(wParam);
    return CallWindowProcW(gEditProc, edit, message, wParam, lParam);
}

// Holds Shift and Ctrl down (or not) in this thread's key state, which is
// what the edit and PathEditProc read.
void HoldKeys(bool shift, bool control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Shift with an arrow always reaches the edit, which extends the selection;
// Ctrl is not looked at, so Ctrl with an arrow collapses a selection like the
// bare arrow. F5 and F6 change the selection and still reach the edit.
TEST(PathEditKeys, ShiftAndCtrlWithArrowsAndFunctionKeysPassedOn)
{
    PathEdit edit(L"C:\\dest\\*.*");
    gEditProc = (WNDPROC)GetWindowLongPtrW(edit.window, GWLP_USERDATA);
    SetWindowLongPtrW(edit.window, GWLP_USERDATA, (LONG_PTR)RecordingEditProc);
    typedef std::pair<int, int> Sel;
    const Sel any(-1, -1);
    const struct {
        bool shift, control;
        int start, end;
        WPARAM key;
        bool passedOn;
        Sel after;
    } cases[] = {
        {true, false, 3, 9, VK_LEFT, true, Sel(3, 8)},
        {true, false, 3, 9, VK_RIGHT, true, Sel(3, 10)},
        {true, false, 5, 5, VK_LEFT, true, Sel(4, 5)},
        {true, false, 3, 9, VK_UP, true, any},
        {true, true, 3, 9, VK_LEFT, true, any},
        {false, true, 3, 9, VK_LEFT, false, Sel(3, 3)},
        {false, true, 3, 9, VK_UP, false, Sel(3, 3)},
        {false, true, 3, 9, VK_RIGHT, false, Sel(9, 9)},
        {false, true, 3, 9, VK_DOWN, false, Sel(9, 9)},
        {false, true, 9, 3, VK_RIGHT, false, Sel(9, 9)},
        {false, true, 5, 5, VK_RIGHT, true, any},
        {false, false, 3, 9, VK_LEFT, false, Sel(3, 3)},
        {false, false, 0, 11, VK_F5, true, Sel(8, 9)},
        {false, false, 8, 9, VK_F6, true, Sel(8, 11)},
        {true, false, 8, 11, VK_F5, true, Sel(0, 11)},
        {false, true, 0, 11, VK_F6, true, Sel(8, 9)},
        {false, false, 4, 4, VK_HOME, true, Sel(0, 0)},
    };
    for (const auto& c : cases) {
        edit.Select(c.start, c.end);
        gKeysPassedOn.clear();
        HoldKeys(c.shift, c.control);
        edit.Press(c.key);
        HoldKeys(false, false);
        bool passed = gKeysPassedOn.size() == 1 && gKeysPassedOn[0] == c.key;
        EXPECT_EQ(passed, c.passedOn) << "key " << c.key << " shift " << c.shift << " ctrl " << c.control;
        if (c.after != any)
            EXPECT_EQ(edit.Selection(), c.after) << "key " << c.key << " shift " << c.shift << " ctrl " << c.control;
    }
}

} // namespace
