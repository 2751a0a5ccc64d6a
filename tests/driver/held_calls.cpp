#include "held_calls.h"
#include <map>
#include "base/system_calls.h"

HeldCallFakes gHeldCallFakes;

// The paths folders were opened by, by handle: Wine names a folder below a
// drive letter's root by that letter, whatever path opened it.
static std::map<HANDLE, std::wstring> gOpenedPaths;
static HANDLE(WINAPI* gNextCreateFile)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);

static HANDLE WINAPI RecordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                         DWORD how, DWORD flags, HANDLE templateFile)
{
    HANDLE opened = gNextCreateFile(path, access, share, security, how, flags, templateFile);
    if (opened != INVALID_HANDLE_VALUE)
        gOpenedPaths[opened] = path;
    return opened;
}

const NTSTATUS StatusAccessDenied = (NTSTATUS)0xC0000022;

std::wstring PathInFolder(HANDLE folder, const UNICODE_STRING* name)
{
    std::wstring path;
    auto known = gOpenedPaths.find(folder);
    if (folder != nullptr && known != gOpenedPaths.end()) {
        path = known->second;
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
    } else if (folder != nullptr) {
        wchar_t buffer[2048];
        DWORD n = GetFinalPathNameByHandleW(folder, buffer, 2048, 0);
        if (n > 0 && n < 2048)
            path.assign(buffer, n);
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
    }
    return path + std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

static NTSTATUS NTAPI FakeCreateFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                     PIO_STATUS_BLOCK io, PLARGE_INTEGER size, ULONG fileAttributes, ULONG share,
                                     ULONG disposition, ULONG options, PVOID ea, ULONG eaLength)
{
    std::wstring path = PathInFolder(attributes->RootDirectory, attributes->ObjectName);
    bool folder = (options & 1) != 0;
    bool missing = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (folder && disposition != 1 && missing && gHeldCallFakes.refuseFolder && gHeldCallFakes.refuseFolder(path))
        return StatusAccessDenied;
    // A new link object is created, never opened.
    if (disposition == 2 && gHeldCallFakes.linkObject)
        gHeldCallFakes.linkObject(path);
    NTSTATUS status = NtCreateFile(handle, access, attributes, io, size, fileAttributes, share, disposition, options,
                                   ea, eaLength);
    if (status >= 0)
        gOpenedPaths[*handle] = path;
    return status;
}

struct LinkRecord {
    BOOLEAN replace;
    HANDLE root;
    ULONG length;
    WCHAR name[1];
};

static NTSTATUS NTAPI FakeSetInformationFile(HANDLE file, PIO_STATUS_BLOCK io, PVOID info, ULONG length,
                                             FILE_INFORMATION_CLASS which)
{
    if (which == (FILE_INFORMATION_CLASS)11 && gHeldCallFakes.refuseHardLink) {
        const LinkRecord* link = (const LinkRecord*)info;
        UNICODE_STRING name;
        name.Buffer = (PWSTR)link->name;
        name.Length = name.MaximumLength = (USHORT)link->length;
        if (gHeldCallFakes.refuseHardLink(PathInFolder(link->root, &name)))
            return StatusAccessDenied;
    }
    return NtSetInformationFile(file, io, info, length, which);
}

void UseHeldCallFakes()
{
    gHeldCallFakes = HeldCallFakes();
    gOpenedPaths.clear();
    gNextCreateFile = gSys.CreateFileW;
    gSys.CreateFileW = RecordingCreateFile;
    gSys.NtCreateFile = FakeCreateFile;
    gSys.NtSetInformationFile = FakeSetInformationFile;
}
