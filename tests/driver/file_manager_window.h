// A stand-in for the file manager's main window, found by /b. The real
// program finds the first window of the class: where the file manager
// itself runs, its window may be found instead, and the tests skip.
#pragma once
#include <windows.h>
#include <thread>

// A top-level window of the file manager's class, served by its own thread
// so that the dialog's process can disable and enable it.
#define SKIP_IF_A_FILE_MANAGER_RUNS()                                                               \
    if (FindWindowExA(nullptr, nullptr, "TTOTAL_CMD", nullptr) == nullptr) {                        \
    } else                                                                                          \
        GTEST_SKIP() << "the file manager runs on this machine: /b would find its window instead " \
                        "of the test's own"

struct FileManagerWindow {
    HWND window = nullptr;
    DWORD threadId = 0;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread;

    FileManagerWindow()
    {
        thread = std::thread([this] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TTOTAL_CMD";
            wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
            RegisterClassW(&wc);
            window = CreateWindowExW(0, L"TTOTAL_CMD", L"file manager", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                     900, 600, nullptr, nullptr, wc.hInstance, nullptr);
            threadId = GetCurrentThreadId();
            SetEvent(ready);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(window);
            UnregisterClassW(L"TTOTAL_CMD", wc.hInstance);
        });
        WaitForSingleObject(ready, 10000);
    }
    ~FileManagerWindow()
    {
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        thread.join();
        CloseHandle(ready);
    }
};
