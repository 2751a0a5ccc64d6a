#include "system_calls.h"
#include "wide_string.h"

SystemCalls gSys;

bool LimitDllSearch()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
    typedef BOOL(WINAPI * SetDirectory)(LPCWSTR);
    SetDefaultDirectories setDefault = (SetDefaultDirectories)GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return true;
    // Older systems: at least the current folder leaves the search.
    SetDirectory setDirectory = (SetDirectory)GetProcAddress(kernel, "SetDllDirectoryW");
    if (setDirectory != nullptr)
        setDirectory(L"");
    return false;
}

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    TextCount length = TextLength(name);
    if (n == 0 || n + 1 + length >= MAX_PATH)
        return nullptr;
    path[n] = L'\\';
    CopyChars(path + n + 1, name, length + 1);
    // The DLLs it imports in turn are looked for beside it first, in the
    // system folder, not in the program's folder.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

typedef DWORD(WINAPI* ConnectionCall)(LPCWSTR, LPWSTR, LPDWORD);
static ConnectionCall gConnectionCall;

// Loads MPR.dll on the first question about a network connection: most
// runs never ask one.
static DWORD WINAPI SystemConnection(LPCWSTR name, LPWSTR remote, LPDWORD chars)
{
    if (gConnectionCall == nullptr) {
        HMODULE mpr = LoadSystemLibrary(L"mpr.dll");
        if (mpr != nullptr)
            gConnectionCall = (ConnectionCall)GetProcAddress(mpr, "WNetGetConnectionW");
    }
    if (gConnectionCall == nullptr)
        return ERROR_NO_NETWORK;
    return gConnectionCall(name, remote, chars);
}

// Filled at run time: the addresses of imported functions are not link-time
// constants, and there is no C runtime to run static initialisers.
void InitSystemCalls()
{
    gSys.GetVersion = GetVersion;
    gSys.OpenProcessToken = OpenProcessToken;
    gSys.GetTokenInformation = GetTokenInformation;
    gSys.GetUserDefaultLCID = GetUserDefaultLCID;
    gSys.GetDeviceCaps = GetDeviceCaps;
    gSys.LookupPrivilegeValueW = LookupPrivilegeValueW;
    gSys.AdjustTokenPrivileges = AdjustTokenPrivileges;
    gSys.CreateFileW = CreateFileW;
    gSys.GetModuleFileNameW = GetModuleFileNameW;
    gSys.ShellExecuteExW = ShellExecuteExW;
    gSys.WaitForSingleObject = WaitForSingleObject;
    gSys.GetExitCodeProcess = GetExitCodeProcess;
    gSys.WNetGetConnectionW = SystemConnection;
    gSys.QueryDosDeviceW = QueryDosDeviceW;
    gSys.DefineDosDeviceW = DefineDosDeviceW;
    gSys.SetCurrentDirectoryW = SetCurrentDirectoryW;
    gSys.CreateDirectoryW = CreateDirectoryW;
    gSys.CreateHardLinkW = CreateHardLinkW;
    gSys.DeviceIoControl = DeviceIoControl;
    gSys.SetFileAttributesW = SetFileAttributesW;
    gSys.GetFileAttributesW = GetFileAttributesW;
    gSys.GetFileSizeEx = GetFileSizeEx;
    gSys.MessageBoxW = MessageBoxW;
    gSys.MessageBeep = MessageBeep;
    gSys.DialogBoxIndirectParamW = DialogBoxIndirectParamW;
    gSys.GetMonitorInfoW = GetMonitorInfoW;
    gSys.MonitorFromWindow = MonitorFromWindow;
    gSys.GetWindowPlacement = GetWindowPlacement;
    gSys.FindWindowExA = FindWindowExA;
    gSys.GetFileInformationByHandle = GetFileInformationByHandle;
    gSys.NtCreateFile = NtCreateFile;
    gSys.NtSetInformationFile = NtSetInformationFile;
    gSys.NtQueryVolumeInformationFile = NtQueryVolumeInformationFile;
    gSys.GetKernelObjectSecurity = GetKernelObjectSecurity;
    gSys.AccessCheck = AccessCheck;
    gSys.NtQueryInformationProcess = NtQueryInformationProcess;
    gSys.OpenProcess = OpenProcess;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    gSys.GetFileInformationByHandleEx = (BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD))GetProcAddress(
        kernel, "GetFileInformationByHandleEx");
    gSys.IsWow64Process = (BOOL(WINAPI*)(HANDLE, PBOOL))GetProcAddress(kernel, "IsWow64Process");
    gSys.Wow64DisableWow64FsRedirection =
        (BOOL(WINAPI*)(PVOID*))GetProcAddress(kernel, "Wow64DisableWow64FsRedirection");
    gSys.Wow64RevertWow64FsRedirection = (BOOL(WINAPI*)(PVOID))GetProcAddress(kernel, "Wow64RevertWow64FsRedirection");
}
