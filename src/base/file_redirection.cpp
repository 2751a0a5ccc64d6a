#include "file_redirection.h"
#include "system_calls.h"

// What turning it off handed back, kept for turning it on again.
static void* gRedirectionKept;
static bool gRedirectionOff;

void FileRedirectionOff()
{
    BOOL wow64 = FALSE;
    if (gRedirectionOff || gSys.IsWow64Process == nullptr || gSys.Wow64DisableWow64FsRedirection == nullptr ||
        gSys.Wow64RevertWow64FsRedirection == nullptr)
        return;
    if (!gSys.IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        return;
    gRedirectionOff = gSys.Wow64DisableWow64FsRedirection(&gRedirectionKept) != FALSE;
}

bool FileRedirectionOn()
{
    if (!gRedirectionOff)
        return false;
    gSys.Wow64RevertWow64FsRedirection(gRedirectionKept);
    gRedirectionOff = false;
    return true;
}
