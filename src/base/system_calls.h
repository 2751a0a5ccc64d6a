// The one seam between the program and the platform calls that the test
// platform (Wine) cannot vary or cannot perform. Everything else is called
// directly. The record starts out pointing at the real functions; a test
// replaces single entries and calls InitSystemCalls() to put them back.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <winnetwk.h>
#include <winternl.h>

// Lists a folder open as a handle; the headers here do not declare it.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                               FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

struct SystemCalls {
    // Start-up: OS version, elevation state, locale, screen resolution.
    DWORD(WINAPI* GetVersion)(void);
    BOOL(WINAPI* OpenProcessToken)(HANDLE, DWORD, PHANDLE);
    BOOL(WINAPI* GetTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    LCID(WINAPI* GetUserDefaultLCID)(void);
    int(WINAPI* GetDeviceCaps)(HDC, int);

    // Symbolic-link capability: privilege, pre-Vista driver device.
    BOOL(WINAPI* LookupPrivilegeValueW)(LPCWSTR, LPCWSTR, PLUID);
    BOOL(WINAPI* AdjustTokenPrivileges)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD);
    // Also the open of a new link object, whose failure after the folder
    // was made cannot be brought about for real, and of the list file: Wine
    // opens a plain path of MAX_PATH characters or more, which Windows
    // refuses. And the open of the destination's folder that is held: Wine
    // names what is made in it by another drive letter than it was opened
    // by, so the tests note its path here. And the elevated copy's opens of
    // a source, whose security Wine never refuses to let it read.
    HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);

    // Elevated relaunch. The program's own file: in a test process the
    // module is the test executable, not the program.
    DWORD(WINAPI* GetModuleFileNameW)(HMODULE, LPWSTR, DWORD);
    BOOL(WINAPI* ShellExecuteExW)(SHELLEXECUTEINFOW*);
    DWORD(WINAPI* WaitForSingleObject)(HANDLE, DWORD);
    BOOL(WINAPI* GetExitCodeProcess)(HANDLE, LPDWORD);
    // The drives the elevated copy must make again: Wine knows neither
    // mapped network drives nor substituted ones, and its file system does
    // not follow a drive made with DefineDosDeviceW. WNetGetConnectionW
    // lives in MPR.dll, which is no known DLL: it is loaded from the system
    // folder on its first use (ERROR_NO_NETWORK when it cannot be).
    DWORD(WINAPI* WNetGetConnectionW)(LPCWSTR, LPWSTR, LPDWORD);
    DWORD(WINAPI* QueryDosDeviceW)(LPCWSTR, LPWSTR, DWORD);
    BOOL(WINAPI* DefineDosDeviceW)(DWORD, LPCWSTR, LPCWSTR);
    // The copy's current folder: Wine drops a trailing space of the last
    // name even before a backslash, where Windows keeps it.
    BOOL(WINAPI* SetCurrentDirectoryW)(LPCWSTR);

    // The link engine's folders and hard links: a refusal (access denied)
    // cannot be brought about under Wine, whose processes run as a user the
    // host's permissions do not stop.
    BOOL(WINAPI* CreateDirectoryW)(LPCWSTR, LPSECURITY_ATTRIBUTES);
    BOOL(WINAPI* CreateHardLinkW)(LPCWSTR, LPCWSTR, LPSECURITY_ATTRIBUTES);

    // Reparse points (Wine refuses FSCTL_SET_REPARSE_POINT), and the
    // attributes copied to a link: Wine keeps none of a link's own bits but
    // read-only, hidden and system.
    BOOL(WINAPI* DeviceIoControl)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* SetFileAttributesW)(LPCWSTR, DWORD);
    // A link's own attributes before they are copied: Wine answers for a
    // symbolic link with its target's. Also the kinds of the items the
    // dialog sorts, read with the WOW64 redirection off, which Wine never
    // has.
    DWORD(WINAPI* GetFileAttributesW)(LPCWSTR);

    // The elevated copy's folders and links, made relative to a folder it
    // holds open (a name in that folder, never a path the system resolves
    // again): a refusal cannot be brought about under Wine, and neither
    // can a folder that is a junction on the way.
    NTSTATUS(NTAPI* NtCreateFile)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                  ULONG, ULONG, ULONG, PVOID, ULONG);
    NTSTATUS(NTAPI* NtSetInformationFile)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
    // Whether the folder it holds lies on a network share: Wine has none.
    NTSTATUS(NTAPI* NtQueryVolumeInformationFile)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);
    // The security of a folder or file: Wine derives it from the Unix mode
    // bits (a read-only file is then one nobody may change, a folder only
    // its owner may enter one of another account), keeps none it is given,
    // and knows no other account.
    BOOL(WINAPI* GetKernelObjectSecurity)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
    // Whether the account that started the copy may use such an object
    // itself: Wine's processes all run as one user whom nothing is refused.
    BOOL(WINAPI* AccessCheck)(PSECURITY_DESCRIPTOR, HANDLE, DWORD, PGENERIC_MAPPING, PPRIVILEGE_SET, LPDWORD, LPDWORD,
                              LPBOOL);
    // The process that started the copy: a test that runs the copy inside
    // its own process is that process as well.
    NTSTATUS(NTAPI* NtQueryInformationProcess)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    // Opening that process: Wine never refuses it, where Windows refuses a
    // process of another account without the debug privilege.
    HANDLE(WINAPI* OpenProcess)(DWORD, BOOL, DWORD);

    // The size of a list file: a list of 4 GiB or more, which no test
    // writes.
    BOOL(WINAPI* GetFileSizeEx)(HANDLE, PLARGE_INTEGER);

    // Answers of boxes and dialogs; monitor information for placement; the
    // warning sound, which Wine does not make heard.
    int(WINAPI* MessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);
    BOOL(WINAPI* MessageBeep)(UINT);
    INT_PTR(WINAPI* DialogBoxIndirectParamW)(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM);
    BOOL(WINAPI* GetMonitorInfoW)(HMONITOR, LPMONITORINFO);
    // Wine shows one monitor, whatever a window's place.
    HMONITOR(WINAPI* MonitorFromWindow)(HWND, DWORD);
    // A minimized window's restored rectangle: Wine has no taskbar, so its
    // workspace and screen coordinates never differ.
    BOOL(WINAPI* GetWindowPlacement)(HWND, WINDOWPLACEMENT*);

    // A folder's identity: ReFS, whose 64-bit file index may name two
    // folders, is not a file system Wine has. The 128-bit id is looked up
    // at run time (Windows 8 and later give it): null where it is missing.
    BOOL(WINAPI* GetFileInformationByHandle)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
    BOOL(WINAPI* GetFileInformationByHandleEx)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

    // File-system redirection of the 32-bit exe on 64-bit Windows. Looked
    // up at run time, as 32-bit Windows XP has none of them: null there.
    BOOL(WINAPI* IsWow64Process)(HANDLE, PBOOL);
    BOOL(WINAPI* Wow64DisableWow64FsRedirection)(PVOID*);
    BOOL(WINAPI* Wow64RevertWow64FsRedirection)(PVOID);

    // The file manager's main window, found by its class: a machine where
    // the file manager really runs has one besides any a test makes.
    HWND(WINAPI* FindWindowExA)(HWND, HWND, LPCSTR, LPCSTR);
};

extern SystemCalls gSys;

// Points every entry of gSys at the real platform function.
void InitSystemCalls();

// Limits where the system looks for a DLL loaded by name to the system
// folder, before anything else runs: the program's own folder may be one
// other users can write. Looked up at run time (Windows 7 with its update
// and later have the call; XP SP1 and later at least drop the current
// folder). True when the search was limited to the system folder.
bool LimitDllSearch();

// Loads a DLL that is not one of the system's known DLLs from the system
// folder, by its full path, never by a search that could find another
// file of that name. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);
