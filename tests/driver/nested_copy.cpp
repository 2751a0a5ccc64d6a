#include "nested_copy.h"
#include <string>
#include "base/system_calls.h"
#include "test_support.h"

NestedCopy gNestedCopy;

static BOOL WINAPI StartNestedCopy(SHELLEXECUTEINFOW* info)
{
    ++gNestedCopy.starts;
    gNestedCopy.directory = info->lpDirectory != nullptr ? info->lpDirectory : L"";
    if (gNestedCopy.atStart)
        gNestedCopy.atStart();
    gNestedCopy.running = true;
    gNestedCopy.code =
        RunNestedPhases(gNestedCopy.image, L"\"" + std::wstring(info->lpFile) + L"\" " + info->lpParameters);
    gNestedCopy.running = false;
    info->hProcess = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return TRUE;
}

static DWORD WINAPI CopyEnded(HANDLE, DWORD)
{
    return WAIT_OBJECT_0;
}

static BOOL WINAPI CopyExitCode(HANDLE, LPDWORD code)
{
    *code = gNestedCopy.code;
    return TRUE;
}

void UseNestedCopy(HMODULE image)
{
    gNestedCopy = NestedCopy();
    gNestedCopy.image = image;
    gSys.ShellExecuteExW = StartNestedCopy;
    gSys.WaitForSingleObject = CopyEnded;
    gSys.GetExitCodeProcess = CopyExitCode;
    gSys.GetModuleFileNameW = ProgramModuleFileName;
}

DWORD WINAPI ProgramModuleFileName(HMODULE module, LPWSTR buffer, DWORD chars)
{
    if (module != nullptr)
        return GetModuleFileNameW(module, buffer, chars);
    std::wstring program = ProductExe();
    if (program.size() >= chars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        lstrcpynW(buffer, program.c_str(), (int)chars);
        return chars;
    }
    lstrcpyW(buffer, program.c_str());
    return (DWORD)program.size();
}

BOOL WINAPI NotElevatedToken(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID info, DWORD size, PDWORD returned)
{
    ZeroMemory(info, size);
    *returned = sizeof(TOKEN_ELEVATION);
    return TRUE;
}
