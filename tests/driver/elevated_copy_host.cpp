#include "elevated_copy_host.h"
#include <string>
#include <vector>
#include "base/path_helpers.h"
#include "base/system_calls.h"
#include "platform.h"
#include "session_drives.h"
#include "run/entry.h"
#include "test_support.h"

namespace {

int WINAPI RecordedBox(HWND, LPCWSTR text, LPCWSTR, UINT type)
{
    wchar_t path[MAX_PATH];
    if (GetEnvironmentVariableW(kCopyBoxesVariable, path, MAX_PATH) - 1 < MAX_PATH - 1) {
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        char bytes[4096];
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof(bytes) - 1, nullptr, nullptr);
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE && n > 0) {
            bytes[n - 1] = '\n';
            WriteFile(file, bytes, (DWORD)n, &written, nullptr);
        }
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    return (type & 0xF) == MB_OK ? IDOK : IDABORT;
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
    UseSessionDrives();
    wchar_t boxes[MAX_PATH];
    if (GetEnvironmentVariableW(kCopyBoxesVariable, boxes, MAX_PATH) != 0)
        gSys.MessageBoxW = RecordedBox;
    return (int)RunPhases(image, writable.data());
}
