#include "platform.h"
#include <winioctl.h>
#include "test_support.h"

const DWORD kSetReparsePoint = 0x000900A4;   // FSCTL_SET_REPARSE_POINT
const DWORD kGetReparsePoint = 0x000900A8;   // FSCTL_GET_REPARSE_POINT
const DWORD kMountPointTag = 0xA0000003;
const DWORD kMaxReparseBytes = 16384;

bool UnderWine()
{
    static int known = -1;
    if (known < 0) {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        known = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }
    return known == 1;
}

bool ProcessIsElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

bool TokenHoldsPrivilege(const wchar_t* name)
{
    LUID luid;
    if (!LookupPrivilegeValueW(nullptr, name, &luid))
        return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size + 16);
    bool holds = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), (DWORD)buffer.size(), &size)) {
        TOKEN_PRIVILEGES* privileges = (TOKEN_PRIVILEGES*)buffer.data();
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID& l = privileges->Privileges[i].Luid;
            if (l.LowPart == luid.LowPart && l.HighPart == luid.HighPart)
                holds = true;
        }
    }
    CloseHandle(token);
    return holds;
}

bool TokenHoldsSymlinkPrivilege()
{
    return TokenHoldsPrivilege(L"SeCreateSymbolicLinkPrivilege");
}

BOOL WINAPI KnownSymlinkPrivilege(LPCWSTR, LPCWSTR, PLUID luid)
{
    luid->LowPart = 35;
    luid->HighPart = 0;
    return TRUE;
}

DWORD VolumeSerial(const std::wstring& path)
{
    wchar_t volume[MAX_PATH];
    DWORD serial = 0;
    if (GetVolumePathNameW(path.c_str(), volume, MAX_PATH))
        GetVolumeInformationW(volume, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    return serial;
}

static std::wstring FreshFolder(const std::wstring& path)
{
    RemoveTree(path);
    return CreateDirectoryW(path.c_str(), nullptr) ? path : L"";
}

std::wstring OtherVolumeDir(const std::wstring& name)
{
    std::wstring leaf = L"quorvane-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    // Wine shows every Unix file system on Z: with one serial; /dev/shm is a
    // tmpfs, another device than the build folder's.
    if (UnderWine())
        return FreshFolder(L"Z:\\dev\\shm\\" + leaf);
    DWORD buildSerial = VolumeSerial(BuildDir() + L"\\");
    std::vector<std::wstring> candidates;
    wchar_t temp[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temp))
        candidates.push_back(temp);
    wchar_t drives[256];
    DWORD n = GetLogicalDriveStringsW(255, drives);
    for (const wchar_t* d = drives; n > 0 && n < 256 && *d; d += lstrlenW(d) + 1)
        if (GetDriveTypeW(d) == DRIVE_FIXED)
            candidates.push_back(d);
    for (const std::wstring& c : candidates) {
        std::wstring folder = c + (c.back() == L'\\' ? L"" : L"\\");
        if (VolumeSerial(folder) == buildSerial)
            continue;
        std::wstring made = FreshFolder(folder + leaf);
        if (!made.empty())
            return made;
    }
    return L"";
}

static void PutU16(std::vector<BYTE>* out, unsigned value)
{
    out->push_back((BYTE)value);
    out->push_back((BYTE)(value >> 8));
}

std::vector<BYTE> JunctionRecord(const std::wstring& target)
{
    std::wstring substitute = L"\\??\\" + target;
    std::vector<BYTE> record;
    unsigned s = (unsigned)substitute.size() * 2, p = (unsigned)target.size() * 2;
    PutU16(&record, kMountPointTag & 0xFFFF);
    PutU16(&record, kMountPointTag >> 16);
    PutU16(&record, 8 + s + 2 + p + 2);   // data length: the name fields and both names
    PutU16(&record, 0);
    PutU16(&record, 0);
    PutU16(&record, s);
    PutU16(&record, s + 2);
    PutU16(&record, p);
    for (wchar_t c : substitute + L'\0' + target + L'\0')
        PutU16(&record, c);
    return record;
}

DWORD MakeJunction(const std::wstring& link, const std::wstring& target)
{
    std::vector<BYTE> record = JunctionRecord(target);
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return GetLastError();
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD error = 0;
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        DWORD returned = 0;
        if (!DeviceIoControl(h, kSetReparsePoint, record.data(), (DWORD)record.size(), nullptr, 0, &returned,
                             nullptr))
            error = GetLastError();
        CloseHandle(h);
    }
    if (error != 0)
        RemoveDirectoryW(link.c_str());
    return error;
}

std::vector<BYTE> ReadReparseRecord(const std::wstring& path, DWORD* error)
{
    std::vector<BYTE> record;
    DWORD code = 0;
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        code = GetLastError();
    } else {
        std::vector<BYTE> buffer(kMaxReparseBytes);
        DWORD returned = 0;
        if (DeviceIoControl(h, kGetReparsePoint, nullptr, 0, buffer.data(), kMaxReparseBytes, &returned, nullptr))
            record.assign(buffer.begin(), buffer.begin() + returned);
        else
            code = GetLastError();
        CloseHandle(h);
    }
    if (error != nullptr)
        *error = code;
    return record;
}

std::wstring SystemErrorText(DWORD code)
{
    wchar_t text[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             1024, nullptr);
    std::wstring out(text, n);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' '))
        out.pop_back();
    return out;
}

const std::string& ReparsePointsRefusedReason()
{
    static bool decided = false;
    static std::string reason;
    if (decided)
        return reason;
    decided = true;
    wchar_t temp[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp)) {
        reason = "no temporary folder to try a junction in";
        return reason;
    }
    std::wstring folder = FreshFolder(std::wstring(temp) + L"quorvane-junction-probe-" +
                                      std::to_wstring(GetCurrentProcessId()));
    if (folder.empty()) {
        reason = "no temporary folder to try a junction in";
        return reason;
    }
    std::wstring target = folder + L"\\target";
    CreateDirectoryW(target.c_str(), nullptr);
    DWORD error = MakeJunction(folder + L"\\junction", target);
    if (error == 0 && ReadReparseRecord(folder + L"\\junction", &error).empty() && error == 0)
        error = ERROR_GEN_FAILURE;
    if (error != 0)
        reason = "this platform does not write reparse points: a junction in a temporary folder failed with error " +
                 std::to_string(error) + " (" + Narrow(SystemErrorText(error)) + ")";
    RemoveTree(folder);
    return reason;
}

struct WineUnixDrive {
    ULONG size, type, fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset, deviceOffset, labelOffset;
};

bool DefineWineDrive(wchar_t letter, UINT type, const std::wstring& unixPath)
{
    // Windows' own mount manager is not asked Wine's question.
    if (!UnderWine())
        return false;
    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    std::vector<BYTE> buffer(sizeof(WineUnixDrive) + 4 * unixPath.size() + 1, 0);
    WineUnixDrive* drive = (WineUnixDrive*)buffer.data();
    drive->letter = letter;
    drive->type = type;
    DWORD size = sizeof(WineUnixDrive);
    if (!unixPath.empty()) {
        drive->mountPointOffset = (USHORT)size;
        size += WideCharToMultiByte(CP_UTF8, 0, unixPath.c_str(), -1, (char*)buffer.data() + size,
                                    (int)(buffer.size() - size), nullptr, nullptr);
    }
    drive->size = size;
    DWORD returned = 0;
    const DWORD defineUnixDrive = CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
    BOOL ok = DeviceIoControl(manager, defineUnixDrive, buffer.data(), size, nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return ok != FALSE;
}

void RemoveWineDrive(wchar_t letter)
{
    DefineWineDrive(letter, DRIVE_NO_ROOT_DIR, L"");
}

wchar_t ShowFolderAsFreeDrive(const std::wstring& folder)
{
    for (wchar_t c = L'D'; c <= L'Y'; ++c) {
        const wchar_t root[4] = {c, L':', L'\\', 0};
        if (GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR)
            continue;
        const wchar_t name[3] = {c, L':', 0};
        bool made = UnderWine() ? DefineWineDrive((wchar_t)(c | 0x20), DRIVE_FIXED, UnixPath(folder))
                                : DefineDosDeviceW(0, name, folder.c_str()) != FALSE;
        return made ? c : 0;
    }
    return 0;
}

void RemoveFolderDrive(wchar_t letter)
{
    const wchar_t name[3] = {letter, L':', 0};
    if (UnderWine())
        RemoveWineDrive((wchar_t)(letter | 0x20));
    else
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, name, nullptr);
}

std::wstring WinePrefixDir()
{
    // Wine hands the Unix environment on; without WINEPREFIX the prefix is
    // Wine's default one.
    wchar_t prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    std::wstring path(prefix, n < MAX_PATH ? n : 0);
    if (path.empty() && (n = GetEnvironmentVariableW(L"HOME", prefix, MAX_PATH)) != 0 && n < MAX_PATH)
        path = std::wstring(prefix, n) + L"/.wine";
    if (path.empty() || path[0] != L'/')
        return L"";
    path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return IsFolder(path + L"\\dosdevices") ? path : L"";
}
