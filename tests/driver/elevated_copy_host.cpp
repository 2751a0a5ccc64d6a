#include "elevated_copy_host.h"
#include <string>
#include <vector>
#include "base/path_helpers.h"
#include "base/system_calls.h"
#include "platform.h"
#include "run/entry.h"
#include "test_support.h"

namespace {

// Takes "\??\C:\dir" and "\??\UNC\server\share" raw targets, as the program
// makes its drives.
BOOL WINAPI DefineThroughMountManager(DWORD flags, LPCWSTR device, LPCWSTR target)
{
    wchar_t letter = (wchar_t)(device[0] | 0x20);
    if (flags & DDD_REMOVE_DEFINITION) {
        RemoveWineDrive(letter);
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
    if (unixPath.empty() || !DefineWineDrive(letter, network ? DRIVE_REMOTE : DRIVE_FIXED, unixPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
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
    gSys.DefineDosDeviceW = DefineThroughMountManager;
    return (int)RunPhases(image, writable.data());
}
