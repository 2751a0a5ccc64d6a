#include "copy_drives.h"
#include "run_state.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"

// Targets noted from the command line, by drive letter, and whether this
// process made the drive.
static WideString gCopyDriveTargets[26];
static bool gCopyDriveMade[26];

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

static bool SameText(const wchar_t* a, const wchar_t* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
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

void AppendCopyDrives(WideString* line)
{
    bool marked[26] = {false};
    WideString targets[26];
    ZeroMemory(targets, sizeof(targets));
    const wchar_t* source = TextOf(&gSource);
    MarkDrive(source[0] == L'@' ? source + 1 : source, marked, targets);
    for (SIZE_T i = gStartIndex > 0 ? (SIZE_T)gStartIndex : 0; i < gItems.count; ++i)
        MarkDrive(gItems.data[i], marked, targets);
    MarkDrive(TextOf(&gDestination), marked, targets);
    if (gUseBaseFolder)
        MarkDrive(TextOf(&gBaseFolder), marked, targets);

    for (int i = 0; i < 26; ++i) {
        if (targets[i].length == 0)
            continue;
        wchar_t option[] = L" /~d=\"X:";
        option[6] = (wchar_t)(L'A' + i);
        WideString::Append(line, option, WholeText);
        WideString::Append(line, TextOf(&targets[i]), WholeText);
        WideString::Append(line, L"\"", 1);
        MemFree(targets[i].data);
    }
}

void DriveFreePath(const wchar_t* path, WideString* out)
{
    wchar_t* target = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    if (path[1] == L':' && path[2] == L'\\' && LetterIndex(path[0]) >= 0 && DriveTarget(path[0], target)) {
        WideString::Assign(out, target, WholeText);
        // A drive substituted for a root ("C:\\") brings its own backslash.
        bool slashed = out->length > 0 && out->data[out->length - 1] == L'\\';
        WideString::Append(out, path + (slashed ? 3 : 2), WholeText);
    } else {
        WideString::Assign(out, path, WholeText);
    }
    MemFree(target);
}

void NoteCopyDrive(const wchar_t* value)
{
    int index = LetterIndex(value[0]);
    if (index < 0 || value[1] != L':' || !IsFullTarget(value + 2) || TextLength(value + 2) >= PathBufferChars)
        return;
    WideString::Assign(&gCopyDriveTargets[index], value + 2, WholeText);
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

void CreateCopyDrives()
{
    wchar_t* seen = nullptr;
    WideString raw = {nullptr, 0, 0};
    for (int i = 0; i < 26; ++i) {
        if (gCopyDriveTargets[i].length == 0)
            continue;
        if (seen == nullptr)
            seen = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
        const wchar_t* target = TextOf(&gCopyDriveTargets[i]);
        // A session that shows the drive already (linked connections, or
        // the same substitution) needs nothing.
        if (DriveTarget((wchar_t)(L'A' + i), seen) && SameText(seen, target))
            continue;
        wchar_t name[3];
        DriveName((wchar_t)(L'A' + i), name);
        RawTarget(target, &raw);
        gCopyDriveMade[i] = gSys.DefineDosDeviceW(DDD_RAW_TARGET_PATH, name, TextOf(&raw)) != FALSE;
    }
    MemFree(seen);
    MemFree(raw.data);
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
        // Only this definition goes: one the session had before comes back.
        gSys.DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, name,
                              TextOf(&raw));
        gCopyDriveMade[i] = false;
    }
    for (int i = 0; i < 26; ++i)
        WideString::Resize(&gCopyDriveTargets[i], 0);
    MemFree(raw.data);
}
