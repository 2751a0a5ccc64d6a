#include "elevation.h"
#include <wincrypt.h>
#include "run_state.h"
#include "copy_drives.h"
#include "../links/held_folder.h"
#include "../links/starter_rights.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../config/settings.h"
#include "../config/ui_strings.h"

const wchar_t* const kKindCodes[5] = {L"-", L"?", L"", L"r", L"r?"};

static CapabilityDecision Decide(CapabilityAction action, UINT exitCode)
{
    CapabilityDecision decision = {action, exitCode};
    return decision;
}

// Both capability questions: Retry means yes.
static bool AskRetry(int id)
{
    return gSys.MessageBoxW(BoxOwner(), GetUiString(id), L"Quorvane", MB_ICONWARNING | MB_RETRYCANCEL) == IDRETRY;
}

// Nothing is sent to the device: an open only proves the driver is there.
bool ProbeSymlinkDriver()
{
    HANDLE device = gSys.CreateFileW(L"\\\\.\\SymLink", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(device);
    return true;
}

// Turns a privilege of the process's own token on or off: true when the
// token holds it and it was set.
static bool SetOwnPrivilege(const wchar_t* name, bool on)
{
    HANDLE token = nullptr;
    if (!gSys.OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    bool set = false;
    if (gSys.LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)
        && gSys.AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr)) {
        // Success is also reported for a token without the privilege; only
        // the last-error code (ERROR_NOT_ALL_ASSIGNED then) tells.
        set = GetLastError() == ERROR_SUCCESS;
    }
    CloseHandle(token);
    return set;
}

bool EnableSymlinkPrivilege()
{
    return SetOwnPrivilege(L"SeCreateSymbolicLinkPrivilege", true);
}

CapabilityDecision DecideSymlinkCapability()
{
    if (gFileKind == KindNative && gFolderKind == KindNative)
        return Decide(CapabilityRunBatch, 0);

    if (gPreVista) {
        if (ProbeSymlinkDriver()) {
            gSymlinksAvailable = true;
            return Decide(CapabilityRunBatch, 0);
        }
        // A run that makes none of the links it was asked for has not
        // succeeded: it ends like an aborted one.
        if (gQuiet || !AskRetry(UiNoSymlinkDriver))
            return Decide(CapabilityEndRun, ExitAborted);
        gFileKind = KindNative;
        gFolderKind = KindNative;
        gSymlinksAvailable = true;
        return Decide(CapabilityRunBatch, 0);
    }

    if (EnableSymlinkPrivilege()) {
        gSymlinksAvailable = true;
        return Decide(CapabilityRunBatch, 0);
    }
    gSymlinksAvailable = false;
    if (gQuiet)
        return Decide(CapabilityEndRun, ExitAborted);
    // Already elevated, or the elevated copy itself: another copy would get
    // no further and wait for the next one without end. The batch runs, and
    // the links that need the privilege are reported one by one, while the
    // ones that can fall back to hard links and junctions are still made.
    if (!gCanElevate)
        return Decide(CapabilityRunBatch, 0);
    if (gConfirmSymlinkElevation || AskRetry(UiNeedsElevation))
        return Decide(CapabilityRelaunch, 0);
    return Decide(CapabilityEndRun, ExitAborted);
}

bool CheckSymlinkCapability(UINT* exitCode)
{
    CapabilityDecision decision = DecideSymlinkCapability();
    if (decision.action == CapabilityRunBatch)
        return true;
    *exitCode = decision.action == CapabilityRelaunch ? RelaunchElevated() : decision.exitCode;
    return false;
}

ListBinding gReadList;
ListBinding gNotedList;

bool DigestBytes(const BYTE* data, DWORD size, BYTE* digest)
{
    // The AES provider type is the one that has SHA-256 (XP SP3 on); no
    // keys are used, so no key container either.
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return false;
    HCRYPTHASH hash = 0;
    DWORD length = ListDigestBytes;
    bool done = CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) && CryptHashData(hash, data, size, 0) &&
                CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == (DWORD)ListDigestBytes;
    if (hash != 0)
        CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return done;
}

// An identification token of the account of process number id, or null
// when the process or its token cannot be opened (the last-error code
// set), or when that process started after this one (the first process
// ended and its number was given again).
static HANDLE OpenStartedBeforeToken(DWORD id)
{
    // PROCESS_QUERY_LIMITED_INFORMATION (Vista and later).
    const DWORD QueryLimited = 0x1000;
    HANDLE starter = gSys.OpenProcess(QueryLimited, FALSE, id);
    if (starter == nullptr)
        return nullptr;
    FILETIME started, own, unused1, unused2, unused3;
    HANDLE token = nullptr;
    HANDLE identification = nullptr;
    if (!GetProcessTimes(starter, &started, &unused1, &unused2, &unused3) ||
        !GetProcessTimes(GetCurrentProcess(), &own, &unused1, &unused2, &unused3)) {
        SetLastError(ERROR_GEN_FAILURE);
    } else if (CompareFileTime(&started, &own) > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (OpenProcessToken(starter, TOKEN_QUERY | TOKEN_DUPLICATE, &token)) {
        if (!DuplicateToken(token, SecurityIdentification, &identification))
            identification = nullptr;
        CloseHandle(token);
    }
    DWORD error = GetLastError();
    CloseHandle(starter);
    SetLastError(error);
    return identification;
}

// The process that started this copy: the first process of the run, which
// waits for it (Windows makes the process that asked for the elevation the
// parent of the elevated one). Its account's identification token, or null.
// A copy that runs as another account (an administrator's password typed
// for a standard user, or the separate account some systems elevate to)
// may open another account's process only with the debug privilege, which
// an elevated administrator holds: it is turned on for that alone.
static HANDLE OpenStarterToken()
{
    PROCESS_BASIC_INFORMATION basic;
    ZeroMemory(&basic, sizeof(basic));
    if (gSys.NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) <
        0)
        return nullptr;
    DWORD id = (DWORD)basic.InheritedFromUniqueProcessId;
    HANDLE token = OpenStartedBeforeToken(id);
    if (token == nullptr && GetLastError() == ERROR_ACCESS_DENIED && SetOwnPrivilege(L"SeDebugPrivilege", true)) {
        token = OpenStartedBeforeToken(id);
        SetOwnPrivilege(L"SeDebugPrivilege", false);
    }
    return token;
}

bool ConfirmHeldFolder()
{
    // Kept for the rest of the run: every folder found below the held one,
    // and every source read or linked, is checked against it too.
    KeepStarterToken(OpenStarterToken());
    if (StarterMayMakeIn())
        return true;
    WideString folder = {nullptr, 0, 0};
    HeldFolderName(&folder);
    bool agreed = AgreedToUseOwnRights(QuestionFolder, UiCopyFolderNotTheUsers, TextOf(&folder));
    MemFree(folder.data);
    return agreed;
}

bool AcceptListBytes(const BYTE* data, DWORD size)
{
    if (gElevatedChild) {
        BYTE digest[ListDigestBytes];
        if (!gNotedList.held || size != gNotedList.bytes || !DigestBytes(data, size, digest))
            return false;
        // Every byte compared: no early end tells how much matched.
        BYTE differ = 0;
        for (int i = 0; i < ListDigestBytes; ++i)
            differ |= (BYTE)(digest[i] ^ gNotedList.digest[i]);
        return differ == 0;
    }
    gReadList.held = false;
    if (gCanElevate && DigestBytes(data, size, gReadList.digest)) {
        gReadList.bytes = size;
        gReadList.held = true;
    }
    return true;
}

bool NoteListCount(const wchar_t* value)
{
    // Digits only, no leading zero, within 32 bits: the text %lu writes.
    TextCount n = TextLength(value);
    if (n == 0 || n > 10 || (n > 1 && value[0] == L'0'))
        return false;
    unsigned long long count = 0;
    for (TextCount i = 0; i < n; ++i) {
        if (value[i] < L'0' || value[i] > L'9')
            return false;
        count = count * 10 + (unsigned)(value[i] - L'0');
    }
    if (count > MAXDWORD)
        return false;
    gNotedList.bytes = (DWORD)count;
    return true;
}

bool NoteListDigest(const wchar_t* value)
{
    if (TextLength(value) != ListDigestBytes * 2 || !ReadHexBytes(value, gNotedList.digest, ListDigestBytes))
        return false;
    gNotedList.held = true;
    return true;
}

// " /~b=<bytes> /~s=<digest>" of the list this process read.
static void AppendListBinding(WideString* line)
{
    wchar_t text[96];
    wsprintfW(text, L" /~b=%lu /~s=", (unsigned long)gReadList.bytes);
    WideString::Append(line, text, WholeText);
    wchar_t hex[ListDigestBytes * 2];
    WriteHexBytes(gReadList.digest, ListDigestBytes, hex);
    WideString::Append(line, hex, ListDigestBytes * 2);
}

static void AppendText(WideString* line, const wchar_t* text)
{
    WideString::Append(line, text, WholeText);
}

static const wchar_t* KindCode(LinkKind kind)
{
    if ((unsigned)kind >= 5)
        return kKindCodes[KindSymlink];
    return kKindCodes[kind];
}

bool CopyProgramPath(WideString* out)
{
    // This module's own file, never a name the start would search for (in
    // the current folder first): the file the first token named may be
    // another program. Grown until the whole path fits, a long one too.
    DWORD chars = PathBufferChars;
    for (;;) {
        WideString::Reserve(out, chars);
        DWORD n = gSys.GetModuleFileNameW(nullptr, out->data, chars);
        if (n == 0) {
            WideString::Resize(out, 0);
            return false;
        }
        if (n < chars) {
            WideString::Resize(out, n);
            break;
        }
        if (chars >= (DWORD)RelaunchLineLimit + 1) {
            WideString::Resize(out, 0);
            return false;
        }
        chars *= 2;
    }
    // The copy's session may not have the drive the program lies on.
    WideString module = *out;
    *out = WideString{nullptr, 0, 0};
    DriveFreePath(TextOf(&module), out);
    MemFree(module.data);
    return true;
}

void AppendRelaunchDestination(WideString* line)
{
    AppendText(line, TextOf(&gDestination));
    if (EndsWithPlaceholderLevel(TextOf(&gDestination), gDestination.length))
        AppendText(line, L"\\*");
    AppendText(line, L"\\");
    AppendText(line, TextOf(&gNameMask));
    AppendText(line, L".");
    AppendText(line, TextOf(&gExtMask));
}

bool FormatRelaunchParameters(WideString* line)
{
    const wchar_t* base = gUseBaseFolder ? TextOf(&gBaseFolder) : L"-";
    const wchar_t* quoted[] = {base, TextOf(&gSource), TextOf(&gDestination), TextOf(&gNameMask), TextOf(&gExtMask)};
    for (const wchar_t* field : quoted)
        if (HasDoubleQuote(field))
            return false;

    // The numbers are short; the paths are appended unformatted so that
    // the formatter's 1024-character limit never cuts them.
    wchar_t numbers[96];
    wsprintfW(numbers, L"/~1=%d /~2=%d /~h=%d /~a=%d /~k=%d", gStartIndex, gDoneCount, (int)(INT_PTR)gOwnerWindow,
              gCopyAttributesToLinks ? 1 : 0, gFollowLinkDirs ? 1 : 0);
    WideString::Assign(line, numbers, WholeText);
    // The copy links a list only as this process read it.
    bool isList = TextOf(&gSource)[0] == L'@';
    if (isList && gReadList.held)
        AppendListBinding(line);
    bool drivesPassed = AppendCopyDrives(line);
    // The copy makes nothing unless the destination's folder is still the
    // one this process sees.
    AppendHeldFolder(line);
    wsprintfW(numbers, L" /l=%d /r=\"", gLevels);
    AppendText(line, numbers);
    AppendText(line, base);
    AppendText(line, L"\" /sf");
    AppendText(line, KindCode(gFileKind));
    AppendText(line, L" /sd");
    AppendText(line, KindCode(gFolderKind));
    AppendText(line, gQuiet ? L" /q+" : L" /q-");
    // Always /n+: the destination argument carries the folder and both
    // masks, an empty name mask included, and the copy must take it as is
    // rather than append a default link name.
    AppendText(line, L" /n+ \"");
    AppendText(line, TextOf(&gSource));
    AppendText(line, L"\" \"");
    AppendRelaunchDestination(line);
    AppendText(line, L"\"");

    // The program path, its quotes and the space before the parameters
    // share the command line's limit.
    WideString program = {nullptr, 0, 0};
    bool fits = CopyProgramPath(&program) && line->length + program.length + 3 < RelaunchLineLimit;
    MemFree(program.data);
    return fits && drivesPassed && (!isList || gReadList.held);
}

void CopyStartFolder(WideString* out)
{
    // Near this process's current folder, given by its target as the
    // program is (the copy's session may not have its drive). The copy
    // sets the folders its lines need from its line, so a folder the start
    // cannot take (more than MAX_PATH - 2 characters: the start adds a
    // backslash, and a longer one makes it fail) is replaced by the system
    // folder.
    wchar_t* folder = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    DWORD length = GetCurrentDirectoryW(PathBufferChars, folder);
    WideString::Resize(out, 0);
    if (length != 0 && length < (DWORD)PathBufferChars)
        DriveFreePath(folder, out);
    if (out->length == 0 || out->length > MAX_PATH - 2) {
        UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        WideString::Assign(out, folder, n < MAX_PATH ? n : 0);
    }
    MemFree(folder);
}

UINT RelaunchElevated()
{
    // A process that is elevated already, or is the copy, never starts
    // another one.
    if (!gCanElevate)
        return ExitRelaunchFailed;
    WideString parameters = {nullptr, 0, 0};
    if (!FormatRelaunchParameters(&parameters)) {
        MemFree(parameters.data);
        // The user would otherwise see the button do nothing.
        NoteRelaunchRefused(UiRelaunchNotFormed, 0);
        return ExitRelaunchFailed;
    }

    WideString program = {nullptr, 0, 0};
    CopyProgramPath(&program);
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    // The consent prompt comes up in front of the file manager.
    info.hwnd = BoxOwner();
    info.lpVerb = L"runas";
    info.lpFile = TextOf(&program);
    info.lpParameters = TextOf(&parameters);
    WideString start = {nullptr, 0, 0};
    CopyStartFolder(&start);
    info.lpDirectory = TextOf(&start);
    info.nShow = SW_SHOWNORMAL;
    // The copy's box disables the owner while it is up; a copy that is
    // killed or ends abnormally leaves it so.
    HWND owner = BoxOwner();
    bool ownerEnabled = owner != nullptr && IsWindowEnabled(owner);
    BOOL started = gSys.ShellExecuteExW(&info);
    DWORD error = GetLastError();
    MemFree(start.data);
    MemFree(parameters.data);
    MemFree(program.data);

    if (!started || info.hProcess == nullptr) {
        // Declining at the consent prompt is the user's own answer.
        if (started || error != ERROR_CANCELLED) {
            NoteRelaunchRefused(UiRelaunchNotStarted, started ? 0 : error);
            return ExitRelaunchFailed;
        }
        return ExitAborted;
    }
    gSys.WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = ExitRelaunchFailed;
    if (!gSys.GetExitCodeProcess(info.hProcess, &code))
        code = ExitRelaunchFailed;
    CloseHandle(info.hProcess);
    if (ownerEnabled && IsWindow(owner) && !IsWindowEnabled(owner))
        EnableWindow(owner, TRUE);
    // Items this process passed over before the relaunch belong to the run
    // the caller sees: the copy cannot know of them.
    if (code == ExitDone && gRunStatus != 0)
        code = (DWORD)gRunStatus;
    return code;
}
