#include "file_redirection.h"
#include "system_calls.h"

// What turning it off handed back, kept for turning it on again.
static void* gRedirectionKept;
static bool gRedirectionOff;

void FileRedirectionOff()
{
    if (gRedirectionOff || gSys.IsWow64Process == nullptr || gSys.Wow64DisableWow64FsRedirection == nullptr ||
        gSys.Wow64RevertWow64FsRedirection == nullptr)
        return;
    DWORD error = GetLastError();
    BOOL wow64 = FALSE;
    if (gSys.IsWow64Process(GetCurrentProcess(), &wow64) && wow64)
        gRedirectionOff = gSys.Wow64DisableWow64FsRedirection(&gRedirectionKept) != FALSE;
    SetLastError(error);
}

bool FileRedirectionOn()
{
    if (!gRedirectionOff)
        return false;
    DWORD error = GetLastError();
    gSys.Wow64RevertWow64FsRedirection(gRedirectionKept);
    gRedirectionOff = false;
    SetLastError(error);
    return true;
}
