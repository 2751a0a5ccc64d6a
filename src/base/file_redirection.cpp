#include "file_redirection.h"
#include "system_calls.h"

// What turning it off handed back, kept for turning it on again.
static void* gRedirectionKept;
static bool gRedirectionOff;
// Under WOW64, with the functions that turn the redirection off and on.
static bool gRedirected;

void NoteWow64Process()
{
    BOOL wow64 = FALSE;
    gRedirected = gSys.IsWow64Process != nullptr && gSys.Wow64DisableWow64FsRedirection != nullptr &&
                  gSys.Wow64RevertWow64FsRedirection != nullptr &&
                  gSys.IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

void FileRedirectionOff()
{
    if (gRedirectionOff || !gRedirected)
        return;
    DWORD error = GetLastError();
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
