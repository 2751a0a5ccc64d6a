// The options dialog inside a real run of Quorvane.exe.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>
#include "test_support.h"

namespace {

// A top-level window of the file manager's class, served by its own thread
// so that the dialog's process can disable and enable it.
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

struct DialogRun : ::testing::Test {
    std::wstring dir;
    void SetUp() override
    {
        dir = MakeTempDir(L"e2e-dialog");
        CreateDirectoryW((dir + L"\\src").c_str(), nullptr);
        CreateDirectoryW((dir + L"\\dst").c_str(), nullptr);
        WriteAnsiFile(dir + L"\\src\\a.txt", "a");
    }
    std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }
};

TEST_F(DialogRun, EscapeEndsTheRunWith1AndNothingIsMade)
{
    RunningProgram p = StartProgram(ProductExe(), Quoted(dir + L"\\src\\a.txt") + L" " + Quoted(dir + L"\\dst\\"));
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetDlgItem(dialog, 1007), nullptr);
    SaveScreenshot(L"run_dialog_before_escape");
    PostMessageW(GetDlgItem(dialog, 1002), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(FinishProgram(&p), 1);
    EXPECT_FALSE(PathExists(dir + L"\\dst\\a.txt"));
}

TEST_F(DialogRun, FileManagerWindowIsBlockedWhileOpenAndEnabledAfterwards)
{
    FileManagerWindow owner;
    ASSERT_NE(owner.window, nullptr);
    const struct {
        int button;
        int exitCode;
    } cases[] = {{IDCANCEL, 1}, {IDOK, 0}};
    for (const auto& c : cases) {
        RunningProgram p = StartProgram(ProductExe(), L"/b " + Quoted(dir + L"\\src\\a.txt") + L" " +
                                                          Quoted(dir + L"\\dst\\"));
        ASSERT_NE(p.process, nullptr);
        HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner.window);
        EXPECT_FALSE(IsWindowEnabled(owner.window));
        if (c.button == IDCANCEL)
            SaveScreenshot(L"run_dialog_over_file_manager");
        std::wstring destination = dir + L"\\dst\\*.*";
        SendMessageW(GetDlgItem(dialog, 1002), WM_SETTEXT, 0, (LPARAM)destination.c_str());
        ClickButton(dialog, c.button);
        EXPECT_EQ(FinishProgram(&p), c.exitCode);
        EXPECT_TRUE(IsWindowEnabled(owner.window));
    }
}

} // namespace
