#include "session_drives.h"
#include "base/system_calls.h"
#include "platform.h"
#include "test_support.h"

namespace {

// The raw target of each letter of the table; empty for none.
std::wstring gSession[26];
// Where a hidden letter stays defined, if anywhere; and which letters are
// parked there, answered for as missing.
std::wstring gParking;
bool gParked[26];

int LetterIndex(LPCWSTR device)
{
    wchar_t c = (wchar_t)(device[0] | 0x20);
    return c >= L'a' && c <= L'z' && device[1] == L':' && device[2] == 0 ? c - L'a' : -1;
}

DWORD WINAPI SessionQueryDosDevice(LPCWSTR device, LPWSTR target, DWORD chars)
{
    int index = LetterIndex(device);
    if (index >= 0 && gParked[index]) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (index < 0 || gSession[index].empty())
        return QueryDosDeviceW(device, target, chars);
    std::wstring multi = gSession[index] + L'\0' + L'\0';
    if (multi.size() > chars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    CopyMemory(target, multi.data(), multi.size() * sizeof(wchar_t));
    return (DWORD)multi.size();
}

// A drive of the table is no network connection.
DWORD WINAPI SessionConnection(LPCWSTR device, LPWSTR remote, LPDWORD chars)
{
    int index = LetterIndex(device);
    if (index >= 0 && !gSession[index].empty())
        return ERROR_NOT_CONNECTED;
    return WNetGetConnectionW(device, remote, chars);
}

BOOL WINAPI SessionDefine(DWORD flags, LPCWSTR device, LPCWSTR target)
{
    int index = LetterIndex(device);
    if (index < 0 || !(flags & DDD_RAW_TARGET_PATH) || target == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flags & DDD_REMOVE_DEFINITION) {
        if (!gSession[index].empty() && gSession[index] == target)
            HideSessionDrive(device[0]);
        return TRUE;
    }
    wchar_t seen[MAX_PATH];
    if (SessionQueryDosDevice(device, seen, MAX_PATH) != 0)
        return TRUE;
    if (!ShowSessionDrive(device[0], target)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool ShowSessionDrive(wchar_t letter, const std::wstring& raw)
{
    wchar_t name[] = {letter, L':', 0};
    int index = LetterIndex(name);
    if (index < 0 || raw.compare(0, 4, L"\\??\\") != 0)
        return false;
    bool network = raw.compare(0, 8, L"\\??\\UNC\\") == 0;
    std::wstring dos = network ? L"\\" + raw.substr(7) : raw.substr(4);
    std::wstring unixPath = WineUnixPath(dos);
    if (unixPath.empty() || !DefineWineDrive((wchar_t)(letter | 0x20), DRIVE_FIXED, unixPath))
        return false;
    gSession[index] = raw;
    gParked[index] = false;
    return true;
}

void HideSessionDrive(wchar_t letter)
{
    wchar_t name[] = {letter, L':', 0};
    int index = LetterIndex(name);
    if (index < 0)
        return;
    if (gParking.empty() || !DefineWineDrive((wchar_t)(letter | 0x20), DRIVE_FIXED, UnixPath(gParking)))
        RemoveWineDrive((wchar_t)(letter | 0x20));
    else
        gParked[index] = true;
    gSession[index].clear();
}

void HideSessionDrives()
{
    for (int i = 0; i < 26; ++i)
        if (!gSession[i].empty())
            HideSessionDrive((wchar_t)(L'a' + i));
}

void ParkHiddenDrivesIn(const std::wstring& folder)
{
    gParking = folder;
}

void ForgetParkedDrives()
{
    bool removed = false;
    for (int i = 0; i < 26; ++i)
        if (gParked[i]) {
            RemoveWineDrive((wchar_t)(L'a' + i));
            gParked[i] = false;
            removed = true;
        }
    gParking.clear();
    // Wine's processes learn of a letter taken away only once a second, and
    // meanwhile may give folders elsewhere another volume serial: the next
    // test must not read identities in that second.
    if (removed)
        Sleep(1100);
}

void UseSessionDrives()
{
    gSys.QueryDosDeviceW = SessionQueryDosDevice;
    gSys.WNetGetConnectionW = SessionConnection;
    gSys.DefineDosDeviceW = SessionDefine;
}

void ForgetDriveFolders()
{
    for (wchar_t c = L'A'; c <= L'Z'; ++c) {
        wchar_t name[] = {L'=', c, L':', 0};
        SetEnvironmentVariableW(name, nullptr);
    }
}
