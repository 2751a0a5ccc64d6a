#include "elevated_copy_host.h"
#include <string>
#include <vector>
#include "base/path_helpers.h"
#include "base/system_calls.h"
#include "platform.h"
#include "session_drives.h"
#include "run/entry.h"
#include "test_support.h"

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
    return (int)RunPhases(image, writable.data());
}
