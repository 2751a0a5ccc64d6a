#include "copy_drives.h"
#include <shlwapi.h>
#include "run_state.h"
#include "../base/file_redirection.h"
#include "../base/path_compare.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../config/ui_strings.h"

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

// Copy: what made it end before reading anything (a UI string id, 0 while
// nothing), and the letter, list file or folder concerned.
static int gRefusalText;
static WideString gRefusedWhat;

static void NoteRefusal(int textId, const wchar_t* what, const wchar_t* more)
{
    gRefusalText = textId;
    WideString::Assign(&gRefusedWhat, what, WholeText);
    if (more != nullptr)
        WideString::Append(&gRefusedWhat, more, WholeText);
}

void NoteListRefused(const wchar_t* listPath)
{
    NoteRefusal(UiCopyListRefused, listPath, nullptr);
}

void NoteDestinationRefused(const wchar_t* folder)
{
    NoteRefusal(UiCopyDestinationRefused, folder, nullptr);
}

void NoteRelaunchRefused(int textId, DWORD error)
{
    const DWORD chars = 1024;
    wchar_t* description = (wchar_t*)MemAlloc(chars * sizeof(wchar_t));
    DWORD n = error == 0 ? 0
                         : FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, description, chars, nullptr);
    if (n >= chars)
        n = 0;
    // The system's text ends with a line break the box does not need.
    while (n > 0 && (description[n - 1] == L'\r' || description[n - 1] == L'\n' || description[n - 1] == L' '))
        --n;
    description[n] = 0;
    NoteRefusal(textId, description, nullptr);
    MemFree(description);
}

int ShowTextAbout(int textId, const wchar_t* what, UINT style)
{
    WideString text = {nullptr, 0, 0};
    WideString::Assign(&text, GetUiString(textId), WholeText);
    if (what[0] != 0) {
        WideString::Append(&text, L"\n\n", 2);
        WideString::Append(&text, what, WholeText);
    }
    int answer = gSys.MessageBoxW(BoxOwner(), TextOf(&text), L"Quorvane", style);
    MemFree(text.data);
    return answer;
}

void ShowCopyRefusal()
{
    if (gRefusalText == 0 || gQuiet)
        return;
    ShowTextAbout(gRefusalText, TextOf(&gRefusedWhat), MB_ICONERROR | MB_OK);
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
        if (TextStartsWith(device, L"\\??\\UNC\\")) {
            rest = device + 7;
            target[0] = L'\\';
            CopyChars(target + 1, rest, TextLength(rest) + 1);
        } else if (TextStartsWith(device, L"\\??\\")) {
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

// False, with nothing appended, for a value holding a double quote: a
// drive's target and its folder are whatever text the session holds, and
// such a quote would let the rest reach the copy as options and paths.
static bool AppendOption(WideString* line, const wchar_t* option, const WideString* value)
{
    if (HasDoubleQuote(TextOf(value)))
        return false;
    WideString::Append(line, option, WholeText);
    WideString::Append(line, TextOf(value), WholeText);
    WideString::Append(line, L"\"", 1);
    return true;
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
        MarkDrive(ItemPath(i), marked, targets);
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
        if (gDriveFolderLines[i] > start) {
            formed = FormFolder(drive, &folders[i], marked, targets);
            // The copy takes a folder as the one of the drive it lies on;
            // "=X:" from the environment may name a folder elsewhere.
            const wchar_t* folder = TextOf(&folders[i]);
            formed = formed && folder[1] == L':' && LetterIndex(folder[0]) == i;
        }
    }

    for (int i = 0; i < 26; ++i) {
        if (targets[i].length == 0)
            continue;
        wchar_t option[] = L" /~d=\"X:";
        option[6] = (wchar_t)(L'A' + i);
        formed = AppendOption(line, option, &targets[i]) && formed;
        MemFree(targets[i].data);
    }
    if (current.length != 0)
        formed = AppendOption(line, L" /~c=\"", &current) && formed;
    for (int i = 0; i < 26; ++i) {
        if (folders[i].length != 0)
            formed = AppendOption(line, L" /~f=\"", &folders[i]) && formed;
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

// The letter means something to file calls in this session already: a
// volume, a connected network drive, a substitution (one left by a copy
// that was killed included). Only the session's answer that there is no
// such device lets the copy make it; a query that fails for another reason
// counts as a letter the session has, and the read-back decides. A
// remembered network connection that is not connected has no device: file
// calls cannot reach anything through it, so the drive is made.
static bool SessionHasDrive(const wchar_t* name, wchar_t* scratch)
{
    if (gSys.QueryDosDeviceW(name, scratch, PathBufferChars) != 0)
        return true;
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

// The letter's root and the noted target are one folder: the text the
// session shows for the letter, and, where the file system gives one, the
// identity of the folder reached through each (the object manager's text
// alone can be fooled: Wine shows a definition while file calls follow
// another drive).
static bool LetterMeansTarget(int index, wchar_t* scratch)
{
    const wchar_t* noted = TextOf(&gCopyDriveTargets[index]);
    if (!DriveTarget((wchar_t)(L'A' + index), scratch) || !SamePathNoCase(scratch, noted))
        return false;
    wchar_t root[] = {(wchar_t)(L'A' + index), L':', L'\\', 0};
    WideString target = {nullptr, 0, 0};
    WideString::Assign(&target, noted, WholeText);
    if (target.data[target.length - 1] != L'\\')
        WideString::Append(&target, L"\\", 1);
    FileIdentity rootIdentity, targetIdentity;
    bool rootRead = ReadFileIdentity(root, &rootIdentity);
    bool targetRead = ReadFileIdentity(TextOf(&target), &targetIdentity);
    MemFree(target.data);
    if (!rootRead && !targetRead)
        return true;
    return rootRead && targetRead && SameIdentity(&rootIdentity, &targetIdentity);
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
    // What each letter means now, whoever made it; every letter is made
    // before any is read back, as a target may lie on another of them.
    bool same = true;
    for (int i = 0; i < 26 && same; ++i) {
        if (gCopyDriveTargets[i].length == 0 || LetterMeansTarget(i, seen))
            continue;
        same = false;
        wchar_t name[] = {(wchar_t)(L'A' + i), L':', L' ', 0};
        NoteRefusal(UiCopyDriveRefused, name, TextOf(&gCopyDriveTargets[i]));
    }
    MemFree(seen);
    MemFree(raw.data);
    return same;
}

// Sets the current folder. Without a backslash behind it, a last name that
// ends in a space or a dot loses them, and another folder is set.
static bool SetFolder(const wchar_t* folder)
{
    WideString slashed = {nullptr, 0, 0};
    WideString::Assign(&slashed, folder, WholeText);
    if (slashed.length > 0 && slashed.data[slashed.length - 1] != L'\\')
        WideString::Append(&slashed, L"\\", 1);
    bool set = gSys.SetCurrentDirectoryW(TextOf(&slashed)) != FALSE;
    MemFree(slashed.data);
    return set;
}

bool SetCopyFolders()
{
    // The drives' own folders are never put in the environment: for the
    // current drive the system reads "X:name" against the current folder,
    // so FormListLine forms such lines against the noted folder itself.
    if (gCopyCurrentFolder.length == 0 || SetFolder(TextOf(&gCopyCurrentFolder)))
        return true;
    NoteRefusal(UiCopyFolderRefused, TextOf(&gCopyCurrentFolder), nullptr);
    return false;
}

int FormListLine(wchar_t* full, const wchar_t* line)
{
    int index = line[0] != 0 && line[1] == L':' && !IsSeparator(line[2]) ? LetterIndex(line[0]) : -1;
    if (index < 0 || gCopyDriveFolders[index].length == 0)
        return ToFullPath(full, line);
    // "X:name" as the first process read it: against drive X's own folder
    // there, whatever this process's current drive is.
    WideString joined = {nullptr, 0, 0};
    WideString::Assign(&joined, TextOf(&gCopyDriveFolders[index]), WholeText);
    if (line[2] != 0) {
        if (joined.data[joined.length - 1] != L'\\')
            WideString::Append(&joined, L"\\", 1);
        WideString::Append(&joined, line + 2, WholeText);
    }
    int n = ToFullPath(full, TextOf(&joined));
    MemFree(joined.data);
    return n;
}

bool IsOnNetwork(const wchar_t* path)
{
    // A drive is judged by its target in both processes: the system sees
    // neither a drive substituted onto a share nor one the copy made as a
    // network drive.
    // Asked with WOW64's redirection on, even inside the batch: the
    // question may load network DLLs, which a 32-bit process finds only
    // through it, and a failed load may be kept.
    bool redirectionWasOff = FileRedirectionOn();
    wchar_t* seen = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    for (int step = 0; step < 26; ++step) {
        int index = path[1] == L':' ? LetterIndex(path[0]) : -1;
        if (index < 0)
            break;
        if (gCopyDriveTargets[index].length != 0)
            path = TextOf(&gCopyDriveTargets[index]);
        else if (DriveTarget(path[0], seen))
            path = seen;
        else
            break;
    }
    bool network = PathIsNetworkPathW(path) != FALSE;
    MemFree(seen);
    if (redirectionWasOff)
        FileRedirectionOff();
    return network;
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
    gRefusalText = 0;
    WideString::Resize(&gRefusedWhat, 0);
    MemFree(raw.data);
}
