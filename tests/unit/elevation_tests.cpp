#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/command_line.h"
#include "run/elevation.h"
#include "run/copy_drives.h"
#include "test_support.h"
#include "base/path_helpers.h"
#include "platform.h"

namespace {

// The binding of a list whose bytes are "abc": its SHA-256 digest is the
// standard's own test vector.
#define ABC_BINDING L" /~b=3 /~s=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"

// The line with the folder the copy holds: C:\dst is not there, so the
// deepest folder of it that exists is the drive's root.
static std::wstring WithHeld(const std::wstring& line)
{
    size_t at = line.find(L" /l=");
    return at == std::wstring::npos ? line : line.substr(0, at) + HeldFolderOption(L"C:") + line.substr(at);
}

// What the faked platform answers, and what the code under test asked of it.
struct Fake {
    // Device "\\.\SymLink".
    bool deviceOpens;
    int deviceOpenCalls;
    std::wstring deviceName;
    DWORD deviceAccess, deviceShare, deviceDisposition, deviceFlags;
    bool deviceSecurityOrTemplateGiven;
    HANDLE deviceHandle;

    // Token and privilege.
    bool tokenOpens;
    int tokenOpenCalls;
    DWORD tokenAccess;
    HANDLE tokenHandle;
    bool lookupSucceeds;
    bool lookupSystemGiven;
    std::wstring privilegeName;
    BOOL adjustResult;
    DWORD adjustError;
    int adjustCalls;
    BOOL adjustDisableAll;
    DWORD adjustCount, adjustAttributes, adjustLength;
    LUID adjustLuid;
    bool adjustPreviousAsked;

    // Message boxes.
    int boxAnswer;
    int boxCalls;
    HWND boxOwner;
    std::wstring boxText, boxCaption;
    UINT boxType;

    // Elevated start.
    BOOL shellResult;
    DWORD shellError;
    HANDLE shellProcess;
    int shellCalls;
    SHELLEXECUTEINFOW shellInfo;
    std::wstring shellVerb, shellFile, shellParameters;
    std::wstring shellDirectory;  // "<none>" when not given
    int waitCalls;
    HWND disableOnWait;    // a window the copy's box disables, then ends
    HANDLE waitHandle;
    DWORD waitTimeout;
    BOOL exitCodeResult;
    DWORD childExitCode;

    // The program's own module file.
    std::wstring modulePath;
    int moduleCalls;
};

Fake gFake;

HANDLE WINAPI FakeCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // Only the driver's device is faked; the folders the run holds open
    // are real.
    if (std::wstring(name) != L"\\\\.\\SymLink")
        return CreateFileW(name, access, share, security, disposition, flags, templateFile);
    ++gFake.deviceOpenCalls;
    gFake.deviceName = name;
    gFake.deviceAccess = access;
    gFake.deviceShare = share;
    gFake.deviceDisposition = disposition;
    gFake.deviceFlags = flags;
    gFake.deviceSecurityOrTemplateGiven = security != nullptr || templateFile != nullptr;
    if (!gFake.deviceOpens) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A real handle, so that the code under test can close it for real.
    gFake.deviceHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return gFake.deviceHandle;
}

BOOL WINAPI FakeOpenProcessToken(HANDLE, DWORD access, PHANDLE token)
{
    ++gFake.tokenOpenCalls;
    gFake.tokenAccess = access;
    if (!gFake.tokenOpens) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    gFake.tokenHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    *token = gFake.tokenHandle;
    return TRUE;
}

BOOL WINAPI FakeLookupPrivilegeValue(LPCWSTR system, LPCWSTR name, PLUID luid)
{
    gFake.lookupSystemGiven = system != nullptr;
    gFake.privilegeName = name;
    if (!gFake.lookupSucceeds) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    luid->LowPart = 42;
    luid->HighPart = 7;
    return TRUE;
}

BOOL WINAPI FakeAdjustTokenPrivileges(HANDLE, BOOL disableAll, PTOKEN_PRIVILEGES privileges, DWORD length,
                                      PTOKEN_PRIVILEGES previous, PDWORD returnLength)
{
    ++gFake.adjustCalls;
    gFake.adjustDisableAll = disableAll;
    gFake.adjustCount = privileges->PrivilegeCount;
    gFake.adjustLuid = privileges->Privileges[0].Luid;
    gFake.adjustAttributes = privileges->Privileges[0].Attributes;
    gFake.adjustLength = length;
    gFake.adjustPreviousAsked = previous != nullptr || returnLength != nullptr;
    SetLastError(gFake.adjustError);
    return gFake.adjustResult;
}

int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    ++gFake.boxCalls;
    gFake.boxOwner = owner;
    gFake.boxText = text;
    gFake.boxCaption = caption;
    gFake.boxType = type;
    return gFake.boxAnswer;
}

BOOL WINAPI FakeShellExecuteEx(SHELLEXECUTEINFOW* info)
{
    ++gFake.shellCalls;
    gFake.shellInfo = *info;
    gFake.shellVerb = info->lpVerb != nullptr ? info->lpVerb : L"<null>";
    gFake.shellFile = info->lpFile != nullptr ? info->lpFile : L"<null>";
    gFake.shellParameters = info->lpParameters != nullptr ? info->lpParameters : L"<null>";
    gFake.shellDirectory = info->lpDirectory != nullptr ? info->lpDirectory : L"<none>";
    info->hProcess = gFake.shellProcess;
    SetLastError(gFake.shellError);
    return gFake.shellResult;
}

DWORD WINAPI FakeWait(HANDLE handle, DWORD timeout)
{
    ++gFake.waitCalls;
    if (gFake.disableOnWait != nullptr)
        EnableWindow(gFake.disableOnWait, FALSE);
    gFake.waitHandle = handle;
    gFake.waitTimeout = timeout;
    return WAIT_OBJECT_0;
}

BOOL WINAPI FakeGetExitCode(HANDLE, LPDWORD code)
{
    if (!gFake.exitCodeResult)
        return FALSE;
    *code = gFake.childExitCode;
    return TRUE;
}

// As the system gives a module's path: a buffer too small gets as much as
// fits, terminated, and the call returns its size.
DWORD WINAPI FakeModuleFileName(HMODULE module, LPWSTR buffer, DWORD chars)
{
    ++gFake.moduleCalls;
    if (module != nullptr || gFake.modulePath.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    DWORD n = (DWORD)gFake.modulePath.size();
    if (n >= chars) {
        CopyMemory(buffer, gFake.modulePath.data(), (chars - 1) * sizeof(wchar_t));
        buffer[chars - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return chars;
    }
    CopyMemory(buffer, gFake.modulePath.c_str(), (n + 1) * sizeof(wchar_t));
    return n;
}

bool HandleIsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

void SetText(WideString* s, const wchar_t* text)
{
    WideString::Assign(s, text, WholeText);
}

class ElevationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState();
        LoadUiStrings(L"");
        gConfirmSymlinkElevation = true;
        gFake = Fake();
        gFake.tokenOpens = true;
        gFake.lookupSucceeds = true;
        gFake.adjustResult = TRUE;
        gFake.boxAnswer = IDCANCEL;
        gFake.shellResult = TRUE;
        gFake.shellProcess = (HANDLE)(INT_PTR)0x4242;
        gFake.exitCodeResult = TRUE;
        gSys.CreateFileW = FakeCreateFile;
        gSys.OpenProcessToken = FakeOpenProcessToken;
        gSys.LookupPrivilegeValueW = FakeLookupPrivilegeValue;
        gSys.AdjustTokenPrivileges = FakeAdjustTokenPrivileges;
        gSys.MessageBoxW = FakeMessageBox;
        gSys.ShellExecuteExW = FakeShellExecuteEx;
        gSys.WaitForSingleObject = FakeWait;
        gSys.GetExitCodeProcess = FakeGetExitCode;
        gSys.GetModuleFileNameW = FakeModuleFileName;
    }

    // The run state of the relaunch example: symbolic links for files,
    // relative ones if possible for folders, one list file, all items.
    void SetExampleState()
    {
        gCanElevate = true;
        gFileKind = KindSymlink;
        gFolderKind = KindRelativeSymlinkIfPossible;
        SetText(&gSource, L"@C:\\tmp\\list.txt");
        // The list as this process read it.
        EXPECT_TRUE(AcceptListBytes((const BYTE*)"abc", 3));
        SetText(&gDestination, L"C:\\dst");
        SetText(&gNameMask, L"*");
        SetText(&gExtMask, L"*");
        gFake.modulePath = L"C:\\Tools\\Quorvane.exe";
    }

    std::wstring Format(bool* ok = nullptr)
    {
        WideString line = {nullptr, 0, 0};
        bool result = FormatRelaunchParameters(&line);
        if (ok != nullptr)
            *ok = result;
        std::wstring text = TextOf(&line);
        MemFree(line.data);
        return text;
    }
};

// ---- Capability check ----------------------------------------------------

enum Probe { ProbeNothing, ProbeDevice, ProbePrivilege };

struct CapabilityCase {
    const char* name;
    LinkKind fileKind, folderKind;
    bool preVista, quiet, canElevate, confirm;
    bool deviceOpens, tokenOpens, lookupSucceeds;
    BOOL adjustResult;
    DWORD adjustError;
    int boxAnswer;
    // Expected.
    CapabilityAction action;
    UINT exitCode;
    bool available;
    Probe probe;
    int boxId;              // 0: no box
    LinkKind fileAfter, folderAfter;
};

const LinkKind N = KindNative, S = KindSymlink, IfN = KindSymlinkIfNecessary;
const CapabilityAction Run = CapabilityRunBatch, Relaunch = CapabilityRelaunch, End = CapabilityEndRun;

const CapabilityCase kCapabilityCases[] = {
    // name                         file fold  preV  quiet canE  conf  dev   tok   look  adj    err   box       action  code avail  probe           box file fold
    {"both native, Vista",            N,  N,   false, false, true, true, false, true, true, TRUE,  0,    IDRETRY,  Run,      0, false, ProbeNothing,   0,  N,   N},
    {"both native, pre-Vista",        N,  N,   true,  false, false,true, false, true, true, TRUE,  0,    IDRETRY,  Run,      0, false, ProbeNothing,   0,  N,   N},
    {"privilege enabled",             IfN, N,  false, false, true, true, false, true, true, TRUE,  0,    IDRETRY,  Run,      0, true,  ProbePrivilege, 0,  IfN, N},
    {"not all assigned, confirm on",  S,  S,   false, false, true, true, false, true, true, TRUE,  1300, IDRETRY,  Relaunch, 0, false, ProbePrivilege, 0,  S,   S},
    {"adjust fails, confirm on",      N,  S,   false, false, true, true, false, true, true, FALSE, 5,    IDRETRY,  Relaunch, 0, false, ProbePrivilege, 0,  N,   S},
    {"confirm off, Retry",            S,  S,   false, false, true, false,false, false,true, TRUE,  0,    IDRETRY,  Relaunch, 0, false, ProbePrivilege, 11, S,   S},
    {"confirm off, Cancel",           S,  S,   false, false, true, false,false, true, true, TRUE,  1300, IDCANCEL, End,      1, false, ProbePrivilege, 11, S,   S},
    {"quiet without privilege",       S,  N,   false, true,  true, false,false, true, false,TRUE,  0,    IDRETRY,  End,      1, false, ProbePrivilege, 0,  S,   N},
    {"quiet, privilege enabled",      S,  N,   false, true,  true, true, false, true, true, TRUE,  0,    IDRETRY,  Run,      0, true,  ProbePrivilege, 0,  S,   N},
    {"no elevation possible",         S,  S,   false, false, false,true, false, true, false,TRUE,  0,    IDRETRY,  Run,      0, false, ProbePrivilege, 0,  S,   S},
    {"no elevation, confirm off",     S,  S,   false, false, false,false,false, true, true, TRUE,  1300, IDRETRY,  Run,      0, false, ProbePrivilege, 0,  S,   S},
    {"no elevation, quiet",           S,  S,   false, true,  false,true, false, true, false,TRUE,  0,    IDRETRY,  End,      1, false, ProbePrivilege, 0,  S,   S},
    {"pre-Vista, driver present",     S,  N,   true,  false, false,true, true,  true, true, TRUE,  0,    IDRETRY,  Run,      0, true,  ProbeDevice,    0,  S,   N},
    {"pre-Vista, no driver, quiet",   S,  N,   true,  true,  false,true, false, true, true, TRUE,  0,    IDRETRY,  End,      1, false, ProbeDevice,    0,  S,   N},
    {"pre-Vista, no driver, Retry",   S,  IfN, true,  false, false,true, false, true, true, TRUE,  0,    IDRETRY,  Run,      0, true,  ProbeDevice,    12, N,   N},
    {"pre-Vista, no driver, Cancel",  S,  IfN, true,  false, false,true, false, true, true, TRUE,  0,    IDCANCEL, End,      1, false, ProbeDevice,    12, S,   IfN},
};

TEST_F(ElevationTest, CapabilityDecisionTable)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    for (const CapabilityCase& c : kCapabilityCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        gFileKind = c.fileKind;
        gFolderKind = c.folderKind;
        gPreVista = c.preVista;
        gQuiet = c.quiet;
        gCanElevate = c.canElevate;
        gConfirmSymlinkElevation = c.confirm;
        gOwnerWindow = owner;
        gFake.deviceOpens = c.deviceOpens;
        gFake.tokenOpens = c.tokenOpens;
        gFake.lookupSucceeds = c.lookupSucceeds;
        gFake.adjustResult = c.adjustResult;
        gFake.adjustError = c.adjustError;
        gFake.boxAnswer = c.boxAnswer;

        CapabilityDecision d = DecideSymlinkCapability();

        EXPECT_EQ(d.action, c.action);
        if (c.action == CapabilityEndRun)
            EXPECT_EQ(d.exitCode, c.exitCode);
        EXPECT_EQ(gSymlinksAvailable, c.available);
        EXPECT_EQ(gFake.deviceOpenCalls, c.probe == ProbeDevice ? 1 : 0);
        EXPECT_EQ(gFake.tokenOpenCalls, c.probe == ProbePrivilege ? 1 : 0);
        EXPECT_EQ(gFake.boxCalls, c.boxId != 0 ? 1 : 0);
        if (c.boxId != 0) {
            EXPECT_EQ(gFake.boxText, GetUiString(c.boxId));
            EXPECT_EQ(gFake.boxCaption, L"Quorvane");
            EXPECT_EQ(gFake.boxType, (UINT)(MB_ICONWARNING | MB_RETRYCANCEL));
            EXPECT_EQ(gFake.boxOwner, owner);
        }
        EXPECT_EQ(gFileKind, c.fileAfter);
        EXPECT_EQ(gFolderKind, c.folderAfter);
        EXPECT_EQ(gFake.shellCalls, 0);  // the decision itself never starts a copy
    }
    // An owner that was closed is dropped: the question is still asked.
    DestroyWindow(owner);
    SetUp();
    gFileKind = KindSymlink;
    gCanElevate = true;
    gConfirmSymlinkElevation = false;
    gFake.adjustError = ERROR_NOT_ALL_ASSIGNED;
    gFake.boxAnswer = IDRETRY;
    gOwnerWindow = owner;
    EXPECT_EQ(DecideSymlinkCapability().action, CapabilityRelaunch);
    EXPECT_EQ(gFake.boxCalls, 1);
    EXPECT_EQ(gFake.boxOwner, (HWND) nullptr);
}

TEST_F(ElevationTest, DriverProbeOpensTheDeviceOnlyAndClosesIt)
{
    gFake.deviceOpens = true;
    EXPECT_TRUE(ProbeSymlinkDriver());
    EXPECT_EQ(gFake.deviceName, L"\\\\.\\SymLink");
    EXPECT_EQ(gFake.deviceAccess, (DWORD)(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(gFake.deviceShare, 0u);
    EXPECT_EQ(gFake.deviceDisposition, (DWORD)OPEN_EXISTING);
    EXPECT_EQ(gFake.deviceFlags, 0u);
    EXPECT_FALSE(gFake.deviceSecurityOrTemplateGiven);
    EXPECT_FALSE(HandleIsOpen(gFake.deviceHandle));

    gFake.deviceOpens = false;
    EXPECT_FALSE(ProbeSymlinkDriver());
}

TEST_F(ElevationTest, PrivilegeRequestAndTokenIsClosed)
{
    gFake.adjustError = 0;
    EXPECT_TRUE(EnableSymlinkPrivilege());
    EXPECT_EQ(gFake.tokenAccess, (DWORD)TOKEN_ADJUST_PRIVILEGES);
    EXPECT_FALSE(gFake.lookupSystemGiven);
    EXPECT_EQ(gFake.privilegeName, L"SeCreateSymbolicLinkPrivilege");
    EXPECT_EQ(gFake.adjustDisableAll, FALSE);
    EXPECT_EQ(gFake.adjustCount, 1u);
    EXPECT_EQ(gFake.adjustLuid.LowPart, 42u);
    EXPECT_EQ(gFake.adjustLuid.HighPart, 7);
    EXPECT_EQ(gFake.adjustAttributes, (DWORD)SE_PRIVILEGE_ENABLED);
    EXPECT_EQ(gFake.adjustLength, (DWORD)sizeof(TOKEN_PRIVILEGES));
    EXPECT_FALSE(gFake.adjustPreviousAsked);
    EXPECT_FALSE(HandleIsOpen(gFake.tokenHandle));

    // A failed look-up still closes the token and never adjusts.
    gFake = Fake();
    gFake.tokenOpens = true;
    EXPECT_FALSE(EnableSymlinkPrivilege());
    EXPECT_EQ(gFake.adjustCalls, 0);
    EXPECT_FALSE(HandleIsOpen(gFake.tokenHandle));
}

// The real token: the privilege is enabled exactly where the token holds it
// (an elevated or privileged user on Windows). Under Wine the look-up of the
// privilege fails, which is what every real run there meets.
TEST_F(ElevationTest, RealTokenEnablesThePrivilegeOnlyWhereItHoldsIt)
{
    InitSystemCalls();
    EXPECT_EQ(EnableSymlinkPrivilege(), TokenHoldsSymlinkPrivilege());
    if (UnderWine())
        EXPECT_FALSE(EnableSymlinkPrivilege());
}

TEST_F(ElevationTest, CheckReturnsWhenTheBatchIsToRun)
{
    gFileKind = KindSymlink;
    gFake.adjustError = 0;
    UINT code = 77;
    EXPECT_TRUE(CheckSymlinkCapability(&code));
    EXPECT_EQ(code, 77u);
    EXPECT_TRUE(gSymlinksAvailable);
}

// ---- Relaunch line -------------------------------------------------------

TEST_F(ElevationTest, ParameterTextOfTheExample)
{
    SetExampleState();
    bool ok = false;
    EXPECT_EQ(Format(&ok), WithHeld(L"/~1=0 /~2=0 /~h=0 /~a=0 /~k=0" ABC_BINDING L" /l=0 /r=\"-\" /sf /sdr? /q- /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\*.*\""));
    EXPECT_TRUE(ok);
}

TEST_F(ElevationTest, ParameterTextVariants)
{
    struct Case {
        const char* name;
        int start, done, levels;
        INT_PTR owner;
        bool useBase, quiet;
        const wchar_t* base;
        int fileKind, folderKind;
        const wchar_t* nameMask;
        const wchar_t* extMask;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"empty extension mask", 0, 0, 0, 0, false, false, L"", 2, 4, L"*", L"",
         L"/~1=0 /~2=0 /~h=0 /~a=0 /~k=0" ABC_BINDING L" /l=0 /r=\"-\" /sf /sdr? /q- /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\*.\""},
        {"empty name mask keeps /n+", 0, 0, 0, 0, false, false, L"", 2, 4, L"", L"cfg",
         L"/~1=0 /~2=0 /~h=0 /~a=0 /~k=0" ABC_BINDING L" /l=0 /r=\"-\" /sf /sdr? /q- /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\.cfg\""},
        {"resume at item 5 after 2 links", 5, 2, 1, 0x10020, true, true, L"C:\\src\\", 0, 1, L"*", L"*",
         L"/~1=5 /~2=2 /~h=65568 /~a=0 /~k=0" ABC_BINDING L" /l=1 /r=\"C:\\src\\\" /sf- /sd? /q+ /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\*.*\""},
        {"signed owner, levels, odd kinds", 0, 0, -1, (INT_PTR)(int)0x80000010, true, false, L"", 3, 7, L"x", L"y",
         L"/~1=0 /~2=0 /~h=-2147483632 /~a=0 /~k=0" ABC_BINDING L" /l=-1 /r=\"\" /sfr /sd /q- /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\x.y\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetExampleState();
        gStartIndex = c.start;
        gDoneCount = c.done;
        gLevels = c.levels;
        gOwnerWindow = (HWND)c.owner;
        gUseBaseFolder = c.useBase;
        gQuiet = c.quiet;
        SetText(&gBaseFolder, c.base);
        gFileKind = (LinkKind)c.fileKind;
        gFolderKind = (LinkKind)c.folderKind;
        SetText(&gNameMask, c.nameMask);
        SetText(&gExtMask, c.extMask);
        EXPECT_EQ(Format(), WithHeld(c.expected));
    }
}

// The copy reads the line with the program's own command-line grammar and
// must get back the same run state.
TEST_F(ElevationTest, ParameterTextReadsBackToTheSameRunState)
{
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        SetUp();
        SetExampleState();
        gStartIndex = 3 + kind;
        gDoneCount = kind;
        gLevels = kind - 2;
        gOwnerWindow = (HWND)(INT_PTR)(1000 + kind);
        gUseBaseFolder = kind % 2 == 0;
        SetText(&gBaseFolder, L"C:\\My Files\\src\\");
        gQuiet = kind % 2 == 1;
        gFileKind = (LinkKind)kind;
        gFolderKind = (LinkKind)(4 - kind);
        SetText(&gSource, L"C:\\My Files\\src\\one item.txt");
        SetText(&gDestination, L"C:\\dst dir");
        SetText(&gNameMask, kind == 1 ? L"" : L"n*");
        SetText(&gExtMask, kind == 2 ? L"" : L"tar.gz");
        std::wstring line = L"\"C:\\Tools\\Quorvane.exe\" " + Format();

        int start = gStartIndex, done = gDoneCount, levels = gLevels;
        HWND owner = gOwnerWindow;
        bool useBase = gUseBaseFolder, quiet = gQuiet;
        LinkKind fileKind = gFileKind, folderKind = gFolderKind;
        std::wstring destination = std::wstring(L"C:\\dst dir\\") + TextOf(&gNameMask) + L"." + TextOf(&gExtMask);

        ResetRunState();
        gCanElevate = true;
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        CommandArgs args = {};
        ASSERT_EQ(ParseCommandLine(buffer.data(), &args), 0);
        EXPECT_TRUE(gElevatedChild);
        EXPECT_FALSE(gCanElevate);
        EXPECT_EQ(gStartIndex, start);
        EXPECT_EQ(gDoneCount, done);
        EXPECT_EQ(gLevels, levels);
        EXPECT_EQ(gOwnerWindow, owner);
        EXPECT_EQ(gUseBaseFolder, useBase);
        if (useBase)
            EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\My Files\\src\\");
        EXPECT_EQ(gQuiet, quiet);
        EXPECT_EQ(gFileKind, fileKind);
        EXPECT_EQ(gFolderKind, folderKind);
        EXPECT_TRUE(args.nameInDestination);
        EXPECT_STREQ(args.source, L"C:\\My Files\\src\\one item.txt");
        EXPECT_EQ(std::wstring(args.destination), destination);
    }
}

// Beyond the formatter's 1024 characters the line is still whole.
TEST_F(ElevationTest, LongLineIsNeverCut)
{
    SetExampleState();
    std::wstring base = L"C:\\" + std::wstring(1000, L'b');
    std::wstring source = L"@C:\\" + std::wstring(1000, L's') + L"\\list.txt";
    std::wstring destination = L"C:\\" + std::wstring(1020, L'd');
    gUseBaseFolder = true;
    SetText(&gBaseFolder, base.c_str());
    SetText(&gSource, source.c_str());
    SetText(&gDestination, destination.c_str());
    bool ok = false;
    std::wstring line = Format(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(line, WithHeld(L"/~1=0 /~2=0 /~h=0 /~a=0 /~k=0" ABC_BINDING L" /l=0 /r=\"" + base + L"\" /sf /sdr? /q- /n+ \"" +
                             source + L"\" \"" + destination + L"\\*.*\""));
}

TEST_F(ElevationTest, UnsafeLineRefusesTheRelaunchWithExit4)
{
    struct Case { const char* name; WideString* field; bool useBase; std::wstring text; };
    const std::wstring tooLong = L"@C:\\" + std::wstring(32700, L'x');
    const Case cases[] = {
        {"quote in base folder", &gBaseFolder, true, L"C:\\src\" /q+ \"x"},
        {"quote in source", &gSource, false, L"@C:\\tmp\\a\"b.txt"},
        {"quote in destination", &gDestination, false, L"C:\\dst\" /~1=9"},
        {"quote in name mask", &gNameMask, false, L"a\""},
        {"quote in extension mask", &gExtMask, false, L"\"x"},
        {"longer than a command line", &gSource, false, tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetExampleState();
        gUseBaseFolder = c.useBase;
        SetText(c.field, c.text.c_str());
        bool ok = true;
        Format(&ok);
        EXPECT_FALSE(ok);
        RemoveCopyDrives();
        EXPECT_EQ(RelaunchElevated(), 4u);
        EXPECT_EQ(gFake.shellCalls, 0);
        // The run ends with a box that says why, unless quiet.
        gFake.boxCalls = 0;
        ShowCopyRefusal();
        EXPECT_EQ(gFake.boxCalls, 1);
        EXPECT_EQ(gFake.boxText, GetUiString(UiRelaunchNotFormed));
        gQuiet = true;
        ShowCopyRefusal();
        EXPECT_EQ(gFake.boxCalls, 1);
        gQuiet = false;
    }
    // A quote in the base folder matters only while the base folder is on.
    SetUp();
    SetExampleState();
    SetText(&gBaseFolder, L"C:\\src\"");
    bool ok = false;
    Format(&ok);
    EXPECT_TRUE(ok);
}

// ---- Starting the copy ---------------------------------------------------

TEST_F(ElevationTest, StartsTheCopyWithRunasAndPassesItsExitCodeOn)
{
    SetExampleState();
    gStartIndex = 5;
    gDoneCount = 2;
    gConfirmSymlinkElevation = false;  // a relaunch after Retry asks nothing
    gFake.childExitCode = 90;
    EXPECT_EQ(RelaunchElevated(), 90u);
    ASSERT_EQ(gFake.shellCalls, 1);
    EXPECT_EQ(gFake.shellInfo.cbSize, (DWORD)sizeof(SHELLEXECUTEINFOW));
    EXPECT_EQ(gFake.shellInfo.fMask, (ULONG)SEE_MASK_NOCLOSEPROCESS);
    EXPECT_EQ(gFake.shellInfo.hwnd, nullptr);
    EXPECT_EQ(gFake.shellVerb, L"runas");
    EXPECT_EQ(gFake.shellFile, L"C:\\Tools\\Quorvane.exe");
    EXPECT_EQ(gFake.shellParameters,
              WithHeld(L"/~1=5 /~2=2 /~h=0 /~a=0 /~k=0" ABC_BINDING L" /l=0 /r=\"-\" /sf /sdr? /q- /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\*.*\""));
    // The copy starts in this process's current folder, where relative
    // list lines name the same items.
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(gFake.shellDirectory, current);
    EXPECT_EQ(gFake.shellInfo.nShow, SW_SHOWNORMAL);
    EXPECT_EQ(gFake.waitCalls, 1);
    EXPECT_EQ(gFake.waitHandle, (HANDLE)(INT_PTR)0x4242);
    EXPECT_EQ(gFake.waitTimeout, (DWORD)INFINITE);
    EXPECT_EQ(gFake.boxCalls, 0);
}

// The caller of the first process sees the status of the whole run: items
// this process passed over before the relaunch turn the copy's 0 into 3.
TEST_F(ElevationTest, StartFailuresGiveExitCodes)
{
    struct Case {
        const char* name; BOOL result; DWORD error; HANDLE process; BOOL exitCodeRead; DWORD childCode;
        int runStatus; UINT expected; bool box;
    };
    const HANDLE child = (HANDLE)(INT_PTR)0x4242;
    const Case cases[] = {
        {"copy ends with 0", TRUE, 0, child, TRUE, 0, 0, 0, false},
        {"copy ends with 1", TRUE, 0, child, TRUE, 1, 0, 1, false},
        {"copy ends with 0 after items passed over", TRUE, 0, child, TRUE, 0, ExitPassedOver, 3, false},
        {"copy ends with 90 after items passed over", TRUE, 0, child, TRUE, 90, ExitPassedOver, 90, false},
        {"copy ends with 1 after items passed over", TRUE, 0, child, TRUE, 1, ExitPassedOver, 1, false},
        {"copy passed items over itself", TRUE, 0, child, TRUE, 3, 0, 3, false},
        {"elevation declined", FALSE, ERROR_CANCELLED, nullptr, TRUE, 0, ExitPassedOver, 1, false},
        {"program not found", FALSE, ERROR_FILE_NOT_FOUND, nullptr, TRUE, 0, 0, 4, true},
        {"no process handle", TRUE, ERROR_CANCELLED, nullptr, TRUE, 0, 0, 4, true},
        // The copy ran and showed its own boxes; only its code is unknown.
        {"exit code unreadable", TRUE, 0, child, FALSE, 0, ExitPassedOver, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetExampleState();
        gRunStatus = c.runStatus;
        gFake.shellResult = c.result;
        gFake.shellError = c.error;
        gFake.shellProcess = c.process;
        gFake.exitCodeResult = c.exitCodeRead;
        gFake.childExitCode = c.childCode;
        RemoveCopyDrives();
        EXPECT_EQ(RelaunchElevated(), c.expected);
        EXPECT_EQ(gFake.waitCalls, c.process != nullptr && c.result ? 1 : 0);
        // A copy that could not be started is explained, with the system's
        // words for the failure where there is one.
        gFake.boxCalls = 0;
        ShowCopyRefusal();
        EXPECT_EQ(gFake.boxCalls, c.box ? 1 : 0);
        if (c.box) {
            std::wstring expected = GetUiString(UiRelaunchNotStarted);
            if (!c.result)
                expected += L"\n\n" + SystemErrorText(c.error);
            EXPECT_EQ(gFake.boxText, expected);
        }
    }
}

// The consent prompt comes up in front of the file manager's window. A copy
// that ends while its box has that window disabled (killed, or out of
// memory) leaves it enabled again; one disabled before the start stays so.
TEST_F(ElevationTest, CopyStartsInFrontOfItsOwnerAndLeavesItAsItWas)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    for (bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore);
        SetUp();
        SetExampleState();
        gOwnerWindow = owner;
        EnableWindow(owner, enabledBefore);
        gFake.disableOnWait = owner;
        gFake.childExitCode = 255;
        EXPECT_EQ(RelaunchElevated(), 255u);
        EXPECT_EQ(gFake.shellInfo.hwnd, owner);
        EXPECT_EQ(IsWindowEnabled(owner) != FALSE, enabledBefore);
    }
    DestroyWindow(owner);
}

// A DLL that is not one of the system's known DLLs is loaded from the
// system folder by its full path only: a file of that name beside the
// program is never taken.
TEST_F(ElevationTest, SystemLibrariesComeFromTheSystemFolderOnly)
{
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    HMODULE mpr = LoadSystemLibrary(L"mpr.dll");
    ASSERT_NE(mpr, nullptr);
    wchar_t loaded[MAX_PATH];
    GetModuleFileNameW(mpr, loaded, MAX_PATH);
    EXPECT_EQ(lstrcmpiW(std::wstring(loaded).substr(0, n + 1).c_str(), (std::wstring(system) + L"\\").c_str()), 0)
        << loaded;

    // A DLL beside the test executable, not in the system folder.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring planted = std::wstring(self).substr(0, std::wstring(self).rfind(L'\\') + 1) + L"quorvane-planted.dll";
    ASSERT_TRUE(CopyFileW(loaded, planted.c_str(), FALSE)) << GetLastError();
    EXPECT_EQ(LoadSystemLibrary(L"quorvane-planted.dll"), nullptr);

    // Found by its bare name beside the program, until the search is
    // limited to the system folder (Windows 7 with its update and later,
    // and Wine, have the call).
    HMODULE beside = LoadLibraryW(L"quorvane-planted.dll");
    EXPECT_NE(beside, nullptr);
    if (beside != nullptr)
        FreeLibrary(beside);
    EXPECT_TRUE(LimitDllSearch());
    HMODULE limited = LoadLibraryW(L"quorvane-planted.dll");
    EXPECT_EQ(limited, nullptr);
    if (limited != nullptr)
        FreeLibrary(limited);
    // The rest of the test process searches as before.
    typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
    SetDefaultDirectories restore =
        (SetDefaultDirectories)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (restore != nullptr)
        restore(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // The seam's connection call answers through the system's MPR.
    InitSystemCalls();
    wchar_t remote[MAX_PATH];
    DWORD chars = MAX_PATH;
    EXPECT_NE(gSys.WNetGetConnectionW(L"Q:", remote, &chars), (DWORD)ERROR_NO_NETWORK);
    DeleteFileW(planted.c_str());
}

// Already elevated, or itself the copy: no further copy, whatever asks.
TEST_F(ElevationTest, NoCopyWithoutElevationRight)
{
    SetExampleState();
    gCanElevate = false;
    EXPECT_EQ(RelaunchElevated(), 4u);
    EXPECT_EQ(gFake.shellCalls, 0);
}

// ---- Drives of the elevated copy -----------------------------------------

// What each drive letter is in the faked session: a network drive's remote
// name, or the device text a substituted drive or a volume links to.
struct FakeDrive {
    wchar_t letter;
    const wchar_t* remote;   // null: not a network drive
    const wchar_t* device;   // null: no such drive
    // A remembered connection that is not connected (as an elevated
    // session shows a drive mapped with "Reconnect at sign-in"): no device,
    // and the connection answers ERROR_CONNECTION_UNAVAIL with its remote.
    bool remembered = false;
    // What a failed query of the device answers; 0 for "no such device".
    DWORD queryError = 0;
};
std::vector<FakeDrive> gDrives;
struct DefineCall {
    DWORD flags;
    std::wstring name, target;
};
std::vector<DefineCall> gDefines;

const FakeDrive* FindDrive(LPCWSTR name)
{
    for (const FakeDrive& d : gDrives)
        if (d.letter == name[0] && name[1] == L':' && name[2] == 0)
            return &d;
    return nullptr;
}

DWORD WINAPI FakeConnection(LPCWSTR name, LPWSTR remote, LPDWORD chars)
{
    const FakeDrive* d = FindDrive(name);
    if (d == nullptr || d->remote == nullptr)
        return ERROR_NOT_CONNECTED;
    lstrcpynW(remote, d->remote, (int)*chars);
    return d->remembered ? ERROR_CONNECTION_UNAVAIL : NO_ERROR;
}

DWORD WINAPI FakeDevice(LPCWSTR name, LPWSTR device, DWORD chars)
{
    const FakeDrive* d = FindDrive(name);
    if (d == nullptr || d->device == nullptr) {
        SetLastError(d != nullptr && d->queryError != 0 ? d->queryError : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    DWORD n = (DWORD)lstrlenW(d->device);
    lstrcpynW(device, d->device, (int)chars);
    device[n + 1] = 0;
    return n + 2;
}

// Texts of the drives a define call added, kept while gDrives points at them.
std::vector<std::wstring*> gDefinedTexts;
BOOL gDefineResult = TRUE;

// A letter the session lacks is made; one it has stays as it was, as Wine
// keeps it (Windows would stack the new definition on it).
BOOL WINAPI FakeDefine(DWORD flags, LPCWSTR name, LPCWSTR target)
{
    gDefines.push_back({flags, name, target != nullptr ? target : L"(none)"});
    if (!gDefineResult) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if ((flags & DDD_REMOVE_DEFINITION) == 0 && target != nullptr) {
        // A remembered connection has no device: the definition is what
        // file calls follow then, and what the device query shows.
        FakeDrive* d = const_cast<FakeDrive*>(FindDrive(name));
        gDefinedTexts.push_back(new std::wstring(target));
        if (d == nullptr)
            gDrives.push_back({name[0], nullptr, gDefinedTexts.back()->c_str()});
        else if (d->device == nullptr && d->queryError == 0)
            d->device = gDefinedTexts.back()->c_str();
    }
    return TRUE;
}

class CopyDrivesTest : public ElevationTest {
protected:
    void SetUp() override
    {
        ElevationTest::SetUp();
        SetExampleState();
        gDrives.clear();
        gDefines.clear();
        gDefineResult = TRUE;
        gSys.WNetGetConnectionW = FakeConnection;
        gSys.QueryDosDeviceW = FakeDevice;
        gSys.DefineDosDeviceW = FakeDefine;
    }
    void TearDown() override
    {
        RemoveCopyDrives();
        gDrives.clear();
        for (std::wstring* text : gDefinedTexts)
            delete text;
        gDefinedTexts.clear();
    }
    // Reads a copy's command line, as the copy does before anything else.
    int ParseCopyLine(const std::wstring& options)
    {
        std::wstring line = L"Q.exe " + options + L" \"C:\\a.txt\" \"C:\\dst\"";
        buffer.assign(line.begin(), line.end());
        buffer.push_back(0);
        CommandArgs args = {};
        return ParseCommandLine(buffer.data(), &args);
    }
    std::vector<wchar_t> buffer;
};

// Every path of the run is looked at (the list file, its lines from the
// start index, the destination, the base folder when used) and a drive is
// passed on only when it is a network or a substituted one; a drive whose
// target names another drive brings that one too.
TEST_F(CopyDrivesTest, RelaunchLinePassesTheDrivesThePathsName)
{
    gDrives = {
        {L'C', nullptr, L"\\Device\\HarddiskVolume1"},
        {L'D', nullptr, L"\\Device\\HarddiskVolume2"},
        {L'K', nullptr, L"\\??\\C:\\k"},
        {L'L', nullptr, L"\\??\\C:\\lists"},
        {L'M', L"\\\\files\\music", L"\\Device\\LanmanRedirector\\;M:0000000000012345\\files\\music"},
        {L'N', L"\\\\server\\share", nullptr},
        {L'P', nullptr, L"\\??\\UNC\\server\\share\\deep"},
        {L'Q', nullptr, L"\\??\\N:\\q"},
        {L'R', nullptr, L"\\??\\Q:\\r"},
        {L'X', nullptr, L"\\??\\C:\\skipped"},
        {L'Y', nullptr, L"\\??\\C:\\unused base"},
    };
    // The item at the start index is the only one on K:.
    std::wstring itemText;
    std::vector<DWORD> itemStarts;
    SetItemPaths({L"x:\\before the start\\a.txt", L"K:\\b.txt", L"C:\\src\\e.txt", L"m:\\c.mp3", L"R:\\d.txt"},
                 &itemText, &itemStarts);
    ItemList items = gItems;
    gStartIndex = 1;
    SetText(&gSource, L"@L:\\list.txt");
    SetText(&gDestination, L"P:\\dst");
    SetText(&gBaseFolder, L"Y:\\");
    gUseBaseFolder = false;

    std::wstring line = Format();
    gItems = ItemList{nullptr, 0, 0, nullptr};
    EXPECT_EQ(line, L"/~1=1 /~2=0 /~h=0 /~a=0 /~k=0" ABC_BINDING L" /~d=\"K:C:\\k\" /~d=\"L:C:\\lists\" /~d=\"M:\\\\files\\music\" /~d=\"N:\\\\server\\share\" "
                    L"/~d=\"P:\\\\server\\share\\deep\" /~d=\"Q:N:\\q\" /~d=\"R:Q:\\r\" /~i=2 /l=0 /r=\"-\" /sf /sdr? /q- "
                    L"/n+ \"@L:\\list.txt\" \"P:\\dst\\*.*\"");

    // The base folder counts once it is used.
    gUseBaseFolder = true;
    gItems = ItemList{items.starts, 0, 0, items.text};
    line = Format();
    gItems = ItemList{nullptr, 0, 0, nullptr};
    EXPECT_NE(line.find(L"/~d=\"Y:C:\\unused base\" /~i=2 /l=0"), std::wstring::npos) << line;
}

// A drive's target or folder is whatever text the session holds for it
// (any program of the user can define a letter, or set "=X:" for the
// program it starts): one with a double quote would end the option's
// quotes early, and the rest would reach the copy as options, source and
// destination of its own. The relaunch is refused instead.
TEST_F(CopyDrivesTest, QuoteInADrivesTargetOrFolderRefusesTheRelaunch)
{
    const std::wstring injected = L"\" \"C:\\Users\\u\\evil.dll\" \"C:\\Windows\\System32\" \"";
    const std::wstring substituted = L"\\??\\C:\\k" + injected;
    const std::wstring remote = L"\\\\server\\share" + injected;
    const struct {
        const char* name;
        std::vector<FakeDrive> session;
        const wchar_t* driveFolder;   // "=K:", or null
        const wchar_t* destination;
    } cases[] = {
        {"substituted drive", {{L'K', nullptr, substituted.c_str()}}, nullptr, L"K:\\dst"},
        {"network drive", {{L'K', remote.c_str(), nullptr}}, nullptr, L"K:\\dst"},
        {"drive substituted on such a drive",
         {{L'K', nullptr, L"\\??\\L:\\k"}, {L'L', nullptr, substituted.c_str()}},
         nullptr,
         L"K:\\dst"},
        {"drive's own folder", {}, L"K:\\a\" \"C:\\Users\\u\\evil.dll\" \"C:\\Windows\\System32", L"C:\\dst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCopyDrives();
        gDrives = c.session;
        SetText(&gDestination, c.destination);
        if (c.driveFolder != nullptr) {
            ASSERT_TRUE(SetEnvironmentVariableW(L"=K:", c.driveFolder));
            NoteListLine(L"K:x", 0);
        }
        bool ok = true;
        std::wstring line = Format(&ok);
        EXPECT_FALSE(ok) << Narrow(line);
        gFake.shellCalls = 0;
        EXPECT_EQ(RelaunchElevated(), 4u);
        EXPECT_EQ(gFake.shellCalls, 0);
        SetEnvironmentVariableW(L"=K:", nullptr);
    }
}

// The copy is started from this program's own module file, never from the
// name the command line gave (a bare name would be searched for, in the
// current folder first), and a module on a network or substituted drive
// from that drive's target, followed through drives substituted on others.
TEST_F(CopyDrivesTest, CopyStartsFromTheProgramsOwnModuleByItsTarget)
{
    gDrives = {
        {L'C', nullptr, L"\\Device\\HarddiskVolume1"},
        {L'N', L"\\\\server\\share", nullptr},
        {L'P', nullptr, L"\\??\\N:\\p"},
        {L'Q', nullptr, L"\\??\\S:\\q"},
        {L'R', nullptr, L"\\??\\C:\\"},
        {L'S', nullptr, L"\\??\\C:\\progs"},
    };
    const std::wstring longPath = L"C:\\" + std::wstring(1500, L'x') + L"\\Quorvane.exe";
    const struct {
        std::wstring module;
        std::wstring started;
    } cases[] = {
        {L"C:\\Tools\\Quorvane.exe", L"C:\\Tools\\Quorvane.exe"},
        {L"N:\\Tools\\Quorvane.exe", L"\\\\server\\share\\Tools\\Quorvane.exe"},
        {L"R:\\Quorvane.exe", L"C:\\Quorvane.exe"},
        {L"s:\\Quorvane.exe", L"C:\\progs\\Quorvane.exe"},
        {L"Q:\\Quorvane.exe", L"C:\\progs\\q\\Quorvane.exe"},
        {L"P:\\x\\Quorvane.exe", L"\\\\server\\share\\p\\x\\Quorvane.exe"},
        {longPath, longPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module.substr(0, 40));
        gFake.shellCalls = 0;
        gFake.modulePath = c.module;
        EXPECT_EQ(RelaunchElevated(), 0u);
        ASSERT_EQ(gFake.shellCalls, 1);
        EXPECT_EQ(gFake.shellFile, c.started);
    }
    // A module path that cannot be read starts nothing.
    gFake.shellCalls = 0;
    gFake.modulePath.clear();
    EXPECT_EQ(RelaunchElevated(), 4u);
    EXPECT_EQ(gFake.shellCalls, 0);
}

// The copy starts in a folder its session has: the current folder, when it
// lies on a network or substituted drive, is given by that drive's target,
// followed through a drive substituted on another.
TEST_F(CopyDrivesTest, CopyStartFolderOnSuchADriveIsGivenByItsTarget)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_EQ(current[1], L':');
    wchar_t letter = (wchar_t)(current[0] & ~0x20);
    std::wstring rest = current + 2;
    wchar_t other = letter == L'R' ? L'Q' : L'R';
    std::wstring onOther = std::wstring(L"\\??\\") + other + L":\\inner";
    std::wstring longDevice = L"\\??\\C:\\" + std::wstring(MAX_PATH, L'l');
    // Start folders of MAX_PATH - 2 and MAX_PATH - 1 characters: the start
    // adds a backslash, and a folder longer than MAX_PATH - 2 makes it fail.
    ASSERT_LT(rest.size(), 200u);
    std::wstring fitting = L"C:\\" + std::wstring(MAX_PATH - 5 - rest.size(), L'f');
    std::wstring fittingDevice = L"\\??\\" + fitting;
    std::wstring oneOver = L"C:\\" + std::wstring(MAX_PATH - 4 - rest.size(), L'o');
    std::wstring oneOverDevice = L"\\??\\" + oneOver;
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const struct {
        const char* name;
        const wchar_t* device;        // what the current folder's drive links to
        const wchar_t* otherRemote;   // the other drive: a network drive, or
        const wchar_t* otherDevice;   // a substituted one
        std::wstring started;
    } cases[] = {
        {"a volume", L"\\Device\\HarddiskVolume1", nullptr, nullptr, current},
        {"substituted", L"\\??\\C:\\real", nullptr, nullptr, L"C:\\real" + rest},
        {"substituted for a root", L"\\??\\C:\\", nullptr, nullptr, L"C:" + rest},
        {"substituted on a network drive", onOther.c_str(), L"\\\\server\\share", nullptr,
         L"\\\\server\\share\\inner" + rest},
        {"substituted on a substituted drive", onOther.c_str(), nullptr, L"\\??\\C:\\outer",
         L"C:\\outer\\inner" + rest},
        // The start cannot take a folder of MAX_PATH characters or more;
        // the copy sets its folders from its line anyway.
        {"substituted for a folder too long to start in", longDevice.c_str(), nullptr, nullptr, system},
        {"start folder of MAX_PATH - 2 characters", fittingDevice.c_str(), nullptr, nullptr, fitting + rest},
        {"start folder of MAX_PATH - 1 characters", oneOverDevice.c_str(), nullptr, nullptr, system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gDrives = {{letter, nullptr, c.device}};
        if (c.otherRemote != nullptr || c.otherDevice != nullptr)
            gDrives.push_back({other, c.otherRemote, c.otherDevice});
        gFake.shellCalls = 0;
        EXPECT_EQ(RelaunchElevated(), 0u);
        ASSERT_EQ(gFake.shellCalls, 1);
        EXPECT_EQ(gFake.shellDirectory, c.started);
        EXPECT_LE(gFake.shellDirectory.size(), (size_t)MAX_PATH - 2);
    }
}

// The folders relative list lines were read against go on the line, but
// only those of lines from the start index on: the current folder for a
// relative line ("a.txt", "\x"), a drive's own folder for "X:name".
TEST_F(CopyDrivesTest, RelaunchLinePassesTheFoldersOfRelativeLinesFromTheStartIndex)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring folder = L"K:\\some dir\\deep";
    ASSERT_TRUE(SetEnvironmentVariableW(L"=K:", folder.c_str()));
    wchar_t formed[PathBufferChars];
    ASSERT_NE(ToFullPath(formed, L"."), 0);
    const std::wstring currentOption = L" /~c=\"" + std::wstring(formed) + L"\"";
    const std::wstring driveOption = L" /~f=\"" + folder + L"\"";
    struct Line {
        const wchar_t* text;
        SIZE_T index;
    };
    const struct {
        const char* name;
        std::vector<Line> lines;
        int start;
        std::wstring expected;
    } cases[] = {
        {"relative line", {{L"sub\\a.txt", 0}}, 0, currentOption},
        {"relative line before the start", {{L"a.txt", 0}, {L"C:\\x", 1}}, 1, L""},
        {"root-relative line at the start", {{L"a.txt", 0}, {L"\\x", 2}}, 2, currentOption},
        {"drive-relative line", {{L"K:x", 1}}, 1, driveOption},
        {"drive-relative line before the start", {{L"k:x", 0}}, 1, L""},
        {"both", {{L"k:x", 3}, {L"x", 4}}, 3, currentOption + driveOption},
        {"rooted lines", {{L"K:\\x", 0}, {L"\\\\srv\\sh\\x", 1}, {L"K:/x", 2}, {L"1:x", 3}}, 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCopyDrives();
        for (const Line& l : c.lines)
            NoteListLine(l.text, l.index);
        gStartIndex = c.start;
        std::wstring line = Format();
        EXPECT_EQ(line, WithHeld(L"/~1=" + std::to_wstring(c.start) + L" /~2=0 /~h=0 /~a=0 /~k=0" ABC_BINDING + c.expected +
                                 L" /l=0 /r=\"-\" /sf /sdr? /q- /n+ \"@C:\\tmp\\list.txt\" \"C:\\dst\\*.*\""));
    }
    SetEnvironmentVariableW(L"=K:", nullptr);
}

// A drive's own folder comes from the "=X:" variable of the environment
// the program was started with, and nothing makes it lie on that drive;
// the copy, which takes a /~f folder as the folder of the drive it names,
// would read "K:x" against K:'s root, and "C:y" against the wrong folder.
// Such a folder refuses the relaunch.
TEST_F(CopyDrivesTest, DriveFolderOnAnotherDriveRefusesTheRelaunch)
{
    ASSERT_TRUE(SetEnvironmentVariableW(L"=K:", L"C:\\elsewhere"));
    wchar_t full[PathBufferChars];
    ASSERT_NE(ToFullPath(full, L"K:x"), 0);
    NoteListLine(L"K:x", 0);
    bool ok = true;
    std::wstring line = Format(&ok);
    gFake.shellCalls = 0;
    UINT code = RelaunchElevated();
    SetEnvironmentVariableW(L"=K:", nullptr);
    if (full[0] == L'K')
        GTEST_SKIP() << "this system reads \"K:x\" against K:'s root then";
    EXPECT_FALSE(ok) << Narrow(line);
    EXPECT_EQ(code, 4u);
    EXPECT_EQ(gFake.shellCalls, 0);
}

// The copy reads the drives back and makes only the ones its session does
// not have, in the form the object manager holds and without the
// drive-change message to every window; it never replaces a letter the
// session has, and a letter that does not mean its noted target after the
// drives are made ends the copy. At the end exactly the drives it made go.
TEST_F(CopyDrivesTest, CopyMakesOnlyMissingDrivesAndReadsEveryLetterBack)
{
    const struct {
        const char* name;
        std::vector<FakeDrive> session;
        BOOL defineResult;
        const wchar_t* options;
        std::vector<std::wstring> made;   // letter and raw target of each definition
        bool same;
    } cases[] = {
        {"missing drives are made", {}, TRUE, L"/~d=\"N:\\\\server\\share\" /~d=\"S:C:\\dir\"",
         {L"N:\\??\\UNC\\server\\share", L"S:\\??\\C:\\dir"}, true},
        {"the session has them already", {{L'T', nullptr, L"\\??\\D:\\same"},
          {L'U', L"\\\\server\\other", L"\\Device\\LanmanRedirector\\;U:0000000000012345\\server\\other"}},
         TRUE, L"/~d=\"T:D:\\same\" /~d=\"U:\\\\server\\other\"", {}, true},
        {"the same folder in other capitals", {{L'T', nullptr, L"\\??\\d:\\SAME"}}, TRUE, L"/~d=\"T:D:\\same\"", {},
         true},
        {"a letter for another folder", {{L'S', nullptr, L"\\??\\E:\\x"}}, TRUE,
         L"/~d=\"N:\\\\server\\share\" /~d=\"S:C:\\dir\"", {L"N:\\??\\UNC\\server\\share"}, false},
        {"a volume's letter", {{L'C', nullptr, L"\\Device\\HarddiskVolume1"}}, TRUE, L"/~d=\"C:\\\\host\\share\"", {},
         false},
        {"a network letter for another share", {{L'M', L"\\\\other\\c", L"\\Device\\LanmanRedirector\\;M:0000000000012345\\other\\c"}}, TRUE, L"/~d=\"M:\\\\a\\b\"", {},
         false},
        {"the definition is refused", {}, FALSE, L"/~d=\"S:C:\\dir\"", {L"S:\\??\\C:\\dir"}, false},
        // Mapped with "Reconnect at sign-in": remembered in the copy's
        // session, with nothing behind it that file calls could reach.
        {"a remembered connection is made again", {{L'N', L"\\\\server\\share", nullptr, true}}, TRUE,
         L"/~d=\"N:\\\\server\\share\"", {L"N:\\??\\UNC\\server\\share"}, true},
        {"a connected network drive with its redirector device",
         {{L'M', L"\\\\a\\b", L"\\Device\\LanmanRedirector\\;M:0000000000012345\\a\\b"}}, TRUE,
         L"/~d=\"M:\\\\a\\b\"", {}, true},
        // Only "no such device" lets the copy make a letter.
        {"a query that failed otherwise", {{L'C', nullptr, nullptr, false, ERROR_ACCESS_DENIED}}, TRUE,
         L"/~d=\"C:\\\\host\\share\"", {}, false},
        {"a query refused for want of room", {{L'S', nullptr, nullptr, false, ERROR_INSUFFICIENT_BUFFER}}, TRUE,
         L"/~d=\"S:C:\\dir\"", {}, false},
        // The last letter is read back like every other.
        {"the last letter for another folder", {{L'Z', nullptr, L"\\??\\E:\\x"}}, TRUE, L"/~d=\"Z:C:\\dir\"", {},
         false},
        {"the last of several letters for another folder", {{L'Z', nullptr, L"\\??\\E:\\x"}}, TRUE,
         L"/~d=\"A:C:\\a\" /~d=\"Z:C:\\dir\"", {L"A:\\??\\C:\\a"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCopyDrives();
        gDrives = c.session;
        gDefines.clear();
        gDefineResult = c.defineResult;
        ASSERT_EQ(ParseCopyLine(c.options), 0);
        EXPECT_EQ(CreateCopyDrives(), c.same);
        std::vector<std::wstring> made;
        for (const DefineCall& d : gDefines) {
            EXPECT_EQ(d.flags, (DWORD)(DDD_RAW_TARGET_PATH | DDD_NO_BROADCAST_SYSTEM));
            made.push_back(d.name + d.target);
        }
        EXPECT_EQ(made, c.made);

        gDefines.clear();
        gDefineResult = TRUE;
        RemoveCopyDrives();
        std::vector<std::wstring> removed;
        for (const DefineCall& d : gDefines) {
            EXPECT_EQ(d.flags, (DWORD)(DDD_RAW_TARGET_PATH | DDD_NO_BROADCAST_SYSTEM | DDD_REMOVE_DEFINITION |
                                       DDD_EXACT_MATCH_ON_REMOVE));
            removed.push_back(d.name + d.target);
        }
        EXPECT_EQ(removed, c.defineResult ? c.made : std::vector<std::wstring>());

        // Removed and forgotten: a second end of the run touches nothing.
        gDefines.clear();
        RemoveCopyDrives();
        EXPECT_TRUE(CreateCopyDrives());
        EXPECT_TRUE(gDefines.empty());
    }
}

// The first process judges a drive by its target as the copy does: a drive
// substituted onto a share is on the network, though the system sees it as
// a local one.
TEST_F(CopyDrivesTest, FirstProcessJudgesADriveByItsTarget)
{
    gDrives = {
        {L'P', nullptr, L"\\??\\UNC\\server\\share\\deep"},
        {L'Q', nullptr, L"\\??\\P:\\q"},
        {L'S', nullptr, L"\\??\\C:\\dir"},
        {L'M', L"\\\\files\\music", L"\\Device\\LanmanRedirector\\;M:0000000000012345\\files\\music"},
    };
    const struct {
        const wchar_t* path;
        bool network;
    } cases[] = {
        {L"P:\\x", true}, {L"q:\\x\\y", true}, {L"S:\\x", false}, {L"M:\\x", true}, {L"\\\\srv\\sh\\x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnNetwork(c.path), c.network) << c.path;
}

// In the copy a drive-relative line is read against the folder the first
// process noted for that drive, not against the environment's "=X:" (which
// the system ignores for the current drive, reading the current folder).
TEST_F(CopyDrivesTest, CopyReadsADriveRelativeLineAgainstTheNotedFolder)
{
    ASSERT_EQ(ParseCopyLine(L"/~f=\"K:\\some dir\\deep\" /~f=\"R:\\\""), 0);
    ASSERT_TRUE(SetEnvironmentVariableW(L"=K:", L"K:\\elsewhere"));
    const struct {
        const wchar_t* line;
        const wchar_t* formed;
    } cases[] = {
        {L"K:a.txt", L"K:\\some dir\\deep\\a.txt"},
        {L"k:sub\\b.txt", L"K:\\some dir\\deep\\sub\\b.txt"},
        {L"K:..\\c.txt", L"K:\\some dir\\c.txt"},
        {L"K:", L"K:\\some dir\\deep"},
        {L"R:x", L"R:\\x"},
        {L"K:\\rooted", L"K:\\rooted"},
    };
    wchar_t full[PathBufferChars];
    for (const auto& c : cases) {
        ASSERT_NE(FormListLine(full, c.line), 0) << c.line;
        EXPECT_STREQ(full, c.formed) << c.line;
    }
    // A drive without a noted folder is read as the system reads it.
    wchar_t expected[PathBufferChars];
    ASSERT_NE(ToFullPath(expected, L"L:x"), 0);
    ASSERT_NE(FormListLine(full, L"L:x"), 0);
    EXPECT_STREQ(full, expected);
    SetEnvironmentVariableW(L"=K:", nullptr);
}

// The copy sets its current folder with a backslash behind it: without
// one, Windows drops a trailing space of the last name and sets another
// folder. (Wine drops it even with the backslash, so the call is watched.)
std::vector<std::wstring> gFoldersSet;
BOOL gFolderSetResult = TRUE;
BOOL WINAPI RecordFolderSet(LPCWSTR folder)
{
    gFoldersSet.push_back(folder);
    return gFolderSetResult;
}

TEST_F(CopyDrivesTest, CurrentFolderIsSetWithItsBackslash)
{
    gSys.SetCurrentDirectoryW = RecordFolderSet;
    const struct {
        const wchar_t* noted;
        const wchar_t* set;
    } cases[] = {
        {L"C:\\work\\name ", L"C:\\work\\name \\"},
        {L"C:\\work\\name", L"C:\\work\\name\\"},
        {L"C:\\", L"C:\\"},
        {L"\\\\server\\share\\dir ", L"\\\\server\\share\\dir \\"},
    };
    for (const auto& c : cases) {
        RemoveCopyDrives();
        gFoldersSet.clear();
        ASSERT_EQ(ParseCopyLine(L"/~c=\"" + std::wstring(c.noted) + L"\""), 0) << c.noted;
        EXPECT_TRUE(SetCopyFolders());
        EXPECT_EQ(gFoldersSet, std::vector<std::wstring>{c.set});
    }
    // A folder that cannot be set ends the copy, and its box names it.
    gFolderSetResult = FALSE;
    gFake.boxCalls = 0;
    EXPECT_FALSE(SetCopyFolders());
    ShowCopyRefusal();
    gFolderSetResult = TRUE;
    EXPECT_EQ(gFake.boxCalls, 1);
    EXPECT_EQ(gFake.boxText, std::wstring(GetUiString(UiCopyFolderRefused)) + L"\n\n\\\\server\\share\\dir ");
}

// The system sees a drive the copy made as a local one: a path on it is on
// the network when the noted target is, followed through drives noted on
// other noted drives.
TEST_F(CopyDrivesTest, NetworkIsDecidedByTheNotedTarget)
{
    ASSERT_EQ(ParseCopyLine(L"/~d=\"N:\\\\server\\share\" /~d=\"Q:N:\\q\" /~d=\"S:C:\\dir\" /~d=\"W:S:\\w\""), 0);
    const struct {
        const wchar_t* path;
        bool network;
    } cases[] = {
        {L"N:\\x", true}, {L"q:\\x\\y", true}, {L"S:\\x", false}, {L"W:\\x", false},
        {L"\\\\srv\\sh\\x", true}, {L"C:\\x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnNetwork(c.path), c.network) << c.path;
}

} // namespace
