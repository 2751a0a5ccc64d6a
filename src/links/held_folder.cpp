#include "held_folder.h"
#include "../base/file_redirection.h"
#include "../base/path_compare.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../run/copy_drives.h"
#include "../run/run_state.h"

// NtCreateFile's options and the information classes used here.
const ULONG OptionFolder = 0x00000001;
const ULONG OptionSynchronous = 0x00000020;
const ULONG OptionFile = 0x00000040;
const ULONG OptionOpenLinkItself = 0x00200000;
const FILE_INFORMATION_CLASS BasicInformationClass = (FILE_INFORMATION_CLASS)4;
const FILE_INFORMATION_CLASS LinkInformationClass = (FILE_INFORMATION_CLASS)11;
const FILE_INFORMATION_CLASS DispositionInformationClass = (FILE_INFORMATION_CLASS)13;

// A folder on the way only needs to be passed through; others may go on
// using it meanwhile.
const ACCESS_MASK WayAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
const int IdentityBytes = 24;

struct HeldFolder {
    bool noted;                // the line named a folder
    int length;                // of the destination's text
    KnownIdentity identity;    // as the first process read it
    HANDLE handle;             // null while none is held
};

static HeldFolder gHeld;

// The folder of the first length characters of the destination into
// plain (PathBufferChars): a root keeps its backslash ("X:" alone names the
// volume, "\\\\server\\share" alone no folder).
static void DestinationPart(TextCount length, wchar_t* plain)
{
    const wchar_t* destination = TextOf(&gDestination);
    CopyChars(plain, destination, length);
    plain[length] = 0;
    if (length <= PathRootLength(destination)) {
        plain[length] = L'\\';
        plain[length + 1] = 0;
    }
}

// Opens the folder named by the first length characters of the
// destination, following whatever leads there, as the first process did.
// Shared for reading and writing only: while the copy holds it, nobody can
// rename or remove it.
static HANDLE OpenDestinationPart(TextCount length)
{
    wchar_t* plain = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* longForm = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    DestinationPart(length, plain);
    HANDLE folder = INVALID_HANDLE_VALUE;
    if (ToLongPath(longForm, plain) != 0) {
        FileRedirectionOff();
        folder = CreateFileW(longForm, WayAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        FileRedirectionOn();
    }
    MemFree(longForm);
    MemFree(plain);
    if (folder != INVALID_HANDLE_VALUE && (OpenedAttributes(folder) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(folder);
        folder = INVALID_HANDLE_VALUE;
    }
    return folder;
}

void AppendHeldFolder(WideString* line)
{
    const wchar_t* destination = TextOf(&gDestination);
    TextCount root = PathRootLength(destination);
    TextCount length = gDestination.length;
    HANDLE folder = INVALID_HANDLE_VALUE;
    for (;;) {
        folder = OpenDestinationPart(length);
        if (folder != INVALID_HANDLE_VALUE || length <= root)
            break;
        while (length > root && destination[length - 1] != L'\\')
            --length;
        if (length > root)
            --length;
    }
    // Not even the root: the copy cannot hold it either, and says so.
    FileIdentity identity;
    bool known = false;
    if (folder != INVALID_HANDLE_VALUE) {
        known = ReadHandleIdentity(folder, &identity);
        CloseHandle(folder);
    }

    wchar_t text[32 + IdentityBytes * 2];
    wsprintfW(text, L" /~i=%d", (int)length);
    WideString::Append(line, text, WholeText);
    if (known) {
        BYTE bytes[IdentityBytes];
        ULONGLONG parts[3] = {identity.volume, identity.idHigh, identity.idLow};
        for (int i = 0; i < IdentityBytes; ++i)
            bytes[i] = (BYTE)(parts[i / 8] >> (56 - 8 * (i % 8)));
        text[0] = L',';
        WriteHexBytes(bytes, IdentityBytes, text + 1);
        WideString::Append(line, text, 1 + IdentityBytes * 2);
    }
}

bool NoteHeldFolder(int length, const wchar_t* identity)
{
    if (length < 2)
        return false;
    gHeld.length = length;
    gHeld.identity.known = identity != nullptr;
    if (identity != nullptr) {
        BYTE bytes[IdentityBytes];
        if (TextLength(identity) != IdentityBytes * 2 || !ReadHexBytes(identity, bytes, IdentityBytes))
            return false;
        ULONGLONG parts[3] = {0, 0, 0};
        for (int i = 0; i < IdentityBytes; ++i)
            parts[i / 8] = (parts[i / 8] << 8) | bytes[i];
        gHeld.identity.identity.volume = parts[0];
        gHeld.identity.identity.idHigh = parts[1];
        gHeld.identity.identity.idLow = parts[2];
    }
    gHeld.noted = true;
    return true;
}

bool OpenHeldFolder()
{
    // The noted length must end a folder of this destination: at its end,
    // or before one of its backslashes, and not short of its root.
    const wchar_t* destination = TextOf(&gDestination);
    TextCount length = (TextCount)gHeld.length;
    bool fits = gHeld.noted && length >= PathRootLength(destination) && length <= gDestination.length &&
                (length == gDestination.length || destination[length] == L'\\');
    HANDLE folder = fits ? OpenDestinationPart(length) : INVALID_HANDLE_VALUE;
    bool same = folder != INVALID_HANDLE_VALUE;
    if (same) {
        // A file system that gives no identity gave none to the first
        // process either; one that gives one now names another folder.
        FileIdentity now;
        bool known = ReadHandleIdentity(folder, &now);
        same = known == gHeld.identity.known && (!known || SameIdentity(&now, &gHeld.identity.identity));
    }
    if (!same) {
        if (folder != INVALID_HANDLE_VALUE)
            CloseHandle(folder);
        wchar_t* part = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
        DestinationPart(fits ? length : gDestination.length, part);
        NoteDestinationRefused(part);
        MemFree(part);
        return false;
    }
    gHeld.handle = folder;
    return true;
}

bool FolderIsHeld()
{
    return gHeld.handle != nullptr;
}

void ReleaseHeldFolder()
{
    if (gHeld.handle != nullptr)
        CloseHandle(gHeld.handle);
    gHeld = HeldFolder();
}

// Sets the last-error code for status and returns it.
static DWORD NoteStatus(NTSTATUS status)
{
    DWORD error = status >= 0 ? 0 : RtlNtStatusToDosError(status);
    SetLastError(error);
    return error;
}

// A name the file system takes as one entry of the folder: never empty,
// "." or "..", nor a stream (a colon).
static bool IsEntryName(const wchar_t* name, TextCount n)
{
    if (n == 0 || (name[0] == L'.' && (n == 1 || (n == 2 && name[1] == L'.'))))
        return false;
    for (TextCount i = 0; i < n; ++i)
        if (name[i] == L':')
            return false;
    return true;
}

static HANDLE OpenNamedEntry(HANDLE folder, const wchar_t* name, TextCount n, ULONG disposition, bool isFolder,
                             ACCESS_MASK access, ULONG share)
{
    if (!IsEntryName(name, n) || n * sizeof(wchar_t) > 0xFFFE) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    text.Buffer = (PWSTR)name;
    text.Length = text.MaximumLength = (USHORT)(n * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE entry = nullptr;
    ULONG options = (isFolder ? OptionFolder : OptionFile) | OptionSynchronous | OptionOpenLinkItself;
    NTSTATUS status = gSys.NtCreateFile(&entry, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                        disposition, options, nullptr, 0);
    if (NoteStatus(status) != 0)
        return INVALID_HANDLE_VALUE;
    return entry;
}

HANDLE OpenEntryIn(HANDLE folder, const wchar_t* name, ULONG disposition, bool isFolder, ACCESS_MASK access)
{
    return OpenNamedEntry(folder, name, TextLength(name), disposition, isFolder, access,
                          FILE_SHARE_READ | FILE_SHARE_WRITE);
}

HANDLE OpenWayFolder(const wchar_t* path, bool makeMissing, const wchar_t** name)
{
    TextCount start = (TextCount)gHeld.length;
    const wchar_t* destination = TextOf(&gDestination);
    if (gHeld.handle == nullptr || TextLength(path) <= start + 1 || path[start] != L'\\') {
        SetLastError(ERROR_BAD_PATHNAME);
        return INVALID_HANDLE_VALUE;
    }
    for (TextCount i = 0; i < start; ++i) {
        if (path[i] != destination[i]) {
            SetLastError(ERROR_BAD_PATHNAME);
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE folder = gHeld.handle;
    const wchar_t* part = path + start + 1;
    for (;;) {
        TextCount n = 0;
        while (part[n] != 0 && part[n] != L'\\')
            ++n;
        if (part[n] == 0) {
            if (!IsEntryName(part, n)) {
                CloseWayFolder(folder);
                SetLastError(ERROR_INVALID_NAME);
                return INVALID_HANDLE_VALUE;
            }
            *name = part;
            return folder;
        }
        HANDLE next = OpenNamedEntry(folder, part, n, makeMissing ? EntryOpenIf : EntryOpen, true, WayAccess,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        DWORD error = GetLastError();
        CloseWayFolder(folder);
        if (next == INVALID_HANDLE_VALUE) {
            if (error == ERROR_FILE_NOT_FOUND)
                error = ERROR_PATH_NOT_FOUND;
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        // A junction or symbolic link here could lead anywhere, a folder
        // only administrators can write included.
        DWORD attributes = OpenedAttributes(next);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            CloseHandle(next);
            SetLastError(attributes == INVALID_FILE_ATTRIBUTES ? ERROR_GEN_FAILURE : ErrorStoppedOnLink);
            return INVALID_HANDLE_VALUE;
        }
        folder = next;
        part += n + 1;
    }
}

void CloseWayFolder(HANDLE folder)
{
    if (folder != gHeld.handle && folder != INVALID_HANDLE_VALUE)
        CloseHandle(folder);
}

// FILE_LINK_INFORMATION: the name follows the fixed part.
struct LinkInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

bool HardLinkIn(HANDLE folder, const wchar_t* name, const wchar_t* longTarget)
{
    // The target itself, never what a symbolic link there points at, as
    // the system's own call links it.
    HANDLE target = CreateFileW(longTarget, FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return false;
    TextCount n = TextLength(name);
    SIZE_T size = FIELD_OFFSET(LinkInformation, fileName) + (n + 1) * sizeof(wchar_t);
    LinkInformation* link = (LinkInformation*)MemAlloc(size);
    link->replaceIfExists = FALSE;
    link->rootDirectory = folder;
    link->fileNameLength = (ULONG)(n * sizeof(wchar_t));
    CopyChars(link->fileName, name, n + 1);
    IO_STATUS_BLOCK io;
    NTSTATUS status = gSys.NtSetInformationFile(target, &io, link, (ULONG)size, LinkInformationClass);
    DWORD error = NoteStatus(status);
    MemFree(link);
    CloseHandle(target);
    SetLastError(error);
    return error == 0;
}

void DeleteOpenedEntry(HANDLE entry)
{
    BOOLEAN remove = TRUE;
    IO_STATUS_BLOCK io;
    gSys.NtSetInformationFile(entry, &io, &remove, sizeof(remove), DispositionInformationClass);
}

DWORD OpenedAttributes(HANDLE entry)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!gSys.GetFileInformationByHandle(entry, &info))
        return INVALID_FILE_ATTRIBUTES;
    return info.dwFileAttributes;
}

// FILE_BASIC_INFORMATION: times of 0 are left as they are.
struct BasicInformation {
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    ULONG fileAttributes;
};

bool SetOpenedAttributes(HANDLE entry, DWORD attributes)
{
    BasicInformation basic;
    ZeroMemory(&basic, sizeof(basic));
    // Only the bits a program may set, as the system's own call passes
    // them; 0 would leave them as they are.
    attributes &= 0x000031A7;
    basic.fileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    IO_STATUS_BLOCK io;
    return NoteStatus(gSys.NtSetInformationFile(entry, &io, &basic, sizeof(basic), BasicInformationClass)) == 0;
}
