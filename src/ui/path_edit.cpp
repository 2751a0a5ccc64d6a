#include "path_edit.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"

TextSelection NextPathSelection(const wchar_t* text, int length, TextSelection current)
{
    // One backward scan finds the name start (after the last backslash) and
    // the extension start (the last dot after it); position 0 is never looked at.
    int nameStart = 0;
    int extStart = length;
    for (int i = length - 1; i >= 1; --i) {
        if (text[i] == L'\\') {
            nameStart = i + 1;
            break;
        }
        if (text[i] == L'.' && extStart == length)
            extStart = i;
    }
    if (current.start == nameStart && current.end == length)
        return TextSelection{0, length};
    if (current.start == 0 && current.end == length)
        return TextSelection{nameStart, extStart};
    return TextSelection{nameStart, length};
}

static LRESULT CallPreviousProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = (WNDPROC)GetWindowLongPtrW(edit, GWLP_USERDATA);
    return CallWindowProcW(previous, edit, message, wParam, lParam);
}

static TextSelection ReadSelection(HWND edit)
{
    DWORD answer = (DWORD)SendMessageW(edit, EM_GETSEL, 0, 0);
    return TextSelection{(int)LOWORD(answer), (int)HIWORD(answer)};
}

LRESULT CALLBACK PathEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        if (wParam >= VK_LEFT && wParam <= VK_DOWN && GetKeyState(VK_SHIFT) >= 0) {
            // A selection collapses to the side the arrow points to instead
            // of the caret moving from wherever it sits.
            TextSelection s = ReadSelection(edit);
            if (s.end > s.start) {
                int caret = (wParam == VK_LEFT || wParam == VK_UP) ? s.start : s.end;
                SendMessageW(edit, EM_SETSEL, caret, caret);
                return 0;
            }
        } else if (wParam == VK_F5 || wParam == VK_F6) {
            wchar_t text[PathBufferChars];
            int length = (int)SendMessageW(edit, WM_GETTEXT, PathBufferChars, (LPARAM)text);
            if (length < 0)
                length = 0;
            TextSelection next = NextPathSelection(text, length, ReadSelection(edit));
            SendMessageW(edit, EM_SETSEL, next.start, next.end);
        }
    }
    return CallPreviousProc(edit, message, wParam, lParam);
}

POINT PlaceOverOwner(const RECT& owner, const RECT& workArea, int width, int height)
{
    POINT p;
    p.x = owner.left + (owner.right - owner.left - width) / 2;
    if (p.x > workArea.right - width)
        p.x = workArea.right - width;
    if (p.x < workArea.left)
        p.x = workArea.left;
    p.y = owner.top + (owner.bottom - owner.top - height) / 2;
    if (p.y > workArea.bottom - height)
        p.y = workArea.bottom - height;
    if (p.y < workArea.top)
        p.y = workArea.top;
    return p;
}

struct Placement {
    HWND owner;         // the given owner, else the window's own; may be none
    RECT windowRect;
    RECT ownerRect;     // the work area when there is no owner
    RECT workArea;
};

// The rectangle a minimized owner comes back to, in screen coordinates,
// from its placement on the monitor whose information is given. Its
// rectangle while minimized is parked far off-screen (near -32000, -32000)
// and tells nothing. One that comes back maximized, or whose placement
// cannot be read, counts as covering the work area.
static RECT RestoredOwnerRect(HWND owner, const MONITORINFO& monitor)
{
    WINDOWPLACEMENT placement;
    placement.length = sizeof(placement);
    if (!gSys.GetWindowPlacement(owner, &placement) || (placement.flags & WPF_RESTORETOMAXIMIZED) != 0)
        return monitor.rcWork;
    RECT r = placement.rcNormalPosition;
    // A top-level window that is no tool window has it in workspace
    // coordinates: measured from the work area's corner, which a taskbar at
    // the top or left moves away from the monitor's.
    if ((GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
        LONG dx = monitor.rcWork.left - monitor.rcMonitor.left;
        LONG dy = monitor.rcWork.top - monitor.rcMonitor.top;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    return r;
}

// The rectangles placement works with; false when the monitor of the owner
// (or of the window, without one) cannot be read.
static bool ReadPlacement(HWND window, HWND owner, Placement* p)
{
    p->owner = owner != nullptr ? owner : GetWindow(window, GW_OWNER);
    RECT empty = {0, 0, 0, 0};
    p->windowRect = p->ownerRect = p->workArea = empty;
    GetWindowRect(window, &p->windowRect);
    if (p->owner != nullptr)
        GetWindowRect(p->owner, &p->ownerRect);
    // Asked by window, not by rectangle: a minimized owner's rectangle is
    // parked near (-32000, -32000), and the monitor nearest to that can be
    // another one than the owner's; the window's own answer uses where it
    // was before it was minimized.
    HMONITOR monitor = gSys.MonitorFromWindow(p->owner != nullptr ? p->owner : window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof(info);
    if (!gSys.GetMonitorInfoW(monitor, &info))
        return false;
    p->workArea = info.rcWork;
    if (p->owner == nullptr)
        p->ownerRect = info.rcWork;
    else if (IsIconic(p->owner))
        p->ownerRect = RestoredOwnerRect(p->owner, info);
    return true;
}

void CenterOverOwner(HWND window, HWND owner)
{
    Placement p;
    if (!ReadPlacement(window, owner, &p)) {
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return;
    }
    POINT at = PlaceOverOwner(p.ownerRect, p.workArea, p.windowRect.right - p.windowRect.left,
                              p.windowRect.bottom - p.windowRect.top);
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool FitsWorkArea(HWND window, HWND owner)
{
    Placement p;
    if (!ReadPlacement(window, owner, &p))
        return true;
    return p.windowRect.right - p.windowRect.left <= p.workArea.right - p.workArea.left
           && p.windowRect.bottom - p.windowRect.top <= p.workArea.bottom - p.workArea.top;
}
