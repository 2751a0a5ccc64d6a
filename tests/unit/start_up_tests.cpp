#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "run/entry.h"
#include "run/run_state.h"
#include "test_support.h"

namespace {

DWORD gVersion;
int gElevation;         // -1: the query fails
bool gTokenOpens;

DWORD WINAPI FakeVersion() { return gVersion; }

BOOL WINAPI FakeOpenToken(HANDLE, DWORD, PHANDLE token)
{
    if (!gTokenOpens)
        return FALSE;
    *token = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return TRUE;
}

BOOL WINAPI FakeTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID info, DWORD size, PDWORD returned)
{
    if (gElevation < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ZeroMemory(info, size);
    ((TOKEN_ELEVATION*)info)->TokenIsElevated = (DWORD)gElevation;
    *returned = sizeof(TOKEN_ELEVATION);
    return TRUE;
}

// GetVersion: major version in the lowest byte, minor in the next, build
// number above. Pre-Vista means a major version of 5 or lower.
TEST(StartUpTest, PreVistaIsMajorVersionFiveOrLower)
{
    struct Case { const char* name; DWORD version; bool preVista; };
    const Case cases[] = {
        {"4.0", 0x00000004, true},
        {"5.0", 0x08930005, true},
        {"5.1 (XP)", 0x0A280105, true},
        {"5.2 (Server 2003)", 0x0ECE0205, true},
        {"6.0 (Vista)", 0x17700006, false},
        {"6.1", 0x1DB10106, false},
        {"10.0", 0x47BB000A, false},
    };
    gSys.GetVersion = FakeVersion;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        gVersion = c.version;
        InitRuntime(GetModuleHandleW(nullptr));
        EXPECT_EQ(gPreVista, c.preVista);
    }
    ResetRunState();
}

// An elevated copy can be started only on Vista or later, from a token that
// is not elevated yet; any failed token query counts as not elevated.
TEST(StartUpTest, ElevationStateAndWhetherACopyCanBeStarted)
{
    struct Case { const char* name; DWORD version; bool tokenOpens; int elevation; bool elevated, canElevate; };
    const Case cases[] = {
        {"Vista, not elevated", 0x00000006, true, 0, false, true},
        {"Windows 10, elevated", 0x0000000A, true, 1, true, false},
        {"token query fails", 0x0000000A, true, -1, false, true},
        {"token does not open", 0x0000000A, false, 1, false, true},
        {"5.2, not elevated", 0x00000205, true, 0, false, false},
    };
    gSys.GetVersion = FakeVersion;
    gSys.OpenProcessToken = FakeOpenToken;
    gSys.GetTokenInformation = FakeTokenInformation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        gVersion = c.version;
        gTokenOpens = c.tokenOpens;
        gElevation = c.elevation;
        // Quiet and without a destination: the run ends after the command
        // line, with the start-up state in place.
        std::wstring line = L"prog.exe /q";
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        EXPECT_EQ(RunPhases(GetModuleHandleW(nullptr), buffer.data()), 101u);
        EXPECT_EQ(gIsElevated, c.elevated);
        EXPECT_EQ(gCanElevate, c.canElevate);
    }
    ResetRunState();
}

} // namespace
