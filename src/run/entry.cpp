#include "entry.h"
#include "command_line.h"
#include "run_state.h"
#include "../base/system_calls.h"

bool QueryTokenElevated()
{
    HANDLE token = nullptr;
    if (!gSys.OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token))
        return false;
    TOKEN_ELEVATION elevation = {0};
    DWORD size = 0;
    BOOL ok = gSys.GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

void InitRuntime(HINSTANCE instance)
{
    // Process-wide strings and lists start zeroed by the loader.
    gInstance = instance;
    gPreVista = (gSys.GetVersion() & 0xFF) <= 5;
    gIsElevated = QueryTokenElevated();
}

extern "C" void RunMain()
{
    InitSystemCalls();
    InitRuntime((HINSTANCE)GetModuleHandleA(nullptr));

    gCanElevate = !gPreVista && !gIsElevated;

    CommandArgs args;
    int status = ParseCommandLine(GetCommandLineW(), &args);
    if (status != 0) {
        if (!gQuiet)
            ShowUsage();
        ExitProcess(status);
    }
    gProgramPath = args.programPath;

    ExitProcess(ExitDone);
}
