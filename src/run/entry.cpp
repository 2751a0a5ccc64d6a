#include "entry.h"
#include "command_line.h"
#include "run_state.h"
#include "items.h"
#include "batch.h"
#include "elevation.h"
#include "copy_drives.h"
#include "../links/held_folder.h"
#include "../links/starter_rights.h"
#include "../ui/options_dialog.h"
#include "../base/file_redirection.h"
#include "../base/system_calls.h"
#include "../config/settings.h"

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
    NoteWow64Process();
    gIsElevated = QueryTokenElevated();
    DeriveSettingsPaths(instance);
}

UINT ExitCodeForOutcome(ItemOutcome outcome, int runStatus)
{
    switch (outcome) {
    case OutcomeDone:
        // Items passed over make a run that otherwise succeeded end with 3.
        return (UINT)runStatus;
    case OutcomeAbort:
    case OutcomeRetry: // never here: the relaunch ends the process first
        return ExitAborted;
    default:
        return ExitSkipped;
    }
}

static UINT RunAllPhases(HINSTANCE instance, wchar_t* commandLine)
{
    InitRuntime(instance);

    // Settings come before the command line: no option changes how they
    // are read, and the language-file warning shows even in a quiet run.
    LoadSettings();

    gCanElevate = !gPreVista && !gIsElevated;

    CommandArgs args;
    int status = ParseCommandLine(commandLine, &args);
    // The copy's value comes from its line.
    gFollowLinkDirs = gFollowLinkDirLevels;
    if (status != 0) {
        if (!gQuiet && status != ExitRelaunchFailed)
            ShowUsage();
        return (UINT)status;
    }
    // The elevated copy reads the list file and every path through the
    // first process's drives, and its relative lines against the first
    // process's folders; a drive that means another folder here ends it
    // before anything is read.
    if (!CreateCopyDrives() || !SetCopyFolders())
        return ExitRelaunchFailed;

    if (LoadItems(args.source, args.destination, args.nameInDestination) == 0)
        return (UINT)(gRunStatus != 0 ? gRunStatus : ExitNoItems);

    if (!gElevatedChild && !gQuiet && ShowOptionsDialog() != IDOK)
        return ExitAborted;

    if (!SplitDestination())
        return ExitPassedOver;
    // The destination is final: the folder the elevated copy will be bound
    // to is noted and held now, before any box waits on the user.
    if (gCanElevate)
        HoldDestinationFolder();

    UINT exitCode = ExitDone;
    if (!CheckSymlinkCapability(&exitCode))
        return exitCode;
    // The copy makes its links only in the destination's folder the user
    // saw, held open through the batch.
    if (gElevatedChild && !OpenHeldFolder())
        return ExitRelaunchFailed;
    // Its administrator rights are for the symbolic links: a folder the
    // user could not write is named and asked about first.
    if (gElevatedChild && !ConfirmHeldFolder())
        return gQuiet ? ExitRelaunchFailed : ExitAborted;

    ItemOutcome outcome = RunBatch();
    // Retry at a link that needs rights this process lacks: the elevated
    // copy resumes at this item.
    if (outcome == OutcomeRetry)
        return RelaunchElevated();
    return ExitCodeForOutcome(outcome, gRunStatus);
}

UINT RunPhases(HINSTANCE instance, wchar_t* commandLine)
{
    UINT code = RunAllPhases(instance, commandLine);
    // A copy that refused what it was given says so: the user, who approved
    // the elevation, would otherwise see nothing happen.
    if (code == ExitRelaunchFailed)
        ShowCopyRefusal();
    // The drives made for the elevated copy last only as long as its run,
    // and the folder it held is let go before them.
    ReleaseHeldFolder();
    ForgetStarter();
    RemoveCopyDrives();
    return code;
}

extern "C" void RunMain()
{
    // Before anything can load a DLL by name.
    LimitDllSearch();
    InitSystemCalls();
    ExitProcess(RunPhases((HINSTANCE)GetModuleHandleA(nullptr), GetCommandLineW()));
}
