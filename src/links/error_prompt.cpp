#include "error_prompt.h"
#include "../base/file_redirection.h"
#include "../base/wide_string.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../config/ui_strings.h"
#include "../run/run_state.h"
#include "../ui/path_edit.h"

WNDPROC gOrigBoxProc;

const int MessageChars = 3072;
const int FormatChars = 1032;

int FormatLinkErrorPart(wchar_t* out, const wchar_t* part, const wchar_t* path, bool asFormat)
{
    TextCount n = TextLength(part);
    if (asFormat) {
        // A path longer than the room the text leaves is shown cut here, so
        // that the output never reaches the formatter's limit, whatever the
        // formatter does once it gets there.
        TextCount fixed = LinkErrorHalfOutputChars(part, n);
        TextCount room = fixed < (TextCount)FormatLimitChars - 1 ? (TextCount)FormatLimitChars - 1 - fixed : 0;
        wchar_t* cut = nullptr;
        if (TextLength(path) > room) {
            cut = (wchar_t*)MemAlloc(FormatLimitChars * sizeof(wchar_t));
            CopyChars(cut, path, room);
            cut[room] = 0;
            path = cut;
        }
        // The formatter's count is one too high when it cuts its output, so
        // the length is measured.
        wsprintfW(out, part, path);
        if (cut != nullptr)
            MemFree(cut);
        return (int)TextLength(out);
    }
    if (n > (TextCount)FormatLimitChars - 1)
        n = FormatLimitChars - 1;
    CopyChars(out, part, n);
    out[n] = 0;
    return (int)n;
}

// The message: UI string 10 split behind its first "%s", the halves
// formatted with the link path and the target path, then the system's
// description of the error. Two formatted halves (at most 1023 characters
// each) always leave room in the buffer; the description gets what remains.
static void BuildErrorMessage(wchar_t* message, const wchar_t* linkPath, const wchar_t* targetPath, DWORD error)
{
    wchar_t* format = (wchar_t*)MemAlloc(FormatChars * sizeof(wchar_t));
    const wchar_t* text = GetUiString(UiLinkError);
    TextCount n = TextLength(text);
    if (n > (TextCount)FormatChars - 1)
        n = FormatChars - 1;
    CopyChars(format, text, n);
    format[n] = 0;

    TextCount split = LinkErrorSplit(format, n);
    // A text whose directives would read more than its one path per half
    // is shown as written.
    bool asFormat = UiTextFitsArguments(UiLinkError, format);
    wchar_t kept = format[split];
    format[split] = 0;
    int used = FormatLinkErrorPart(message, format, linkPath, asFormat);
    format[split] = kept;
    used += FormatLinkErrorPart(message + used, format + split, targetPath, asFormat);
    MemFree(format);

    DWORD added = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 message + used, (DWORD)(MessageChars - used), nullptr);
    if (added == 0)
        message[used] = 0;
}

ItemOutcome PromptLinkError(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath)
{
    if (job->lastError == 0)
        return OutcomeDone;
    if (job->promptMode == PromptIgnoreAll)
        return OutcomeSkip;
    // Before the quiet-run test: links a previous process already handled
    // are passed over, not aborted. Only a failure that finds the link's
    // name taken shows that: the link was made then, or its failure was
    // reported then. Any other failure is asked about again.
    if (job->handledCount < job->doneThreshold &&
        (job->lastError == ERROR_ALREADY_EXISTS || job->lastError == ERROR_FILE_EXISTS))
        return OutcomeSkip;
    if (job->promptMode == PromptAbortAll)
        return OutcomeAbort;

    wchar_t* message = (wchar_t*)MemAlloc(MessageChars * sizeof(wchar_t));
    BuildErrorMessage(message, linkPath, targetPath, job->lastError);

    HHOOK hook = SetWindowsHookExW(WH_CBT, ErrorBoxHook, nullptr, GetCurrentThreadId());
    gOrigBoxProc = nullptr;
    // The box loads system DLLs: with the file-system redirection on.
    bool redirectionWasOff = FileRedirectionOn();
    int answer = gSys.MessageBoxW(BoxOwner(), message, L"Quorvane", MB_ABORTRETRYIGNORE | MB_ICONWARNING);
    if (redirectionWasOff)
        FileRedirectionOff();
    UnhookWindowsHookEx(hook);
    MemFree(message);

    switch (answer) {
    case IgnoreAllButtonId:
        job->promptMode = PromptIgnoreAll;
        return OutcomeSkip;
    case IDIGNORE:
        return OutcomeSkip;
    case IDRETRY:
        return OutcomeRetry;
    default:
        return OutcomeAbort;
    }
}

// Pixels at 96 dots per inch, in the screen's own: the box's spacing grows
// with the system's DPI, which the program is aware of.
static int ScaledForScreen(int pixels)
{
    HDC screen = GetDC(nullptr);
    int dotsPerInch = screen != nullptr ? gSys.GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dotsPerInch > 0 ? MulDiv(pixels, dotsPerInch, 96) : pixels;
}

// Makes the box taller by added pixels. It was placed before it grew, so
// near the bottom of its monitor's work area the new strip could end under
// the taskbar: it moves up as far as needed, never above the work area's
// top edge. Where the monitor cannot be read, it keeps its place.
static void GrowBoxWithinWorkArea(HWND box, int added)
{
    RECT frame;
    GetWindowRect(box, &frame);
    frame.bottom += added;
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    MONITORINFO monitor;
    monitor.cbSize = sizeof(monitor);
    if (!gSys.GetMonitorInfoW(gSys.MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor)) {
        SetWindowPos(box, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        return;
    }
    // Centred over its own grown frame, it stays where it is unless that
    // crosses the work area's edges.
    POINT at = PlaceOverOwner(frame, monitor.rcWork, width, height);
    SetWindowPos(box, nullptr, at.x, at.y, width, height, SWP_NOZORDER);
}

// Adds the Ignore-all button in a strip below the row of standard buttons,
// left-aligned with the leftmost of them, and grows the box to hold it. Run
// once the box has laid itself out: before that its buttons and size are
// the template's (and Wine keeps the unused standard buttons, hidden).
static void AddIgnoreAllButton(HWND box)
{
    RECT client;
    GetClientRect(box, &client);
    int left = client.right;
    int width = 0;
    int height = 0;
    WPARAM font = 0;
    HWND button = nullptr;
    while ((button = FindWindowExA(box, button, "Button", nullptr)) != nullptr) {
        // The box is not shown yet: its buttons' own style tells which
        // ones it shows.
        if ((GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE) == 0)
            continue;
        RECT r;
        GetWindowRect(button, &r);
        MapWindowPoints(HWND_DESKTOP, box, (POINT*)&r, 2);
        if (r.left < left)
            left = r.left;
        width = r.right - r.left;
        height = r.bottom - r.top;
        font = (WPARAM)SendMessageW(button, WM_GETFONT, 0, 0);
    }

    HWND added = CreateWindowExA(0, "Button", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, left, client.bottom,
                                 width * 3 / 2, height, box, (HMENU)(INT_PTR)IgnoreAllButtonId, gInstance, nullptr);
    SendMessageW(added, WM_SETFONT, font, FALSE);
    SendMessageW(added, WM_SETTEXT, 0, (LPARAM)GetUiString(UiIgnoreAll));

    GrowBoxWithinWorkArea(box, height + ScaledForScreen(8));
}

// Subclasses the box as it is created, so that its subclass procedure sees
// the box's WM_INITDIALOG, where the box lays itself out.
LRESULT CALLBACK ErrorBoxHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && gOrigBoxProc == nullptr) {
        HWND window = (HWND)wParam;
        wchar_t windowClass[8];
        if (GetClassNameW(window, windowClass, 8) == 6 && lstrcmpiW(windowClass, L"#32770") == 0) {
            gOrigBoxProc = (WNDPROC)GetWindowLongPtrW(window, GWLP_WNDPROC);
            SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)ErrorBoxSubclassProc);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ErrorBoxSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        LRESULT result = CallWindowProcW(gOrigBoxProc, box, message, wParam, lParam);
        AddIgnoreAllButton(box);
        return result;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IgnoreAllButtonId)
        EndDialog(box, IgnoreAllButtonId);
    return CallWindowProcW(gOrigBoxProc, box, message, wParam, lParam);
}
