// The stand-in platform behind fuzz/include/windows.h: each call does what
// the platform documents for the inputs the program's logic gives it. Calls
// that the fuzzed logic must never reach report and abort, so that a change
// that starts using them is noticed.
#include <windows.h>
#include <shellapi.h>
#include <winnetwk.h>
#include <shlwapi.h>
#include <wincrypt.h>
#include <winternl.h>
#include "fuzz_support.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

[[noreturn]] static void Unexpected(const char* call)
{
    fprintf(stderr, "stand-in platform: %s is not expected in the fuzzed logic\n", call);
    abort();
}

// ---- heap, errors, process ------------------------------------------------

static DWORD gLastError;
static int gHeapToken;

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T) { return &gHeapToken; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD, SIZE_T bytes)
{
    if (heap != &gHeapToken)
        Unexpected("HeapAlloc on another heap");
    // The platform refuses what it cannot serve; so does the stand-in
    // before the sanitizer's allocator would call it a finding.
    if (bytes > ((SIZE_T)1 << 32))
        return nullptr;
    return malloc(bytes == 0 ? 1 : bytes);
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID block)
{
    if (heap != &gHeapToken)
        Unexpected("HeapFree on another heap");
    free(block);
    return TRUE;
}

DWORD WINAPI GetLastError(void) { return gLastError; }
void WINAPI SetLastError(DWORD code) { gLastError = code; }

void WINAPI ExitProcess(UINT code)
{
    fprintf(stderr, "stand-in platform: ExitProcess(%u) reached\n", code);
    abort();
}

HANDLE WINAPI GetCurrentProcess(void) { return (HANDLE)(LONG_PTR)-1; }

// ---- in-memory files -------------------------------------------------------

struct MemoryFile {
    std::vector<wchar_t> path;
    std::vector<uint8_t> bytes;
    size_t readPosition;
    bool open;
};
static MemoryFile gFile;
static bool gHaveFile;

static wchar_t FoldCase(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? (wchar_t)(c - 32) : c;
}

static bool SamePath(const wchar_t* a, const wchar_t* b)
{
    size_t i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return a[i] == b[i];
}

void FuzzSetFile(const wchar_t* path, const uint8_t* bytes, size_t size)
{
    size_t n = WideLength(path);
    gFile.path.assign(path, path + n + 1);
    gFile.bytes.assign(bytes, bytes + size);
    gFile.readPosition = 0;
    gFile.open = false;
    gHaveFile = true;
}

void FuzzClearFiles()
{
    gHaveFile = false;
    gFile.open = false;
}

static bool FileExists(LPCWSTR path)
{
    // The list file is opened by its long-path form.
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\')
        path += 4;
    return gHaveFile && SamePath(gFile.path.data(), path);
}

struct ProfileValue;
static bool IsProfileFile(LPCWSTR path);

HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE)
{
    // Access 0 opens a file or folder for its identity only; the first
    // process opens the destination's folder to pass through it and hold it.
    const DWORD wayAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if ((access != GENERIC_READ && access != 0 && access != wayAccess) || disposition != OPEN_EXISTING)
        Unexpected("CreateFileW for writing");
    if (!FileExists(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    gFile.open = true;
    gFile.readPosition = 0;
    return &gFile;
}

// The stand-in file system gives no identity: a file index of 0.
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info)
{
    if (file != &gFile || !gFile.open)
        Unexpected("GetFileInformationByHandle on a handle that is not open");
    BYTE* bytes = (BYTE*)info;
    for (size_t i = 0; i < sizeof(*info); ++i)
        bytes[i] = 0;
    info->nFileSizeLow = (DWORD)gFile.bytes.size();
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high)
{
    if (file != &gFile || !gFile.open)
        Unexpected("GetFileSize on a handle that is not open");
    if (high != nullptr)
        *high = 0;
    return (DWORD)gFile.bytes.size();
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    if (file != &gFile || !gFile.open)
        Unexpected("GetFileSizeEx on a handle that is not open");
    size->QuadPart = (LONGLONG)gFile.bytes.size();
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED)
{
    if (file != &gFile || !gFile.open)
        Unexpected("ReadFile on a handle that is not open");
    size_t left = gFile.bytes.size() - gFile.readPosition;
    size_t n = toRead < left ? toRead : left;
    // The platform writes the bytes it read and nothing else.
    if (n > 0)
        memcpy(buffer, gFile.bytes.data() + gFile.readPosition, n);
    gFile.readPosition += n;
    *read = (DWORD)n;
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    if (handle == &gFile) {
        if (!gFile.open)
            Unexpected("CloseHandle twice");
        gFile.open = false;
        return TRUE;
    }
    Unexpected("CloseHandle on an unknown handle");
}

DWORD WINAPI GetFileAttributesW(LPCWSTR path)
{
    if (FileExists(path) || IsProfileFile(path))
        return FILE_ATTRIBUTE_NORMAL;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR, LPSECURITY_ATTRIBUTES) { Unexpected("CreateDirectoryW"); }
BOOL WINAPI RemoveDirectoryW(LPCWSTR) { Unexpected("RemoveDirectoryW"); }
BOOL WINAPI DeleteFileW(LPCWSTR) { Unexpected("DeleteFileW"); }
BOOL WINAPI CreateHardLinkW(LPCWSTR, LPCWSTR, LPSECURITY_ATTRIBUTES) { Unexpected("CreateHardLinkW"); }
BOOL WINAPI SetFileAttributesW(LPCWSTR, DWORD) { Unexpected("SetFileAttributesW"); }
BOOL WINAPI DeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { Unexpected("DeviceIoControl"); }
// The copy's folders and links, made below the folder it holds: the fuzzed
// logic only notes that folder and never opens one in the copy.
NTSTATUS NTAPI NtCreateFile(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                            ULONG, PVOID, ULONG) { Unexpected("NtCreateFile"); }
NTSTATUS NTAPI NtSetInformationFile(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS) { Unexpected("NtSetInformationFile"); }
NTSTATUS NTAPI NtQueryVolumeInformationFile(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS) { Unexpected("NtQueryVolumeInformationFile"); }
ULONG NTAPI RtlNtStatusToDosError(NTSTATUS) { Unexpected("RtlNtStatusToDosError"); }
UINT WINAPI SetErrorMode(UINT) { Unexpected("SetErrorMode"); }
// The copy's question of whose folder it holds: never asked in the fuzzed logic.
NTSTATUS NTAPI NtQueryInformationProcess(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG) { Unexpected("NtQueryInformationProcess"); }
HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD) { Unexpected("OpenProcess"); }
BOOL WINAPI GetProcessTimes(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*) { Unexpected("GetProcessTimes"); }
LONG WINAPI CompareFileTime(const FILETIME*, const FILETIME*) { Unexpected("CompareFileTime"); }
BOOL WINAPI DuplicateToken(HANDLE, SECURITY_IMPERSONATION_LEVEL, PHANDLE) { Unexpected("DuplicateToken"); }
BOOL WINAPI IsValidSid(PSID) { Unexpected("IsValidSid"); }
BOOL WINAPI CopySid(DWORD, PSID, PSID) { Unexpected("CopySid"); }
BOOL WINAPI EqualSid(PSID, PSID) { Unexpected("EqualSid"); }
BOOL WINAPI GetKernelObjectSecurity(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD) { Unexpected("GetKernelObjectSecurity"); }
BOOL WINAPI AccessCheck(PSECURITY_DESCRIPTOR, HANDLE, DWORD, PGENERIC_MAPPING, PPRIVILEGE_SET, LPDWORD, LPDWORD, LPBOOL) { Unexpected("AccessCheck"); }
BOOL WINAPI GetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR, LPBOOL, PACL*, LPBOOL) { Unexpected("GetSecurityDescriptorSacl"); }
BOOL WINAPI GetAce(PACL, DWORD, LPVOID*) { Unexpected("GetAce"); }
HANDLE WINAPI FindFirstVolumeW(LPWSTR, DWORD) { Unexpected("FindFirstVolumeW"); }
BOOL WINAPI FindNextVolumeW(HANDLE, LPWSTR, DWORD) { Unexpected("FindNextVolumeW"); }
BOOL WINAPI FindVolumeClose(HANDLE) { Unexpected("FindVolumeClose"); }
BOOL WINAPI GetVolumeInformationW(LPCWSTR, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD) { Unexpected("GetVolumeInformationW"); }
UINT WINAPI GetDriveTypeW(LPCWSTR) { Unexpected("GetDriveTypeW"); }
// The system's words for a start of the copy that failed, which the fuzzed
// logic never makes.
DWORD WINAPI FormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*) { Unexpected("FormatMessageW"); }

// ---- full paths ------------------------------------------------------------

const wchar_t kFuzzCurrentFolder[] = L"C:\\Fuzz\\Current";

static bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
static bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

static void AppendText(std::vector<wchar_t>* to, const wchar_t* text)
{
    for (; *text != 0; ++text)
        to->push_back(*text);
}

// Windows' documented normalisation: separators become backslashes and runs
// of them one; "." components go; ".." removes the component before it but
// never climbs above the root; trailing dots and spaces of the last
// component go unless the path ends in a separator. A path with the long
// prefix "\\?\" is returned as it is, not normalised.
// The current folder that relative paths resolve against, as the platform
// reports it: its length, or the room it needs when it does not fit.
DWORD WINAPI GetCurrentDirectoryW(DWORD chars, LPWSTR buffer)
{
    DWORD n = 0;
    while (kFuzzCurrentFolder[n] != 0)
        ++n;
    if (n + 1 > chars)
        return n + 1;
    for (DWORD i = 0; i <= n; ++i)
        buffer[i] = kFuzzCurrentFolder[i];
    return n;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR path, DWORD chars, LPWSTR buffer, LPWSTR* filePart)
{
    if (path == nullptr || path[0] == 0) {
        SetLastError(123); // ERROR_INVALID_NAME
        return 0;
    }
    std::vector<wchar_t> result;
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\') {
        AppendText(&result, path);
    } else {
        std::vector<wchar_t> root;
        const wchar_t* rest = path;
        std::vector<wchar_t> joined;
        if (IsSeparator(path[0]) && IsSeparator(path[1])) {
            // \\server\share or \\.\device: the root takes two components.
            root.push_back(L'\\');
            root.push_back(L'\\');
            rest = path + 2;
            for (int part = 0; part < 2; ++part) {
                while (*rest != 0 && !IsSeparator(*rest))
                    root.push_back(*rest++);
                if (*rest == 0)
                    break;
                if (part == 0) {
                    root.push_back(L'\\');
                    ++rest;
                    if (path[2] == L'.' && IsSeparator(path[3]))
                        break; // \\.\ has a one-component root
                }
            }
        } else if (IsLetter(path[0]) && path[1] == L':') {
            root.push_back(path[0]);
            root.push_back(L':');
            rest = path + 2;
            if (!IsSeparator(*rest) && FoldCase(path[0]) != FoldCase(kFuzzCurrentFolder[0])) {
                // Another drive's current folder is its root.
            } else if (!IsSeparator(*rest)) {
                // "C:" alone is the current folder itself.
                AppendText(&joined, kFuzzCurrentFolder + 2);
                if (*rest != 0)
                    joined.push_back(L'\\');
                AppendText(&joined, rest);
                joined.push_back(0);
                rest = joined.data();
            }
        } else if (IsSeparator(path[0])) {
            root.push_back(kFuzzCurrentFolder[0]);
            root.push_back(L':');
        } else {
            root.push_back(kFuzzCurrentFolder[0]);
            root.push_back(L':');
            AppendText(&joined, kFuzzCurrentFolder + 2);
            joined.push_back(L'\\');
            AppendText(&joined, path);
            joined.push_back(0);
            rest = joined.data();
        }

        // Components below the root.
        std::vector<std::vector<wchar_t>> parts;
        const wchar_t* p = rest;
        while (*p != 0) {
            while (IsSeparator(*p))
                ++p;
            if (*p == 0)
                break;
            std::vector<wchar_t> part;
            while (*p != 0 && !IsSeparator(*p))
                part.push_back(*p++);
            bool last = *p == 0;
            if (part.size() == 1 && part[0] == L'.')
                continue;
            if (part.size() == 2 && part[0] == L'.' && part[1] == L'.') {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            if (last) {
                while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
                    part.pop_back();
                if (part.empty())
                    continue;
            }
            parts.push_back(part);
        }
        bool endsWithSeparator = IsSeparator(rest[0] == 0 ? 0 : rest[WideLength(rest) - 1]);

        result = root;
        if (result.size() > 2 || result[0] != L'\\') {
            // After X: and \\server\share comes one backslash.
            if (result.back() != L'\\')
                result.push_back(L'\\');
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            result.insert(result.end(), parts[i].begin(), parts[i].end());
            if (i + 1 < parts.size() || endsWithSeparator)
                result.push_back(L'\\');
        }
    }
    size_t n = result.size();
    if (n + 1 > chars)
        return (DWORD)(n + 1);
    memcpy(buffer, result.data(), n * sizeof(wchar_t));
    buffer[n] = 0;
    if (filePart != nullptr) {
        *filePart = nullptr;
        for (size_t i = n; i > 0; --i)
            if (buffer[i - 1] == L'\\') {
                *filePart = buffer[i] != 0 ? buffer + i : nullptr;
                break;
            }
    }
    return (DWORD)n;
}

DWORD WINAPI GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD chars)
{
    static const wchar_t kModule[] = L"C:\\Tools\\Quorvane\\Quorvane.exe";
    DWORD n = (DWORD)WideLength(kModule);
    if (chars == 0)
        return 0;
    if (n + 1 > chars) {
        // Cut and terminated; the return value is the buffer's size.
        memcpy(buffer, kModule, (chars - 1) * sizeof(wchar_t));
        buffer[chars - 1] = 0;
        SetLastError(122);
        return chars;
    }
    memcpy(buffer, kModule, (n + 1) * sizeof(wchar_t));
    return n;
}

// ---- initialisation files -------------------------------------------------

struct ProfileValue {
    std::vector<wchar_t> file;
    std::vector<wchar_t> key;
    std::vector<wchar_t> value;
};
static std::vector<ProfileValue> gProfile;

void FuzzSetProfileValue(const wchar_t* file, const wchar_t* key, const wchar_t* value)
{
    for (size_t i = 0; i < gProfile.size(); ++i)
        if (SamePath(gProfile[i].file.data(), file) && SamePath(gProfile[i].key.data(), key)) {
            gProfile.erase(gProfile.begin() + (long)i);
            break;
        }
    if (value == nullptr)
        return;
    ProfileValue entry;
    entry.file.assign(file, file + WideLength(file) + 1);
    entry.key.assign(key, key + WideLength(key) + 1);
    // A value is the rest of one line of the file: it can hold neither a
    // line end nor a U+0000.
    size_t n = 0;
    while (value[n] != 0 && value[n] != L'\r' && value[n] != L'\n')
        ++n;
    entry.value.assign(value, value + n);
    entry.value.push_back(0);
    gProfile.push_back(entry);
}

void FuzzClearProfile() { gProfile.clear(); }

// An initialisation file with at least one value exists.
static bool IsProfileFile(LPCWSTR path)
{
    for (const ProfileValue& entry : gProfile)
        if (SamePath(entry.file.data(), path))
            return true;
    return false;
}

// Copies the value (or the default) cut to chars - 1 characters and
// terminated; returns the characters copied.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                                      DWORD chars, LPCWSTR file)
{
    if (section == nullptr || key == nullptr)
        Unexpected("GetPrivateProfileStringW listing sections or keys");
    if (chars == 0)
        return 0;
    const wchar_t* value = defaultValue != nullptr ? defaultValue : L"";
    if (SamePath(section, L"Quorvane"))
        for (const ProfileValue& entry : gProfile)
            if (SamePath(entry.file.data(), file) && SamePath(entry.key.data(), key))
                value = entry.value.data();
    size_t n = WideLength(value);
    if (n > chars - 1)
        n = chars - 1;
    memcpy(out, value, n * sizeof(wchar_t));
    out[n] = 0;
    return (DWORD)n;
}

DWORD WINAPI GetVersion(void) { return 0x23F00206; } // 6.2
LCID gFuzzLocale = 1033;
LCID WINAPI GetUserDefaultLCID(void) { return gFuzzLocale; }

int WINAPI lstrlenW(LPCWSTR text) { return text == nullptr ? 0 : (int)WideLength(text); }

int WINAPI MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    long long product = (long long)number * numerator;
    long long half = (denominator < 0 ? -(long long)denominator : denominator) / 2;
    long long rounded = ((product < 0) != (denominator < 0)) ? (product - half) / denominator
                                                               : (product + half) / denominator;
    if (rounded > 0x7FFFFFFF || rounded < -0x7FFFFFFFLL - 1)
        return -1;
    return (int)rounded;
}

// ---- the formatter -------------------------------------------------------

const char* gFuzzFormatArguments;
size_t gFuzzFormatFullLength;
bool gFuzzFormatCut;

static const size_t kFormatLimit = 1024;

struct FormatOutput {
    wchar_t* out;
    size_t written; // characters stored, at most kFormatLimit - 1
    size_t full;    // characters the output has without the limit
};

static void Put(FormatOutput* o, wchar_t c)
{
    if (o->written < kFormatLimit - 1)
        o->out[o->written++] = c;
    ++o->full;
}

static void PutRepeated(FormatOutput* o, wchar_t c, size_t n)
{
    // Widths reach 2^32 and more: only what can be stored is written.
    size_t room = kFormatLimit - 1 - o->written;
    size_t stored = n < room ? n : room;
    for (size_t i = 0; i < stored; ++i)
        o->out[o->written++] = c;
    o->full += n;
}

// The argument kinds a directive reads; the check of a format from outside.
// False when the directive must not read its argument (measuring only).
static bool CheckArgument(size_t index, char kind, const char* directive)
{
    const char* expected = gFuzzFormatArguments;
    if (expected == nullptr)
        return true;
    if (index >= strlen(expected)) {
        fprintf(stderr, "stand-in wsprintfW: %%%s reads argument %zu, but only %zu were passed\n", directive,
                index + 1, strlen(expected));
        if (!kFuzzMeasureOnly)
            abort();
        return false;
    }
    if (expected[index] != kind) {
        fprintf(stderr, "stand-in wsprintfW: %%%s reads argument %zu as '%c', but it is '%c'\n", directive, index + 1,
                kind, expected[index]);
        if (!kFuzzMeasureOnly)
            abort();
        return false;
    }
    return true;
}

// One converted field: [prefix][zeros][body], padded to width with spaces
// (or zeros after the prefix with the '0' flag) on the left, or with spaces
// on the right with '-'.
struct Field {
    const wchar_t* prefix;
    size_t prefixLength;
    size_t zeros;
    const wchar_t* body;      // UTF-16 body, or
    const char* narrowBody;   // a narrow one
    size_t bodyLength;
};

static void PutField(FormatOutput* o, const Field& field, bool left, bool zeroPad, unsigned long long width)
{
    unsigned long long length = field.prefixLength + field.zeros + field.bodyLength;
    unsigned long long pad = width > length ? width - length : 0;
    if (!left && !zeroPad)
        PutRepeated(o, L' ', pad);
    for (size_t i = 0; i < field.prefixLength; ++i)
        Put(o, field.prefix[i]);
    if (!left && zeroPad)
        PutRepeated(o, L'0', pad);
    PutRepeated(o, L'0', field.zeros);
    for (size_t i = 0; i < field.bodyLength; ++i)
        Put(o, field.body != nullptr ? field.body[i] : (wchar_t)(unsigned char)field.narrowBody[i]);
    if (left)
        PutRepeated(o, L' ', pad);
}

// %[-][#][0][width][.precision][h|l|I64]type, as the platform documents it;
// "%%" gives '%'. Output stops at 1023 characters and a terminator.
int wsprintfW(LPWSTR out, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    FormatOutput o = {out, 0, 0};
    size_t argument = 0;
    const wchar_t* f = format;
    while (*f != 0) {
        if (*f != L'%') {
            Put(&o, *f++);
            continue;
        }
        const wchar_t* start = f++;
        if (*f == L'%') {
            Put(&o, *f++);
            continue;
        }
        bool left = false, alternate = false, zeroPad = false;
        for (;; ++f) {
            if (*f == L'-') left = true;
            else if (*f == L'#') alternate = true;
            else if (*f == L'0') zeroPad = true;
            else break;
        }
        unsigned long long width = 0;
        while (*f >= L'0' && *f <= L'9') {
            width = width * 10 + (unsigned long long)(*f++ - L'0');
            if (width > 0xFFFFFFFFull)
                width = 0xFFFFFFFFull;
        }
        bool havePrecision = false;
        unsigned long long precision = 0;
        if (*f == L'.') {
            havePrecision = true;
            ++f;
            while (*f >= L'0' && *f <= L'9') {
                precision = precision * 10 + (unsigned long long)(*f++ - L'0');
                if (precision > 0xFFFFFFFFull)
                    precision = 0xFFFFFFFFull;
            }
        }
        char size = 0;
        if (*f == L'h' || *f == L'l') {
            size = (char)*f++;
        } else if (f[0] == L'I' && f[1] == L'6' && f[2] == L'4') {
            size = 'I';
            f += 3;
        }
        wchar_t type = *f;
        char directive[40];
        size_t k = 0;
        for (const wchar_t* d = start + 1; d <= f && *d != 0 && k + 1 < sizeof directive; ++d)
            directive[k++] = *d < 128 ? (char)*d : '?';
        directive[k] = 0;
        if (type == 0)
            break;
        ++f;

        bool isInteger = type == L'd' || type == L'i' || type == L'u' || type == L'x' || type == L'X';
        bool isText = type == L's' || type == L'S';
        bool isChar = type == L'c' || type == L'C';
        if (gFuzzFormatArguments != nullptr && alternate) {
            // Platforms do not agree on what '#' writes (one writes far past
            // the limit): a format from outside must not carry it.
            fprintf(stderr, "stand-in wsprintfW: %%%s carries the '#' flag\n", directive);
            if (!kFuzzMeasureOnly)
                abort();
        }
        Field field = {L"", 0, 0, nullptr, nullptr, 0};
        wchar_t digits[24];
        wchar_t prefix[3];
        wchar_t oneChar[1];
        if (isInteger || type == L'p') {
            unsigned long long value;
            bool negative = false;
            if (type == L'p' || size == 'I') {
                value = CheckArgument(argument++, 'q', directive) ? va_arg(args, unsigned long long) : 0;
                if ((type == L'd' || type == L'i') && (long long)value < 0) {
                    negative = true;
                    value = 0ull - value;
                }
            } else {
                unsigned int v = CheckArgument(argument++, 'd', directive) ? va_arg(args, unsigned int) : 0;
                if (size == 'h')
                    v &= 0xFFFF;
                long long s = size == 'h' ? (long long)(short)v : (long long)(int)v;
                if ((type == L'd' || type == L'i') && s < 0) {
                    negative = true;
                    value = (unsigned long long)(-s);
                } else {
                    value = v;
                }
            }
            unsigned base = (type == L'x' || type == L'X' || type == L'p') ? 16 : 10;
            const wchar_t* set = type == L'x' ? L"0123456789abcdef" : L"0123456789ABCDEF";
            size_t n = 0;
            wchar_t reversed[24];
            do {
                reversed[n++] = set[value % base];
                value /= base;
            } while (value != 0);
            if (type == L'p')
                while (n < 16)
                    reversed[n++] = L'0';
            for (size_t i = 0; i < n; ++i)
                digits[i] = reversed[n - 1 - i];
            size_t p = 0;
            if (negative)
                prefix[p++] = L'-';
            if (alternate && (type == L'x' || type == L'X')) {
                prefix[p++] = L'0';
                prefix[p++] = (wchar_t)type;
            }
            field.prefix = prefix;
            field.prefixLength = p;
            field.zeros = havePrecision && precision > n ? precision - n : 0;
            field.body = digits;
            field.bodyLength = n;
        } else if (isText) {
            // %s and %ls take UTF-16 text, %S and %hs narrow text.
            bool wide = (type == L's' && size != 'h') || (type == L'S' && size == 'l');
            bool passed = CheckArgument(argument++, wide ? 's' : 'a', directive);
            if (wide) {
                const wchar_t* text = passed ? va_arg(args, const wchar_t*) : L"";
                if (text == nullptr)
                    text = L"(null)";
                size_t n = 0;
                while (text[n] != 0 && (!havePrecision || n < precision))
                    ++n;
                field.body = text;
                field.bodyLength = n;
            } else {
                const char* text = passed ? va_arg(args, const char*) : "";
                if (text == nullptr)
                    text = "(null)";
                size_t n = 0;
                while (text[n] != 0 && (!havePrecision || n < precision))
                    ++n;
                field.narrowBody = text;
                field.bodyLength = n;
            }
        } else if (isChar) {
            oneChar[0] = CheckArgument(argument++, 'c', directive) ? (wchar_t)va_arg(args, int) : L'?';
            field.body = oneChar;
            field.bodyLength = oneChar[0] != 0 ? 1 : 0;
        } else {
            // Not a directive the formatter knows: the character stands.
            if (gFuzzFormatArguments != nullptr) {
                fprintf(stderr, "stand-in wsprintfW: %%%s is no directive\n", directive);
                if (!kFuzzMeasureOnly)
                    abort();
            }
            oneChar[0] = type;
            field.body = oneChar;
            field.bodyLength = 1;
        }
        PutField(&o, field, left, zeroPad && !left && !isText && !isChar, width);
    }
    va_end(args);
    out[o.written] = 0;
    gFuzzFormatFullLength = o.full;
    gFuzzFormatCut = o.full > o.written;
    return (int)o.written;
}

// ---- user interface ---------------------------------------------------------

// Letters of the Latin-1 supplement and the basic Cyrillic block, besides
// ASCII: the ones a path or an option of the program can hold in practice.
static wchar_t LowerOf(wchar_t c)
{
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F))
        return (wchar_t)(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return (wchar_t)(c + 80);
    return c;
}

static wchar_t UpperOf(wchar_t c)
{
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F))
        return (wchar_t)(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return (wchar_t)(c - 80);
    return c;
}

// A pointer whose high bits are zero is a single character, not a text.
LPWSTR WINAPI CharLowerW(LPWSTR text)
{
    if (((UINT_PTR)text >> 16) == 0)
        return (LPWSTR)(UINT_PTR)LowerOf((wchar_t)(UINT_PTR)text);
    for (wchar_t* p = text; *p != 0; ++p)
        *p = LowerOf(*p);
    return text;
}

LPWSTR WINAPI CharUpperW(LPWSTR text)
{
    if (((UINT_PTR)text >> 16) == 0)
        return (LPWSTR)(UINT_PTR)UpperOf((wchar_t)(UINT_PTR)text);
    for (wchar_t* p = text; *p != 0; ++p)
        *p = UpperOf(*p);
    return text;
}

int WINAPI MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
int WINAPI MessageBoxW(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }
BOOL WINAPI MessageBeep(UINT) { Unexpected("MessageBeep"); }
// The file manager's main window, as the command line's /b finds it.
HWND WINAPI FindWindowExA(HWND, HWND, LPCSTR, LPCSTR) { return (HWND)(UINT_PTR)0x10010; }

BOOL WINAPI OpenProcessToken(HANDLE, DWORD, PHANDLE) { Unexpected("OpenProcessToken"); }
BOOL WINAPI GetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD) { Unexpected("GetTokenInformation"); }
BOOL WINAPI LookupPrivilegeValueW(LPCWSTR, LPCWSTR, PLUID) { Unexpected("LookupPrivilegeValueW"); }
BOOL WINAPI AdjustTokenPrivileges(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD) { Unexpected("AdjustTokenPrivileges"); }
DWORD WINAPI WaitForSingleObject(HANDLE, DWORD) { Unexpected("WaitForSingleObject"); }
BOOL WINAPI GetExitCodeProcess(HANDLE, LPDWORD) { Unexpected("GetExitCodeProcess"); }
BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW*) { Unexpected("ShellExecuteExW"); }
// The fuzzed runs name only drives that every session sees: no network
// drive, no substituted one, and none is made.
DWORD WINAPI WNetGetConnectionW(LPCWSTR, LPWSTR, LPDWORD) { return ERROR_NOT_CONNECTED; }
DWORD WINAPI QueryDosDeviceW(LPCWSTR, LPWSTR, DWORD)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}
BOOL WINAPI DefineDosDeviceW(DWORD, LPCWSTR, LPCWSTR) { Unexpected("DefineDosDeviceW"); }
// The copy's folders are only ever noted here, never set.
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR) { Unexpected("SetCurrentDirectoryW"); }
BOOL WINAPI SetEnvironmentVariableW(LPCWSTR, LPCWSTR) { Unexpected("SetEnvironmentVariableW"); }
BOOL WINAPI PathIsNetworkPathW(LPCWSTR path) { return path[0] == L'\\' && path[1] == L'\\'; }
BOOL WINAPI IsWindow(HWND window) { return window != nullptr; }
INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM) { Unexpected("DialogBoxIndirectParamW"); }
BOOL WINAPI GetMonitorInfoW(HMONITOR, LPMONITORINFO) { Unexpected("GetMonitorInfoW"); }
HMONITOR WINAPI MonitorFromRect(const RECT*, DWORD) { Unexpected("MonitorFromRect"); }
HMONITOR WINAPI MonitorFromWindow(HWND, DWORD) { Unexpected("MonitorFromWindow"); }
BOOL WINAPI GetWindowPlacement(HWND, WINDOWPLACEMENT*) { Unexpected("GetWindowPlacement"); }
BOOL WINAPI IsIconic(HWND) { Unexpected("IsIconic"); }
// A 64-bit process on 64-bit Windows: the module is there, and the program
// is never under WOW64 (its redirection functions are not looked for).
HMODULE WINAPI GetModuleHandleW(LPCWSTR) { return (HMODULE)(UINT_PTR)0x10000; }
// MPR.dll is "loaded" from the system folder, and its connection call is
// the stand-in above; nothing else is looked up.
static const HMODULE kMpr = (HMODULE)(UINT_PTR)0x20000;
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == kMpr && strcmp(name, "WNetGetConnectionW") == 0)
        return (FARPROC)WNetGetConnectionW;
    return nullptr;
}
HMODULE WINAPI LoadLibraryExW(LPCWSTR path, HANDLE, DWORD)
{
    static const wchar_t mpr[] = L"C:\\Windows\\system32\\mpr.dll";
    for (int i = 0; mpr[i] != 0 || path[i] != 0; ++i)
        if (mpr[i] != path[i])
            Unexpected("LoadLibraryExW of another file");
    return kMpr;
}
// No list is bound or digested in the fuzzed runs.
UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT chars)
{
    static const wchar_t system[] = L"C:\\Windows\\system32";
    UINT n = (UINT)(sizeof(system) / sizeof(system[0]));
    if (chars < n)
        return n;
    for (UINT i = 0; i < n; ++i)
        buffer[i] = system[i];
    return n - 1;
}
BOOL WINAPI IsWindowEnabled(HWND) { Unexpected("IsWindowEnabled"); }
BOOL WINAPI EnableWindow(HWND, BOOL) { Unexpected("EnableWindow"); }
BOOL WINAPI CryptAcquireContextW(HCRYPTPROV*, LPCWSTR, LPCWSTR, DWORD, DWORD) { Unexpected("CryptAcquireContextW"); }
BOOL WINAPI CryptCreateHash(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH*) { Unexpected("CryptCreateHash"); }
BOOL WINAPI CryptHashData(HCRYPTHASH, const BYTE*, DWORD, DWORD) { Unexpected("CryptHashData"); }
BOOL WINAPI CryptGetHashParam(HCRYPTHASH, DWORD, BYTE*, DWORD*, DWORD) { Unexpected("CryptGetHashParam"); }
BOOL WINAPI CryptDestroyHash(HCRYPTHASH) { Unexpected("CryptDestroyHash"); }
BOOL WINAPI CryptReleaseContext(HCRYPTPROV, DWORD) { Unexpected("CryptReleaseContext"); }
BOOL WINAPI GetWindowRect(HWND, LPRECT) { Unexpected("GetWindowRect"); }
HWND WINAPI GetWindow(HWND, UINT) { Unexpected("GetWindow"); }
BOOL WINAPI SetWindowPos(HWND, HWND, int, int, int, int, UINT) { Unexpected("SetWindowPos"); }
LONG_PTR WINAPI GetWindowLongPtrW(HWND, int) { Unexpected("GetWindowLongPtrW"); }
LONG_PTR WINAPI SetWindowLongPtrW(HWND, int, LONG_PTR) { Unexpected("SetWindowLongPtrW"); }
LRESULT WINAPI CallWindowProcW(WNDPROC, HWND, UINT, WPARAM, LPARAM) { Unexpected("CallWindowProcW"); }
LRESULT WINAPI SendMessageW(HWND, UINT, WPARAM, LPARAM) { Unexpected("SendMessageW"); }
short WINAPI GetKeyState(int) { Unexpected("GetKeyState"); }
// The screen: its device context and vertical resolution.
int gFuzzScreenDpi = 96;
static int gScreenToken;
HDC WINAPI GetDC(HWND window)
{
    if (window != nullptr)
        Unexpected("GetDC of a window");
    return (HDC)&gScreenToken;
}
int WINAPI ReleaseDC(HWND, HDC dc)
{
    if (dc != (HDC)&gScreenToken)
        Unexpected("ReleaseDC of another device context");
    return 1;
}
int WINAPI GetDeviceCaps(HDC dc, int index)
{
    if (dc != (HDC)&gScreenToken || index != LOGPIXELSY)
        Unexpected("GetDeviceCaps other than the screen's LOGPIXELSY");
    return gFuzzScreenDpi;
}

LOGFONTW gFuzzLastFont;
int gFuzzFontsCreated;
static int gFontToken;
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font)
{
    gFuzzLastFont = *font;
    ++gFuzzFontsCreated;
    return (HFONT)&gFontToken;
}
// Fonts are made again only for a dialog too large for its screen, which
// the fuzzed code never shows.
BOOL WINAPI DeleteObject(HFONT) { Unexpected("DeleteObject"); }
