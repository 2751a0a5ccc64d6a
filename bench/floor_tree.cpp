// Floor for duplicating a tree: makes the destination folder, then for
// every entry of the source folder a hard link (files) or, recursively, a
// real folder with the same treatment (folders).
//
// Usage: floor_tree.exe <source folder> <destination folder>
// Exit code 0 when every folder and link was made, 1 when any failed.
#include "floor_common.h"

static wchar_t gSource[PathRoom];
static wchar_t gTarget[PathRoom];
static DWORD gFailures;

// Appends "\" and name to path at length; returns the new length, or -1
// when it would not fit.
static int AppendName(wchar_t* path, int length, const wchar_t* name)
{
    int n = Length(name);
    if (length + 1 + n >= PathRoom)
        return -1;
    path[length] = L'\\';
    for (int i = 0; i <= n; ++i)
        path[length + 1 + i] = name[i];
    return length + 1 + n;
}

static void Duplicate(int sourceLength, int targetLength)
{
    if (!CreateDirectoryW(gTarget, nullptr))
        ++gFailures;
    if (AppendName(gSource, sourceLength, L"*") < 0) {
        ++gFailures;
        return;
    }
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(gSource, &entry);
    gSource[sourceLength] = 0;
    if (search == INVALID_HANDLE_VALUE) {
        ++gFailures;
        return;
    }
    do {
        const wchar_t* name = entry.cFileName;
        bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        int s = AppendName(gSource, sourceLength, name);
        int t = AppendName(gTarget, targetLength, name);
        if (s < 0 || t < 0)
            ++gFailures;
        else if (folder)
            Duplicate(s, t);
        else if (!CreateHardLinkW(gTarget, gSource, nullptr))
            ++gFailures;
        gSource[sourceLength] = 0;
        gTarget[targetLength] = 0;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

extern "C" void FloorMain()
{
    const wchar_t* p = NextToken(GetCommandLineW(), gSource);
    p = NextToken(p, gSource);
    p = NextToken(p, gTarget);
    if (gSource[0] == 0 || gTarget[0] == 0)
        ExitProcess(2);
    Duplicate(Length(gSource), Length(gTarget));
    ExitProcess(gFailures == 0 ? 0 : 1);
}
