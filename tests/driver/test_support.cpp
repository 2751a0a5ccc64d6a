#include "base/path_compare.h"
#include "test_support.h"
#include <algorithm>
#include "platform.h"
#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>
#include <wincrypt.h>
#include <sddl.h>

std::wstring BuildDir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\'));
}

const wchar_t* BuildSuffix()
{
    return sizeof(void*) == 4 ? L"32" : L"";
}

std::wstring ProductExe()
{
    return BuildDir() + L"\\Quorvane" + BuildSuffix() + L".exe";
}

bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring& path)
{
    // Through the prefix, so that names Windows would read otherwise (a
    // device, a trailing dot or space) go too.
    if (path.size() > 2 && path[1] == L':') {
        RemoveTree(L"\\\\?\\" + path);
        return;
    }
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL | (a & FILE_ATTRIBUTE_DIRECTORY));
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName;
                if (n != L"." && n != L"..")
                    RemoveTree(path + L"\\" + n);
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        // A linked folder; under Wine a Unix symbolic link goes as a file.
        if (!RemoveDirectoryW(path.c_str()))
            DeleteFileW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? (char)c : '?';
    return out;
}

std::wstring WineUnixPath(const std::wstring& dos)
{
    typedef char*(CDECL * UnixFileName)(LPCWSTR);
    static UnixFileName toUnix =
        (UnixFileName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char* unix = toUnix != nullptr ? toUnix(dos.c_str()) : nullptr;
    if (unix == nullptr)
        return L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, unix, -1, out.data(), n);
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

std::wstring UnixPath(const std::wstring& path)
{
    // Z: is / itself; any other drive of the prefix through Wine's own
    // mapping.
    if ((path[0] | 0x20) != L'z') {
        std::wstring mapped = WineUnixPath(path);
        if (!mapped.empty())
            return mapped;
    }
    std::wstring out = path.substr(2);
    for (wchar_t& c : out)
        if (c == L'\\')
            c = L'/';
    return out;
}

bool AwaitPresence(const std::wstring& path, bool present)
{
    for (int i = 0; i < 200; ++i) {
        if (PathExists(path) == present)
            return true;
        Sleep(50);
    }
    return false;
}

// Wine starts a Unix program given by its path but does not wait for it:
// its result is awaited on disk. Wine's start.exe starts it: a test process
// that started one itself found its monitor information gone afterwards.
void StartUnixProgram(const std::wstring& program, const std::wstring& arguments)
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    RunProgram(std::wstring(system) + L"\\start.exe", L"/unix " + program + L" " + arguments);
}

int RunUnixScript(const std::string& script, std::string* output, DWORD timeoutMs)
{
    if (output != nullptr)
        output->clear();
    if (!UnderWine())
        return -1;
    static int count = 0;
    std::wstring folder = BuildDir() + L"\\test-tmp";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\unix-scripts";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring base = folder + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
    std::wstring status = base + L".status", out = base + L".out";
    DeleteFileW(status.c_str());
    std::string unixBase = Narrow(UnixPath(base));
    // The status file appears whole, by a rename, once the script has ended.
    WriteAnsiFile(base + L".sh", "(\n" + script + "\n) >'" + unixBase + ".out' 2>&1 </dev/null\necho $? >'" +
                                     unixBase + ".tmp'\nmv '" + unixBase + ".tmp' '" + unixBase + ".status'\n");
    StartUnixProgram(L"/bin/sh", L"\"" + UnixPath(base + L".sh") + L"\"");
    int code = -1;
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (PathExists(status)) {
            code = atoi(ReadAnsiFile(status).c_str());
            break;
        }
        Sleep(20);
    }
    if (output != nullptr)
        *output = ReadAnsiFile(out);
    if (code != -1) {
        DeleteFileW((base + L".sh").c_str());
        DeleteFileW(out.c_str());
        DeleteFileW(status.c_str());
    }
    return code;
}

std::string ShellQuoted(const std::wstring& text)
{
    std::string out = "'";
    for (char c : Narrow(text))
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool MakeUnixFolderLink(const std::wstring& link, const std::wstring& target)
{
    if (!UnderWine())
        return false;
    // Replaces a link an earlier test left (Wine cannot remove one); tried
    // again when a loaded machine lost the program Wine was to start.
    for (int attempt = 0; attempt < 3; ++attempt) {
        StartUnixProgram(L"/bin/ln", L"-sfn \"" + target + L"\" \"" + UnixPath(link) + L"\"");
        if (AwaitPresence(link, true))
            return true;
    }
    return false;
}

void RemoveUnixLink(const std::wstring& link)
{
    if (!UnderWine())
        return;
    StartUnixProgram(L"/bin/rm", L"-f \"" + UnixPath(link) + L"\"");
    AwaitPresence(link, false);
}

// The letter's link in the prefix's dosdevices; empty outside Wine.
static std::wstring LetterLink(wchar_t letter)
{
    std::wstring prefix = UnderWine() ? WinePrefixDir() : L"";
    if (prefix.empty())
        return L"";
    return UnixPath(prefix) + L"/dosdevices/" + (wchar_t)(letter | 0x20) + L":";
}

static std::wstring DriveRoot(wchar_t letter)
{
    return std::wstring(1, letter) + L":\\";
}

bool LinkLetterToFolder(wchar_t letter, const std::wstring& folder)
{
    std::wstring link = LetterLink(letter);
    if (link.empty() || GetDriveTypeW(DriveRoot(letter).c_str()) != DRIVE_NO_ROOT_DIR)
        return false;
    StartUnixProgram(L"/bin/ln", L"-sfn \"" + UnixPath(folder) + L"\" \"" + link + L"\"");
    return AwaitPresence(DriveRoot(letter), true);
}

void LinkedLetterGone(wchar_t letter)
{
    std::wstring link = LetterLink(letter);
    if (link.empty())
        return;
    StartUnixProgram(L"/bin/rm", L"-f \"" + link + L"\"");
    AwaitPresence(DriveRoot(letter), false);
}

std::wstring MakeTempDir(const std::wstring& name)
{
    return MakeTempDirUnder(BuildDir(), name);
}

std::wstring MakeTempDirUnder(const std::wstring& base, const std::wstring& name)
{
    std::wstring root = base + L"\\test-tmp" + BuildSuffix();
    CreateDirectoryW(root.c_str(), nullptr);
    std::wstring dir = root + L"\\" + name;
    RemoveTree(dir);
    // Unix symbolic links that a test made are not removable through Wine.
    // Wine does not wait for a Unix program, so wait for its effect.
    if (UnderWine() && PathExists(dir) && dir.size() > 2 && dir[1] == L':') {
        StartUnixProgram(L"/bin/rm", L"-rf \"" + UnixPath(dir) + L"\"");
        AwaitPresence(dir, false);
    }
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void WriteBytes(const std::wstring& path, const void* data, size_t size)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE) {
        WriteFile(h, data, (DWORD)size, &written, nullptr);
        CloseHandle(h);
    }
}

void WriteUtf16File(const std::wstring& path, const std::wstring& text, bool byteOrderMark)
{
    std::wstring all = byteOrderMark ? L"\xFEFF" + text : text;
    WriteBytes(path, all.data(), all.size() * 2);
}

std::vector<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring n = entry.cFileName;
        if (n != L"." && n != L"..")
            names.push_back(n);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteAnsiFile(const std::wstring& path, const std::string& text)
{
    WriteBytes(path, text.data(), text.size());
}

std::string ReadAnsiFile(const std::wstring& path)
{
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

std::wstring ShortPathOf(const std::wstring& path)
{
    wchar_t shortName[MAX_PATH];
    DWORD n = GetShortPathNameW(path.c_str(), shortName, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(shortName, n) : L"";
}

static unsigned long long IdentityOfHandle(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(h, &info);
    return ((unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow) ^
           ((unsigned long long)info.dwVolumeSerialNumber << 48);
}

unsigned long long FileIdentity(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    unsigned long long identity = IdentityOfHandle(h);
    CloseHandle(h);
    return identity;
}

// Every program a test starts runs in one job object: however the test
// ends (a failed assertion returns at once), the guard ends whatever is
// still running, with its boxes and any process it started; and when the
// test executable itself dies, closing the job ends them too.
static HANDLE gGuardJob;

static HANDLE GuardJob()
{
    if (gGuardJob == nullptr) {
        gGuardJob = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(gGuardJob, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
    return gGuardJob;
}

static DWORD GuardedProcessesRunning()
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (gGuardJob == nullptr ||
        !QueryInformationJobObject(gGuardJob, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr))
        return 0;
    return info.ActiveProcesses;
}

void EndGuardedPrograms()
{
    if (GuardedProcessesRunning() == 0)
        return;
    TerminateJobObject(gGuardJob, 255);
    for (int i = 0; i < 100 && GuardedProcessesRunning() != 0; ++i)
        Sleep(50);
    // A fresh job for the next test.
    CloseHandle(gGuardJob);
    gGuardJob = nullptr;
}

RunningProgram StartProgram(const std::wstring& exe, const std::wstring& arguments)
{
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    std::vector<wchar_t> buf(line.begin(), line.end());
    buf.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    RunningProgram p = {nullptr, 0};
    // Suspended until it is in the guard's job, so that whatever it starts
    // is in the job too.
    if (CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                       &pi)) {
        AssignProcessToJobObject(GuardJob(), pi.hProcess);
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        p.process = pi.hProcess;
        p.processId = pi.dwProcessId;
    }
    return p;
}

int FinishProgram(RunningProgram* program, DWORD timeoutMs)
{
    if (program->process == nullptr)
        return -1;
    int code = -1;
    if (WaitForSingleObject(program->process, timeoutMs) == WAIT_OBJECT_0) {
        DWORD c = 0;
        GetExitCodeProcess(program->process, &c);
        code = (int)c;
    } else {
        TerminateProcess(program->process, 255);
        WaitForSingleObject(program->process, 5000);
    }
    CloseHandle(program->process);
    program->process = nullptr;
    return code;
}

int RunProgram(const std::wstring& exe, const std::wstring& arguments, DWORD timeoutMs)
{
    RunningProgram p = StartProgram(exe, arguments);
    return FinishProgram(&p, timeoutMs);
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* caption;
    const wchar_t* className;
    HWND found;
};

static BOOL CALLBACK MatchWindow(HWND w, LPARAM param)
{
    WindowSearch* s = (WindowSearch*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->processId || !IsWindowVisible(w))
        return TRUE;
    if (s->caption != nullptr && WindowText(w) != s->caption)
        return TRUE;
    if (s->className != nullptr) {
        wchar_t cls[256];
        GetClassNameW(w, cls, 256);
        if (lstrcmpW(cls, s->className) != 0)
            return TRUE;
    }
    s->found = w;
    return FALSE;
}

HWND WaitForWindow(DWORD processId, const wchar_t* caption, const wchar_t* className, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        WindowSearch s = {processId, caption, className, nullptr};
        EnumWindows(MatchWindow, (LPARAM)&s);
        if (s.found != nullptr) {
            Sleep(300); // let it finish painting
            return s.found;
        }
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(50);
    }
}

bool WaitUntilGone(HWND window)
{
    for (int i = 0; i < 200 && IsWindow(window); ++i)
        Sleep(50);
    return !IsWindow(window);
}

std::wstring WindowText(HWND window)
{
    wchar_t buf[4096];
    int n = (int)SendMessageW(window, WM_GETTEXT, 4096, (LPARAM)buf);
    return std::wstring(buf, n > 0 ? n : 0);
}

std::wstring ControlText(HWND dialog, int id)
{
    return WindowText(GetDlgItem(dialog, id));
}

std::wstring MessageBoxText(HWND box)
{
    // The text of a message box is its static control with id 0xFFFF.
    return ControlText(box, 0xFFFF);
}

void ClickButton(HWND dialog, int id)
{
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

static bool PngEncoder(CLSID* clsid)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buf(size);
    Gdiplus::ImageCodecInfo* codecs = (Gdiplus::ImageCodecInfo*)buf.data();
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i) {
        if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

void SaveScreenshot(const std::wstring& name)
{
    std::wstring dir = BuildDir() + L"\\artifacts";
    CreateDirectoryW(dir.c_str(), nullptr);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    {
        Gdiplus::Bitmap image(bmp, nullptr);
        CLSID png;
        if (PngEncoder(&png))
            image.Save((dir + L"\\" + name + BuildSuffix() + L".png").c_str(), &png, nullptr);
    }
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    Gdiplus::GdiplusShutdown(token);
}

std::wstring CurrentTestName()
{
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::wstring out;
    while (*name)
        out += (wchar_t)*name++;
    return out;
}

std::wstring ListBindingOptions(const std::wstring& path)
{
    std::string bytes = ReadAnsiFile(path);
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[32] = {0};
    DWORD length = sizeof(digest);
    bool done = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
                CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
                CryptHashData(hash, (const BYTE*)bytes.data(), (DWORD)bytes.size(), 0) &&
                CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    if (hash != 0)
        CryptDestroyHash(hash);
    if (provider != 0)
        CryptReleaseContext(provider, 0);
    EXPECT_TRUE(done) << "SHA-256 of " << bytes.size() << " bytes";
    std::wstring text = L" /~b=" + std::to_wstring(bytes.size()) + L" /~s=";
    const wchar_t* hex = L"0123456789abcdef";
    for (BYTE b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

std::wstring HeldFolderOption(const std::wstring& folder)
{
    struct FileIdentity identity;
    std::wstring opened = folder.size() == 2 ? folder + L"\\" : folder;
    EXPECT_TRUE(ReadFileIdentity(opened.c_str(), &identity)) << "identity of " << Narrow(folder);
    std::wstring text = L" /~i=" + std::to_wstring(folder.size()) + L",";
    const wchar_t* hex = L"0123456789abcdef";
    for (ULONGLONG part : {identity.volume, identity.idHigh, identity.idLow})
        for (int shift = 60; shift >= 0; shift -= 4)
            text += hex[(part >> shift) & 15];
    return text;
}

std::vector<unsigned long long> gOthersObjects;
std::vector<unsigned long long> gFoldersOnlyObjects;
std::wstring gOthersName;

unsigned long long HandleIdentity(HANDLE handle)
{
    return IdentityOfHandle(handle);
}

BOOL WINAPI OthersSecurity(HANDLE object, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR out, DWORD size,
                           LPDWORD needed)
{
    unsigned long long identity = IdentityOfHandle(object);
    bool others = std::find(gOthersObjects.begin(), gOthersObjects.end(), identity) != gOthersObjects.end();
    wchar_t name[MAX_PATH] = L"";
    DWORD n = GetFinalPathNameByHandleW(object, name, MAX_PATH, 0);
    if (n > 0 && n < MAX_PATH && !gOthersName.empty()) {
        std::wstring path = name;
        others = others || (path.size() > gOthersName.size() &&
                            path.compare(path.size() - gOthersName.size(), gOthersName.size(), gOthersName) == 0);
    }
    bool foldersOnly =
        std::find(gFoldersOnlyObjects.begin(), gFoldersOnlyObjects.end(), identity) != gFoldersOnlyObjects.end();
    if (!others && !foldersOnly)
        return GetKernelObjectSecurity(object, parts, out, size, needed);
    // Everyone may pass through and add folders where foldersOnly; nobody
    // but the system adds files.
    PSECURITY_DESCRIPTOR security = nullptr;
    ULONG length = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            others ? L"O:SYG:SYD:(A;;FA;;;SY)" : L"O:SYG:SYD:(A;;FA;;;SY)(A;;0x1200A4;;;WD)", SDDL_REVISION_1,
            &security, &length))
        return FALSE;
    *needed = length;
    BOOL fits = size >= length;
    if (fits)
        memcpy(out, security, length);
    else
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    LocalFree(security);
    return fits;
}
