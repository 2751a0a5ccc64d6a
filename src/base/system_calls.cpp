#include "system_calls.h"

SystemCalls gSys;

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
    gSys.WNetGetConnectionW = WNetGetConnectionW;
    gSys.QueryDosDeviceW = QueryDosDeviceW;
    gSys.DefineDosDeviceW = DefineDosDeviceW;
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
    gSys.FindWindowExA = FindWindowExA;
    gSys.GetFileInformationByHandle = GetFileInformationByHandle;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    gSys.GetFileInformationByHandleEx = (BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD))GetProcAddress(
        kernel, "GetFileInformationByHandleEx");
    gSys.IsWow64Process = (BOOL(WINAPI*)(HANDLE, PBOOL))GetProcAddress(kernel, "IsWow64Process");
    gSys.Wow64DisableWow64FsRedirection =
        (BOOL(WINAPI*)(PVOID*))GetProcAddress(kernel, "Wow64DisableWow64FsRedirection");
    gSys.Wow64RevertWow64FsRedirection = (BOOL(WINAPI*)(PVOID))GetProcAddress(kernel, "Wow64RevertWow64FsRedirection");
}
