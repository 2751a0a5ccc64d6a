// Floor for a batch from a list file: reads the UTF-16 list (optional
// byte-order mark, a line ends at any character below U+0020, one trailing
// backslash dropped) and calls CreateHardLinkW for every line.
//
// Usage: floor_batch.exe <list file> <destination folder> [<base folder>]
// The link is the destination folder plus the item's name, or, when a base
// folder is given and the item starts with it, plus the item's path below
// it; a missing folder of the link is made when the link fails with
// ERROR_PATH_NOT_FOUND, and the link is tried once more.
// Exit code 0 when every link was made, 1 when any failed, 2 on bad usage.
//
// The list is streamed through a 64 KiB window rather than read whole, so
// the program's own peak memory is the process's baseline: the reference
// the program's memory is compared with.
#include "floor_common.h"

static wchar_t gListPath[PathRoom];
static wchar_t gBase[PathRoom];
static wchar_t gLink[PathRoom];
static wchar_t gLine[PathRoom];
static unsigned char gChunk[65536];
static int gLinkFolderLength;
static int gBaseLength;
static DWORD gFailures;

// Makes the folder that holds path, and its missing parents.
static bool MakeParentFolder(wchar_t* path, int length)
{
    int cut = length;
    while (cut > 0 && path[cut - 1] != L'\\')
        --cut;
    if (cut <= 3)
        return false;
    path[cut - 1] = 0;
    bool made = CreateDirectoryW(path, nullptr) != 0;
    if (!made && GetLastError() == ERROR_PATH_NOT_FOUND && MakeParentFolder(path, cut - 1))
        made = CreateDirectoryW(path, nullptr) != 0;
    path[cut - 1] = L'\\';
    return made;
}

static void LinkLine(int length)
{
    if (gLine[length - 1] == L'\\')
        gLine[--length] = 0;
    int nameStart = length;
    bool below = gBaseLength > 0 && gBaseLength < length;
    for (int i = 0; below && i < gBaseLength; ++i)
        below = gLine[i] == gBase[i];
    if (below)
        nameStart = gLine[gBaseLength] == L'\\' ? gBaseLength + 1 : gBaseLength;
    else
        while (nameStart > 0 && gLine[nameStart - 1] != L'\\')
            --nameStart;
    int n = gLinkFolderLength;
    for (int i = nameStart; i <= length && n < PathRoom - 1; ++i)
        gLink[n++] = gLine[i];
    gLink[n] = 0;
    if (CreateHardLinkW(gLink, gLine, nullptr))
        return;
    if (GetLastError() == ERROR_PATH_NOT_FOUND && MakeParentFolder(gLink, n) &&
        CreateHardLinkW(gLink, gLine, nullptr))
        return;
    ++gFailures;
}

extern "C" void FloorMain()
{
    const wchar_t* p = NextToken(GetCommandLineW(), gLine);
    p = NextToken(p, gListPath);
    p = NextToken(p, gLink);
    p = NextToken(p, gBase);
    if (gListPath[0] == 0 || gLink[0] == 0)
        ExitProcess(2);
    gLinkFolderLength = Length(gLink);
    if (gLink[gLinkFolderLength - 1] != L'\\')
        gLink[gLinkFolderLength++] = L'\\';
    gBaseLength = Length(gBase);

    HANDLE list = CreateFileW(gListPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (list == INVALID_HANDLE_VALUE)
        ExitProcess(2);
    int lineLength = 0;
    bool first = true;
    DWORD carry = 0; // an odd byte left over from the previous chunk
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(list, gChunk + carry, sizeof gChunk - carry, &got, nullptr) || got == 0)
            break;
        got += carry;
        DWORD whole = got & ~1u;
        const wchar_t* text = (const wchar_t*)gChunk;
        DWORD i = 0;
        if (first && whole >= 2 && text[0] == 0xFEFF)
            i = 1;
        first = false;
        for (; i < whole / 2; ++i) {
            wchar_t c = text[i];
            if (c >= 0x20) {
                if (lineLength < PathRoom - 1)
                    gLine[lineLength++] = c;
                continue;
            }
            if (lineLength > 0) {
                gLine[lineLength] = 0;
                LinkLine(lineLength);
            }
            lineLength = 0;
        }
        carry = got - whole;
        if (carry != 0)
            gChunk[0] = gChunk[whole];
    }
    CloseHandle(list);
    if (lineLength > 0) {
        gLine[lineLength] = 0;
        LinkLine(lineLength);
    }
    ExitProcess(gFailures == 0 ? 0 : 1);
}
