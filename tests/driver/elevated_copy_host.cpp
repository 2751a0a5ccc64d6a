#include "elevated_copy_host.h"
#include <string>
#include <vector>
#include "base/path_helpers.h"
#include "base/system_calls.h"
#include "platform.h"
#include "run/entry.h"
#include "test_support.h"

namespace {

// The raw target of each drive this copy made, by letter; empty for none.
std::wstring gMade[26];

int MadeIndex(LPCWSTR device)
{
    wchar_t c = (wchar_t)(device[0] | 0x20);
    return c >= L'a' && c <= L'z' && device[1] == L':' && device[2] == 0 ? c - L'a' : -1;
}

// Takes "\??\C:\dir" and "\??\UNC\server\share" raw targets, as the program
// makes its drives. Made as local drives: the system does not see a drive
// made with DefineDosDeviceW as a network one.
BOOL WINAPI DefineThroughMountManager(DWORD flags, LPCWSTR device, LPCWSTR target)
{
    wchar_t letter = (wchar_t)(device[0] | 0x20);
    int index = MadeIndex(device);
    if (flags & DDD_REMOVE_DEFINITION) {
        RemoveWineDrive(letter);
        if (index >= 0)
            gMade[index].clear();
        return TRUE;
    }
    std::wstring raw = target;
    if (!(flags & DDD_RAW_TARGET_PATH) || raw.compare(0, 4, L"\\??\\") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool network = raw.compare(0, 8, L"\\??\\UNC\\") == 0;
    std::wstring dos = network ? L"\\" + raw.substr(7) : raw.substr(4);
    std::wstring unixPath = WineUnixPath(dos);
    if (unixPath.empty() || index < 0 || !DefineWineDrive(letter, DRIVE_FIXED, unixPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    gMade[index] = raw;
    return TRUE;
}

// A drive made here links to its raw target, as on Windows; Wine's own
// answer for a drive of its mount manager names no folder.
DWORD WINAPI QueryMadeDrive(LPCWSTR device, LPWSTR target, DWORD chars)
{
    int index = MadeIndex(device);
    if (index < 0 || gMade[index].empty())
        return QueryDosDeviceW(device, target, chars);
    std::wstring multi = gMade[index] + L'\0' + L'\0';
    if (multi.size() > chars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    CopyMemory(target, multi.data(), multi.size() * sizeof(wchar_t));
    return (DWORD)multi.size();
}

// A drive made with DefineDosDeviceW is no network connection.
DWORD WINAPI ConnectionOfMadeDrive(LPCWSTR device, LPWSTR remote, LPDWORD chars)
{
    int index = MadeIndex(device);
    if (index >= 0 && !gMade[index].empty())
        return ERROR_NOT_CONNECTED;
    return WNetGetConnectionW(device, remote, chars);
}

// A process started with "runas" gets an environment of its own: none of
// the drives' own folders ("=X:") of the process that started it.
void ForgetDriveFolders()
{
    for (wchar_t c = L'A'; c <= L'Z'; ++c) {
        wchar_t name[] = {L'=', c, L':', 0};
        SetEnvironmentVariableW(name, nullptr);
    }
}

} // namespace

int RunAsElevatedCopy()
{
    std::wstring commandLine = GetCommandLineW();
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(0);
    wchar_t* cursor = buffer.data();
    NextCommandToken(&cursor);   // this executable
    NextCommandToken(&cursor);   // the flag
    std::wstring line = L"\"" + ProductExe() + L"\" " + cursor;
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(0);

    // The program's own resources, as the copy would have them.
    HMODULE image = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    InitSystemCalls();
    ForgetDriveFolders();
    gSys.DefineDosDeviceW = DefineThroughMountManager;
    gSys.QueryDosDeviceW = QueryMadeDrive;
    gSys.WNetGetConnectionW = ConnectionOfMadeDrive;
    return (int)RunPhases(image, writable.data());
}
