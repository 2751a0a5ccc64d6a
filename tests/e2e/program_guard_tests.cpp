#include <gtest/gtest.h>
#include <string>
#include "test_support.h"

namespace {

// What the guard does after every test: a program still showing a box, and
// a program started by another one, are ended, so a test that stops early
// never leaves a process holding the runner's output open.
TEST(ProgramGuardTest, EndsProgramsLeftWithABoxOpenAndWhatTheyStarted)
{
    // No arguments: the usage box waits for an answer nobody gives.
    RunningProgram direct = StartProgram(ProductExe(), L"");
    ASSERT_NE(direct.process, nullptr);
    ASSERT_NE(WaitForWindow(direct.processId, L"Quorvane", L"#32770"), nullptr);

    // The same program started by a shell: a process the test never saw.
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    RunningProgram shell = StartProgram(std::wstring(system) + L"\\cmd.exe", L"/c \"\"" + ProductExe() + L"\"\"");
    ASSERT_NE(shell.process, nullptr);
    HWND box = nullptr;
    for (int i = 0; i < 200 && box == nullptr; ++i) {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, L"#32770", L"Quorvane")) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != direct.processId && pid != shell.processId)
                box = w;
        }
        Sleep(50);
    }
    ASSERT_NE(box, nullptr);
    DWORD innerId = 0;
    GetWindowThreadProcessId(box, &innerId);
    HANDLE inner = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, innerId);
    ASSERT_NE(inner, nullptr);

    EndGuardedPrograms();

    EXPECT_EQ(WaitForSingleObject(direct.process, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(shell.process, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(inner, 5000), WAIT_OBJECT_0);
    CloseHandle(inner);
    EXPECT_EQ(FinishProgram(&direct, 1000), 255);
    FinishProgram(&shell, 1000);

    // Programs started afterwards run normally.
    EXPECT_EQ(RunProgram(ProductExe(), L"/q"), 101);
}

} // namespace
