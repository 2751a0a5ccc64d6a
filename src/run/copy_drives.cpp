#include "copy_drives.h"
#include <shlwapi.h>
#include "run_state.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"

// Copy: targets and folders noted from the command line, by drive letter,
// and whether this process made the drive.
static WideString gCopyDriveTargets[26];
static bool gCopyDriveMade[26];
static WideString gCopyCurrentFolder;
static WideString gCopyDriveFolders[26];

// First process: one past the index of the last list line read against the
// current folder, and against each drive's own folder; 0 while none.
static SIZE_T gCurrentFolderLines;
static SIZE_T gDriveFolderLines[26];

static int LetterIndex(wchar_t c)
{
    c = (wchar_t)(c & ~0x20);
    return c >= L'A' && c <= L'Z' ? c - L'A' : -1;
}

// "X:\..." or "\\server\share...": the only targets a drive is made for.
static bool IsFullTarget(const wchar_t* t)
{
    if (LetterIndex(t[0]) >= 0 && t[1] == L':' && t[2] == L'\\')
        return true;
    return t[0] == L'\\' && t[1] == L'\\' && t[2] != 0 && t[2] != L'\\';
}

static bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

// Paths compare without case; only A to Z are folded, so a difference in
// any other letter counts as another folder.
static bool SamePathText(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        wchar_t x = *a >= L'a' && *a <= L'z' ? (wchar_t)(*a - 0x20) : *a;
        wchar_t y = *b >= L'a' && *b <= L'z' ? (wchar_t)(*b - 0x20) : *b;
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

static void DriveName(wchar_t letter, wchar_t* name)
{
    name[0] = (wchar_t)(letter & ~0x20);
    name[1] = L':';
    name[2] = 0;
}

bool DriveTarget(wchar_t letter, wchar_t* target)
{
    wchar_t name[3];
    DriveName(letter, name);
    DWORD size = PathBufferChars;
    if (gSys.WNetGetConnectionW(name, target, &size) == NO_ERROR)
        return IsFullTarget(target);

    // A substituted drive links to "\??\" and a DOS path; a volume's drive
    // to a device, which every session has.
    bool found = false;
    wchar_t* device = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    if (gSys.QueryDosDeviceW(name, device, PathBufferChars) != 0) {
        device[PathBufferChars - 1] = 0;
        const wchar_t* rest = nullptr;
        if (StartsWith(device, L"\\??\\UNC\\")) {
            rest = device + 7;
            target[0] = L'\\';
            CopyChars(target + 1, rest, TextLength(rest) + 1);
        } else if (StartsWith(device, L"\\??\\")) {
            rest = device + 4;
            CopyChars(target, rest, TextLength(rest) + 1);
        }
        found = rest != nullptr && IsFullTarget(target);
    }
    MemFree(device);
    return found;
}

// Marks the drive of path, and the drives its target names in turn (a
// drive substituted for a folder of another such drive).
static void MarkDrive(const wchar_t* path, bool* marked, WideString* targets)
{
    int index = path[1] == L':' ? LetterIndex(path[0]) : -1;
    if (index < 0 || marked[index])
        return;
    marked[index] = true;
    wchar_t* target = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    if (DriveTarget((wchar_t)(L'A' + index), target)) {
        WideString::Assign(&targets[index], target, WholeText);
        MarkDrive(target, marked, targets);
    }
    MemFree(target);
}

void NoteListLine(const wchar_t* line, SIZE_T index)
{
    if (IsSeparator(line[0]) && IsSeparator(line[1]))
        return;
    if (line[0] != 0 && line[1] == L':') {
        // "X:\..." is rooted; "X:name" is read against drive X's own
        // folder. Another character before the colon names no drive.
        int drive = LetterIndex(line[0]);
        if (drive >= 0 && !IsSeparator(line[2]))
            gDriveFolderLines[drive] = index + 1;
        return;
    }
    // "name" and "\name" are read against the current folder (its drive).
    gCurrentFolderLines = index + 1;
}

// The full form of a current folder ("." or "X:") into folder; false when
// it has none.
static bool FormFolder(const wchar_t* anchor, WideString* folder, bool* marked, WideString* targets)
{
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    bool formed = ToFullPath(full, anchor) != 0;
    if (formed) {
        WideString::Assign(folder, full, WholeText);
        MarkDrive(full, marked, targets);
    }
    MemFree(full);
    return formed;
}

static void AppendOption(WideString* line, const wchar_t* option, const WideString* value)
{
    WideString::Append(line, option, WholeText);
    WideString::Append(line, TextOf(value), WholeText);
    WideString::Append(line, L"\"", 1);
}

bool AppendCopyDrives(WideString* line)
{
    bool marked[26] = {false};
    WideString targets[26];
    WideString folders[26];
    WideString current = {nullptr, 0, 0};
    ZeroMemory(targets, sizeof(targets));
    ZeroMemory(folders, sizeof(folders));
    SIZE_T start = gStartIndex > 0 ? (SIZE_T)gStartIndex : 0;
    const wchar_t* source = TextOf(&gSource);
    MarkDrive(source[0] == L'@' ? source + 1 : source, marked, targets);
    for (SIZE_T i = start; i < gItems.count; ++i)
        MarkDrive(gItems.data[i], marked, targets);
    MarkDrive(TextOf(&gDestination), marked, targets);
    if (gUseBaseFolder)
        MarkDrive(TextOf(&gBaseFolder), marked, targets);

    // Only the folders that lines still to be linked were read against:
    // the copy needs no other, nor the drives they lie on.
    bool formed = true;
    if (gCurrentFolderLines > start)
        formed = FormFolder(L".", &current, marked, targets);
    for (int i = 0; i < 26 && formed; ++i) {
        wchar_t drive[] = {(wchar_t)(L'A' + i), L':', 0};
        if (gDriveFolderLines[i] > start)
            formed = FormFolder(drive, &folders[i], marked, targets);
    }

    for (int i = 0; i < 26; ++i) {
        if (targets[i].length == 0)
            continue;
        wchar_t option[] = L" /~d=\"X:";
        option[6] = (wchar_t)(L'A' + i);
        AppendOption(line, option, &targets[i]);
        MemFree(targets[i].data);
    }
    if (current.length != 0)
        AppendOption(line, L" /~c=\"", &current);
    for (int i = 0; i < 26; ++i) {
        if (folders[i].length != 0)
            AppendOption(line, L" /~f=\"", &folders[i]);
        MemFree(folders[i].data);
    }
    MemFree(current.data);
    return formed;
}

void DriveFreePath(const wchar_t* path, WideString* out)
{
    WideString::Assign(out, path, WholeText);
    wchar_t* target = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    // A drive substituted for a folder of another such drive names that
    // one in turn: followed until a drive every session has. No chain is
    // longer than the letters there are.
    for (int step = 0; step < 26; ++step) {
        const wchar_t* p = TextOf(out);
        if (p[1] != L':' || p[2] != L'\\' || LetterIndex(p[0]) < 0 || !DriveTarget(p[0], target))
            break;
        WideString next = {nullptr, 0, 0};
        WideString::Assign(&next, target, WholeText);
        // A drive substituted for a root ("C:\\") brings its own backslash.
        bool slashed = next.length > 0 && next.data[next.length - 1] == L'\\';
        WideString::Append(&next, p + (slashed ? 3 : 2), WholeText);
        MemFree(out->data);
        *out = next;
    }
    MemFree(target);
}

bool NoteCopyDrive(const wchar_t* value)
{
    // "X:" with the capital a first process writes, then a full target.
    int index = value[0] >= L'A' && value[0] <= L'Z' ? value[0] - L'A' : -1;
    if (index < 0 || value[1] != L':' || !IsFullTarget(value + 2) || TextLength(value + 2) >= PathBufferChars)
        return false;
    if (gCopyDriveTargets[index].length != 0)
        return false;
    WideString::Assign(&gCopyDriveTargets[index], value + 2, WholeText);
    return true;
}

// A folder exactly in the full form a first process writes.
static bool IsFullForm(const wchar_t* value)
{
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    bool same = TextLength(value) < PathBufferChars && ToFullPath(full, value) != 0 && SameText(full, value);
    MemFree(full);
    return same;
}

bool NoteCopyFolder(wchar_t which, const wchar_t* value)
{
    if (!IsFullForm(value))
        return false;
    WideString* folder = &gCopyCurrentFolder;
    if (which == L'f') {
        // A drive's own folder lies on that drive.
        int index = value[1] == L':' ? LetterIndex(value[0]) : -1;
        if (index < 0)
            return false;
        folder = &gCopyDriveFolders[index];
    }
    if (folder->length != 0)
        return false;
    WideString::Assign(folder, value, WholeText);
    return true;
}

// The target as the object manager holds it: "\??\C:\dir" or
// "\??\UNC\server\share"; made and removed in this form, so that the
// removal matches exactly the definition made.
static void RawTarget(const wchar_t* target, WideString* raw)
{
    if (target[0] == L'\\') {
        WideString::Assign(raw, L"\\??\\UNC", WholeText);
        WideString::Append(raw, target + 1, WholeText);
    } else {
        WideString::Assign(raw, L"\\??\\", WholeText);
        WideString::Append(raw, target, WholeText);
    }
}

// The letter means something in this session already: a volume, a mapped
// or remembered network drive, a substitution (one left by a copy that was
// killed included).
static bool SessionHasDrive(const wchar_t* name, wchar_t* scratch)
{
    if (gSys.QueryDosDeviceW(name, scratch, PathBufferChars) != 0 || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return true;
    DWORD size = PathBufferChars;
    DWORD connection = gSys.WNetGetConnectionW(name, scratch, &size);
    return connection == NO_ERROR || connection == ERROR_MORE_DATA || connection == ERROR_CONNECTION_UNAVAIL;
}

// Made without the drive-change message to every top-level window: the
// drive is the copy's own business, and the waiting first process pumps no
// messages.
const DWORD DefineFlags = DDD_RAW_TARGET_PATH | DDD_NO_BROADCAST_SYSTEM;

bool CreateCopyDrives()
{
    wchar_t* seen = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    WideString raw = {nullptr, 0, 0};
    for (int i = 0; i < 26; ++i) {
        if (gCopyDriveTargets[i].length == 0)
            continue;
        wchar_t name[3];
        DriveName((wchar_t)(L'A' + i), name);
        // Never replaced: a letter the session has is read back below,
        // and it serves only when it means the noted target already
        // (linked connections, or the same substitution).
        if (SessionHasDrive(name, seen))
            continue;
        RawTarget(TextOf(&gCopyDriveTargets[i]), &raw);
        gCopyDriveMade[i] = gSys.DefineDosDeviceW(DefineFlags, name, TextOf(&raw)) != FALSE;
    }
    // What each letter means now, whoever made it.
    bool same = true;
    for (int i = 0; i < 26 && same; ++i)
        if (gCopyDriveTargets[i].length != 0)
            same = DriveTarget((wchar_t)(L'A' + i), seen) && SamePathText(seen, TextOf(&gCopyDriveTargets[i]));
    MemFree(seen);
    MemFree(raw.data);
    return same;
}

bool SetCopyFolders()
{
    // A drive's own folder lives in the environment as "=X:", where the
    // system reads it for "X:name".
    for (int i = 0; i < 26; ++i) {
        wchar_t name[] = {L'=', (wchar_t)(L'A' + i), L':', 0};
        if (gCopyDriveFolders[i].length != 0 && !SetEnvironmentVariableW(name, TextOf(&gCopyDriveFolders[i])))
            return false;
    }
    return gCopyCurrentFolder.length == 0 || SetCurrentDirectoryW(TextOf(&gCopyCurrentFolder));
}

bool IsOnNetwork(const wchar_t* path)
{
    for (int step = 0; step < 26; ++step) {
        int index = path[1] == L':' ? LetterIndex(path[0]) : -1;
        if (index < 0 || gCopyDriveTargets[index].length == 0)
            break;
        path = TextOf(&gCopyDriveTargets[index]);
    }
    return PathIsNetworkPathW(path) != FALSE;
}

void RemoveCopyDrives()
{
    WideString raw = {nullptr, 0, 0};
    for (int i = 0; i < 26; ++i) {
        if (!gCopyDriveMade[i])
            continue;
        wchar_t name[3];
        DriveName((wchar_t)(L'A' + i), name);
        RawTarget(TextOf(&gCopyDriveTargets[i]), &raw);
        // Only this definition goes.
        gSys.DefineDosDeviceW(DefineFlags | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, name, TextOf(&raw));
        gCopyDriveMade[i] = false;
    }
    for (int i = 0; i < 26; ++i) {
        WideString::Resize(&gCopyDriveTargets[i], 0);
        WideString::Resize(&gCopyDriveFolders[i], 0);
        gDriveFolderLines[i] = 0;
    }
    WideString::Resize(&gCopyCurrentFolder, 0);
    gCurrentFolderLines = 0;
    MemFree(raw.data);
}
