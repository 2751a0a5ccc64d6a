#include "held_folder.h"
#include "../base/file_redirection.h"
#include "../base/path_compare.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../run/copy_drives.h"
#include "../run/run_state.h"
#include "starter_rights.h"
#include "../config/ui_strings.h"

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
    bool noted;                // a folder was noted (from the line, in the copy)
    int length;                // of the destination's text
    KnownIdentity identity;    // as the first process read it
    HANDLE handle;             // null while none is held
    bool makesThrough;         // copy: folders and links are made through it
    bool remote;               // copy: it lies on another machine's share
};

static HeldFolder gHeld;
static void ForgetFitFolders();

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
// destination, following whatever leads there. Shared for reading and
// writing only: while it is held, nobody can rename or remove it (a folder
// above it may still be renamed: the copy then finds another folder, or
// none, by that path, and refuses). INVALID_HANDLE_VALUE with
// the last-error code set when it cannot be opened (ERROR_DIRECTORY: it is
// a file).
static HANDLE OpenDestinationPart(TextCount length, ACCESS_MASK access)
{
    wchar_t* plain = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* longForm = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    DestinationPart(length, plain);
    HANDLE folder = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (ToLongPath(longForm, plain) != 0) {
        FileRedirectionOff();
        folder = gSys.CreateFileW(longForm, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        error = folder == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        FileRedirectionOn();
    }
    MemFree(longForm);
    MemFree(plain);
    if (folder != INVALID_HANDLE_VALUE) {
        DWORD attributes = OpenedAttributes(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
            CloseHandle(folder);
            folder = INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(error);
    return folder;
}

void HoldDestinationFolder()
{
    ReleaseHeldFolder();
    const wchar_t* destination = TextOf(&gDestination);
    TextCount root = PathRootLength(destination);
    TextCount length = gDestination.length;
    HANDLE folder = INVALID_HANDLE_VALUE;
    // Up past folders that are not there (or cannot be, by their name); any
    // other failure (refused, held by another program, a file, a drive not
    // ready) names the folder the copy must find again.
    for (;;) {
        folder = OpenDestinationPart(length, WayAccess);
        DWORD error = GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE;
        if (folder != INVALID_HANDLE_VALUE || length <= root || !missing)
            break;
        while (length > root && destination[length - 1] != L'\\')
            --length;
        if (length > root)
            --length;
    }
    gHeld.noted = true;
    gHeld.length = (int)length;
    gHeld.identity.known = folder != INVALID_HANDLE_VALUE && ReadHandleIdentity(folder, &gHeld.identity.identity);
    gHeld.handle = folder != INVALID_HANDLE_VALUE ? folder : nullptr;
}

void AppendHeldFolder(WideString* line)
{
    if (!gHeld.noted)
        HoldDestinationFolder();
    wchar_t text[32 + IdentityBytes * 2];
    wsprintfW(text, L" /~i=%d", gHeld.length);
    WideString::Append(line, text, WholeText);
    if (gHeld.identity.known) {
        const FileIdentity* identity = &gHeld.identity.identity;
        BYTE bytes[IdentityBytes];
        ULONGLONG parts[3] = {identity->volume, identity->idHigh, identity->idLow};
        for (int i = 0; i < IdentityBytes; ++i)
            bytes[i] = (BYTE)(parts[i / 8] >> (56 - 8 * (i % 8)));
        text[0] = L',';
        WriteHexBytes(bytes, IdentityBytes, text + 1);
        WideString::Append(line, text, 1 + IdentityBytes * 2);
    }
}

bool NoteHeldFolder(int length, const wchar_t* identity)
{
    // Only what the line says counts.
    ReleaseHeldFolder();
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

// FILE_FS_DEVICE_INFORMATION, and its remote-device bit.
struct DeviceInformation {
    ULONG deviceType;
    ULONG characteristics;
};
const FS_INFORMATION_CLASS DeviceInformationClass = (FS_INFORMATION_CLASS)4;
const ULONG RemoteDevice = 0x00000010;

static bool IsVolumeOfThisMachine(const wchar_t* root, DWORD serial)
{
    DWORD found = 0;
    return GetVolumeInformationW(root, nullptr, 0, &found, nullptr, nullptr, nullptr, 0) && found == serial;
}

// The folder lies on a share reached through the network whose volume is
// one of this machine's own (\\localhost\C$, or a drive mapped onto such a
// share). There the server resolves each name again from the share's root,
// following what it finds, with the copy's administrator's rights. The
// server passes the volume's serial number on: a share of another machine
// has a volume of its own, and the copy's rights there are the user's.
static bool IsLocalVolumeThroughNetwork(HANDLE folder, const KnownIdentity* identity, bool* remote)
{
    DeviceInformation device;
    IO_STATUS_BLOCK io;
    *remote = false;
    // A folder whose device cannot be told is not taken for a local one.
    if (gSys.NtQueryVolumeInformationFile(folder, &io, &device, sizeof(device), DeviceInformationClass) < 0)
        return true;
    if ((device.characteristics & RemoteDevice) == 0)
        return false;
    *remote = true;
    // Nothing to tell it by.
    DWORD serial = (DWORD)identity->identity.volume;
    if (!identity->known || serial == 0)
        return true;
    wchar_t* name = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    bool found = false;
    // A drive without its medium answers without asking for it.
    UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(errorMode | SEM_FAILCRITICALERRORS);
    // Every volume, one without a letter too; the letters where the
    // volumes cannot be listed.
    HANDLE search = FindFirstVolumeW(name, PathBufferChars);
    if (search != INVALID_HANDLE_VALUE) {
        do
            found = IsVolumeOfThisMachine(name, serial);
        while (!found && FindNextVolumeW(search, name, PathBufferChars));
        FindVolumeClose(search);
    } else {
        for (int i = 0; i < 26 && !found; ++i) {
            wchar_t root[] = {(wchar_t)(L'A' + i), L':', L'\\', 0};
            UINT type = GetDriveTypeW(root);
            found = (type == DRIVE_FIXED || type == DRIVE_RAMDISK) && IsVolumeOfThisMachine(root, serial);
        }
    }
    SetErrorMode(errorMode);
    MemFree(name);
    return found;
}

bool LiesOnAnotherMachine(HANDLE object)
{
    KnownIdentity identity = {false, {0, 0, 0}};
    identity.known = ReadHandleIdentity(object, &identity.identity);
    bool remote = false;
    return !IsLocalVolumeThroughNetwork(object, &identity, &remote) && remote;
}

bool OpenHeldFolder()
{
    // The noted length must end a folder of this destination: at its end,
    // or before one of its backslashes, and not short of its root.
    const wchar_t* destination = TextOf(&gDestination);
    TextCount length = (TextCount)gHeld.length;
    bool fits = gHeld.noted && length >= PathRootLength(destination) && length <= gDestination.length &&
                (length == gDestination.length || destination[length] == L'\\');
    // Its security is read too, for the question of whose folder it is.
    HANDLE folder = fits ? OpenDestinationPart(length, WayAccess | READ_CONTROL) : INVALID_HANDLE_VALUE;
    bool same = folder != INVALID_HANDLE_VALUE;
    if (same) {
        // A file system that gives no identity gave none to the first
        // process either; one that gives one now names another folder.
        FileIdentity now;
        bool known = ReadHandleIdentity(folder, &now);
        same = known == gHeld.identity.known && (!known || SameIdentity(&now, &gHeld.identity.identity));
    }
    // Made through a share of this machine, every name would be resolved
    // again by the server with the copy's rights: nothing held here binds.
    bool remote = false;
    same = same && !IsLocalVolumeThroughNetwork(folder, &gHeld.identity, &remote);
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
    gHeld.makesThrough = true;
    gHeld.remote = remote;
    return true;
}

// The access that making links in a folder takes: a folder above a
// destination that is not there yet only gets the folders on the way (the
// root of C: lets users make folders, not files); the destination, and
// every folder below it, links of either kind.
static DWORD MakingAccess(TextCount length)
{
    return length < gDestination.length ? FILE_ADD_SUBDIRECTORY : FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
}

// Whether the starter may itself add what needed says to the open folder,
// which lies on the held folder's volume (none but a junction or mount
// point, which the copy never passes, leads to another).
static bool StarterMayAddTo(HANDLE folder, DWORD needed)
{
    return StarterMayUse(folder, needed, gHeld.remote);
}

bool StarterMayMakeIn()
{
    if (gHeld.handle == nullptr)
        return false;
    return StarterMayAddTo(gHeld.handle, MakingAccess((TextCount)gHeld.length));
}

// Every name of the backslash-separated path is one Windows keeps as it is.
static bool NamesKeptAsTheyAre(const wchar_t* path)
{
    while (*path != 0) {
        TextCount n = 0;
        while (path[n] != 0 && path[n] != L'\\')
            ++n;
        if (n > 0 && !WindowsKeepsName(path, n))
            return false;
        path += path[n] != 0 ? n + 1 : n;
    }
    return true;
}

bool OpenedObjectName(HANDLE object, WideString* out)
{
    WideString::Assign(out, L"", 0);
    typedef DWORD(WINAPI * FinalPathCall)(HANDLE, LPWSTR, DWORD, DWORD);
    // Vista and later, where alone there is an elevated copy.
    FinalPathCall finalPath =
        (FinalPathCall)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW");
    wchar_t* name = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    // With its drive letter; else by its volume's GUID (a volume without a
    // letter); else the device's own name. Never the text the user typed,
    // behind which a junction may hide, while the system can say more.
    DWORD n = 0;
    DWORD kind = 0;
    for (; finalPath != nullptr && object != nullptr && kind <= 2; ++kind) {
        n = finalPath(object, name, PathBufferChars, kind);
        if (n != 0 && n < PathBufferChars)
            break;
    }
    bool named = n != 0 && n < PathBufferChars;
    if (named) {
        // The long-path prefix is not part of the name a user knows, unless
        // a name on the way is one only that prefix reaches ("dst." would
        // read as another folder, "dst").
        const wchar_t* shown = name;
        if (kind == 0 && TextStartsWith(name, L"\\\\?\\UNC\\")) {
            if (NamesKeptAsTheyAre(name + 8)) {
                shown = name + 6;
                name[6] = L'\\';
            }
        } else if (kind == 0 && TextStartsWith(name, L"\\\\?\\") && NamesKeptAsTheyAre(name + 7)) {
            shown = name + 4;
        }
        WideString::Assign(out, shown, WholeText);
    }
    MemFree(name);
    return named;
}

void HeldFolderName(WideString* out)
{
    if (!OpenedObjectName(gHeld.handle, out)) {
        wchar_t* name = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
        DestinationPart((TextCount)gHeld.length, name);
        WideString::Assign(out, name, WholeText);
        MemFree(name);
    }
    // A destination not there yet: the folders the links will go to, below
    // the one held.
    WideString::Append(out, TextOf(&gDestination) + gHeld.length, WholeText);
}

bool FolderIsHeld()
{
    return gHeld.makesThrough;
}

void ReleaseHeldFolder()
{
    if (gHeld.handle != nullptr)
        CloseHandle(gHeld.handle);
    gHeld = HeldFolder();
    ForgetFitFolders();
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

// kind: OptionFolder, OptionFile, or 0 for either. *existed, where given:
// the entry was there already, not made.
static HANDLE OpenEntryOfKind(HANDLE folder, const wchar_t* name, TextCount n, ULONG disposition, ULONG kind,
                              ACCESS_MASK access, ULONG share, bool* existed = nullptr)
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
    ULONG options = kind | OptionSynchronous | OptionOpenLinkItself;
    NTSTATUS status = gSys.NtCreateFile(&entry, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                        disposition, options, nullptr, 0);
    if (NoteStatus(status) != 0)
        return INVALID_HANDLE_VALUE;
    // FILE_OPENED
    if (existed != nullptr)
        *existed = io.Information == 1;
    return entry;
}

static HANDLE OpenNamedEntry(HANDLE folder, const wchar_t* name, TextCount n, ULONG disposition, bool isFolder,
                             ACCESS_MASK access, ULONG share, bool* existed = nullptr)
{
    return OpenEntryOfKind(folder, name, n, disposition, isFolder ? OptionFolder : OptionFile, access, share, existed);
}

HANDLE OpenEntryIn(HANDLE folder, const wchar_t* name, ULONG disposition, bool isFolder, ACCESS_MASK access,
                   bool* existed)
{
    return OpenNamedEntry(folder, name, TextLength(name), disposition, isFolder, access,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, existed);
}

// FILE_ATTRIBUTE_TAG_INFO: the reparse point's tag.
struct AttributeTag {
    DWORD attributes;
    DWORD tag;
};
const FILE_INFO_BY_HANDLE_CLASS AttributeTagClass = (FILE_INFO_BY_HANDLE_CLASS)9;
// Set in the tags of reparse points that stand for another file or folder
// (junctions, symbolic links); not in those of a folder kept in place by a
// cloud or other filter, whose entries are its own.
const DWORD TagNameSurrogate = 0x20000000;

// The open folder is a junction or symbolic link, or its kind cannot be
// told.
static bool IsLinkElsewhere(HANDLE folder, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    AttributeTag tag;
    if (gSys.GetFileInformationByHandleEx == nullptr ||
        !gSys.GetFileInformationByHandleEx(folder, AttributeTagClass, &tag, sizeof(tag)))
        return true;
    return (tag.tag & TagNameSurrogate) != 0;
}

// Copy: the folders below the held one known to be fit to make entries in
// (made by the copy, or checked), by identity, in a table that grows.
struct FitFolders {
    FileIdentity* slots;
    bool* used;
    unsigned capacity;         // a power of two, or 0
    unsigned count;
};

static FitFolders gFit;

static unsigned FitSlot(const FileIdentity* identity, unsigned capacity)
{
    // The volume as identities are compared: by its 32-bit serial.
    ULONGLONG h = (DWORD)identity->volume * 0x9E3779B97F4A7C15ull ^ identity->idHigh * 0xC2B2AE3D27D4EB4Full ^
                  identity->idLow;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return (unsigned)h & (capacity - 1);
}

static bool IsFitFolder(const FileIdentity* identity)
{
    if (gFit.capacity == 0)
        return false;
    for (unsigned i = FitSlot(identity, gFit.capacity); gFit.used[i]; i = (i + 1) & (gFit.capacity - 1))
        if (SameIdentity(&gFit.slots[i], identity))
            return true;
    return false;
}

static void PutFitFolder(const FileIdentity* identity)
{
    unsigned i = FitSlot(identity, gFit.capacity);
    while (gFit.used[i]) {
        if (SameIdentity(&gFit.slots[i], identity))
            return;
        i = (i + 1) & (gFit.capacity - 1);
    }
    gFit.slots[i] = *identity;
    gFit.used[i] = true;
    ++gFit.count;
}

static void NoteFitFolder(const FileIdentity* identity)
{
    // At most half full.
    if ((gFit.count + 1) * 2 > gFit.capacity) {
        FitFolders old = gFit;
        gFit.capacity = old.capacity != 0 ? old.capacity * 2 : 64;
        gFit.count = 0;
        gFit.slots = (FileIdentity*)MemAlloc((unsigned long long)gFit.capacity * sizeof(FileIdentity));
        gFit.used = (bool*)MemAlloc(gFit.capacity);
        ZeroMemory(gFit.used, gFit.capacity);
        for (unsigned i = 0; i < old.capacity; ++i)
            if (old.used[i])
                PutFitFolder(&old.slots[i]);
        MemFree(old.slots);
        MemFree(old.used);
    }
    PutFitFolder(identity);
}

static void ForgetFitFolders()
{
    MemFree(gFit.slots);
    MemFree(gFit.used);
    gFit = FitFolders();
}

void NoteMadeFolder(HANDLE folder)
{
    FileIdentity identity;
    if (StarterChecked() && ReadHandleIdentity(folder, &identity))
        NoteFitFolder(&identity);
}

// Copy: whether the folder just opened below the held one needs a check
// before anything is made in it: it was there before the copy came to it
// (whoever made it may have shut the user out), and the copy neither made
// it nor checked it already. *identified: *identity was read, for the
// note of a check.
static bool NeedsCheck(HANDLE folder, bool existed, FileIdentity* identity, bool* identified)
{
    *identified = false;
    if (!StarterChecked())
        return false;
    // Without an identity, a folder is checked each time.
    *identified = ReadHandleIdentity(folder, identity);
    if (!*identified)
        return existed;
    if (!existed) {
        NoteFitFolder(identity);
        return false;
    }
    return !IsFitFolder(identity);
}

// Copy: whether it may make entries in the open folder below the held
// one, found there already and so not known to be the user's (its text is
// the first length characters of the destination's path): the starter may,
// or the user agreed.
static bool MayMakeIn(HANDLE folder, TextCount length)
{
    if (AlreadyAgreed(QuestionFolder) || StarterMayAddTo(folder, MakingAccess(length)))
        return true;
    return AgreedToUseOwnRightsOn(QuestionFolder, UiCopyFolderNotTheUsers, folder);
}

// Opens name (n characters) in folder as a folder on the way; *existed: it
// was there. Its security is read too where the copy checks folders; a
// folder that lets the copy pass but not read that is opened without it,
// and then cannot be told to be the user's.
static HANDLE OpenWayEntry(HANDLE folder, const wchar_t* name, TextCount n, ULONG disposition, bool* existed)
{
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE next = INVALID_HANDLE_VALUE;
    if (StarterChecked()) {
        next = OpenNamedEntry(folder, name, n, disposition, true, WayAccess | READ_CONTROL, share, existed);
        if (next != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
            return next;
    }
    return OpenNamedEntry(folder, name, n, disposition, true, WayAccess, share, existed);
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
    // The folder reached is to be checked before anything is made in it
    // (the held one was checked already).
    bool unchecked = false;
    FileIdentity identity = {0, 0, 0};
    bool identified = false;
    for (;;) {
        TextCount n = 0;
        while (part[n] != 0 && part[n] != L'\\')
            ++n;
        bool last = part[n] == 0;
        if (last && !IsEntryName(part, n)) {
            CloseWayFolder(folder);
            SetLastError(ERROR_INVALID_NAME);
            return INVALID_HANDLE_VALUE;
        }
        bool existed = false;
        HANDLE next = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        if (!last) {
            // A folder only passed through gets nothing made in it: it is
            // checked only when the next one is missing and is to be made.
            next = OpenWayEntry(folder, part, n, unchecked || !makeMissing ? EntryOpen : EntryOpenIf, &existed);
            error = GetLastError();
        }
        bool makes = last || (next == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND && makeMissing);
        if (unchecked && makes) {
            if (!MayMakeIn(folder, (TextCount)(part - 1 - path))) {
                CloseWayFolder(folder);
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            // Fit for links of either kind only where both were asked: a
            // folder checked for folders alone may be moved to where the
            // links go.
            if (identified && (MakingAccess((TextCount)(part - 1 - path)) & FILE_ADD_FILE) != 0)
                NoteFitFolder(&identity);
            unchecked = false;
            if (!last) {
                next = OpenWayEntry(folder, part, n, EntryOpenIf, &existed);
                error = GetLastError();
            }
        }
        if (last) {
            *name = part;
            return folder;
        }
        CloseWayFolder(folder);
        if (next == INVALID_HANDLE_VALUE) {
            // As a run by path reports them: a missing folder, and a file
            // where a folder should be.
            if (error == ERROR_FILE_NOT_FOUND)
                error = ERROR_PATH_NOT_FOUND;
            else if (error == ERROR_DIRECTORY)
                error = ERROR_ALREADY_EXISTS;
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        // A junction or symbolic link here could lead anywhere, a folder
        // only administrators can write included.
        DWORD attributes = OpenedAttributes(next);
        if (attributes == INVALID_FILE_ATTRIBUTES || IsLinkElsewhere(next, attributes)) {
            error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ErrorStoppedOnLink;
            CloseHandle(next);
            SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
            return INVALID_HANDLE_VALUE;
        }
        folder = next;
        unchecked = NeedsCheck(folder, existed, &identity, &identified);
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

// Where the starter could not link the target itself: a failure that no
// account could avoid comes first, and asks nothing. 0 when there is none.
static DWORD UnavoidableLinkFailure(HANDLE folder, const wchar_t* name, HANDLE target)
{
    FileIdentity there, file;
    if (ReadHandleIdentity(folder, &there) && ReadHandleIdentity(target, &file) &&
        (DWORD)there.volume != (DWORD)file.volume)
        return ERROR_NOT_SAME_DEVICE;
    // A name longer than the volume takes.
    typedef BOOL(WINAPI * VolumeCall)(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD);
    VolumeCall volume = (VolumeCall)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetVolumeInformationByHandleW");
    DWORD longest = 0;
    if (volume != nullptr && volume(folder, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest != 0 &&
        TextLength(name) > longest)
        return ERROR_FILENAME_EXCED_RANGE;
    // A file or folder of that name: the link never replaces it.
    HANDLE taken = OpenEntryOfKind(folder, name, TextLength(name), EntryOpen, 0, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    DWORD error = GetLastError();
    if (taken != INVALID_HANDLE_VALUE) {
        CloseHandle(taken);
        return ERROR_ALREADY_EXISTS;
    }
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED ? 0 : error;
}

bool HardLinkIn(HANDLE folder, const wchar_t* name, const wchar_t* longTarget)
{
    // The target itself, never what a symbolic link there points at, as
    // the system's own call links it; its security is read for the check,
    // where the copy may read it.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD access = FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    HANDLE target = gSys.CreateFileW(longTarget, access | READ_CONTROL, share, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (target == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        target = gSys.CreateFileW(longTarget, access, share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return false;
    // The file the copy has open, whatever its path led to: the link gets
    // it only where the user could make it, or agreed.
    if (!StarterMayUseSource(target, FILE_WRITE_ATTRIBUTES)) {
        DWORD refused = UnavoidableLinkFailure(folder, name, target);
        if (refused == 0 && !AgreedToUseOwnRightsOn(QuestionSource, UiCopySourceNotTheUsers, target))
            refused = ERROR_ACCESS_DENIED;
        if (refused != 0) {
            CloseHandle(target);
            SetLastError(refused);
            return false;
        }
    }
    TextCount n = TextLength(name);
    SIZE_T size = FIELD_OFFSET(LinkInformation, fileName) + (n + 1) * sizeof(wchar_t);
    LinkInformation* link = (LinkInformation*)MemAlloc(size);
    // The bytes after the first are flags on newer systems.
    ZeroMemory(link, size);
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
