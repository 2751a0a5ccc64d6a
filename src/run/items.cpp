#include "items.h"
#include "run_state.h"
#include "../base/path_helpers.h"

// A drive root's backslash is part of its name: "C:" alone would be the
// current folder of drive C, another folder than the one selected.
static bool IsDriveRoot(const wchar_t* text, TextCount length)
{
    return length == 3 && text[1] == L':' && text[2] == L'\\';
}

static void DropTrailingBackslash(WideString* s)
{
    if (s->length > 0 && s->data[s->length - 1] == L'\\' && !IsDriveRoot(s->data, s->length))
        WideString::Resize(s, s->length - 1);
}

// Resolves path into s (after prefix), with one trailing backslash removed.
// The text is kept even when it cannot be resolved.
static bool ResolveInto(WideString* s, const wchar_t* prefix, const wchar_t* path)
{
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    bool resolved = ToFullPath(full, path) != 0;
    WideString::Assign(s, prefix, WholeText);
    WideString::Append(s, resolved ? full : path, WholeText);
    DropTrailingBackslash(s);
    MemFree(full);
    return resolved;
}

static void AppendItem(wchar_t* text)
{
    if (gItems.count == gItems.capacity) {
        SIZE_T capacity = gItems.capacity * 2;
        wchar_t** grown = (wchar_t**)MemAlloc((unsigned long long)capacity * sizeof(wchar_t*));
        for (SIZE_T i = 0; i < gItems.count; ++i)
            grown[i] = gItems.data[i];
        MemFree(gItems.data);
        gItems.data = grown;
        gItems.capacity = capacity;
    }
    gItems.data[gItems.count++] = text;
}

// Splits the text [text, end) into lines at every character below U+0020;
// *end is the terminator written behind what was read. A U+0000 inside the
// text ends a line like any other control character, not the list.
static void SplitListLines(wchar_t* text, wchar_t* end)
{
    if (text < end && text[0] == 0xFEFF)
        ++text;
    wchar_t* line = text;
    while (line < end) {
        wchar_t* stop = line;
        while (stop < end && *stop >= 0x20)
            ++stop;
        if (stop > line) {
            if (stop[-1] == L'\\' && !IsDriveRoot(line, (TextCount)(stop - line)))
                stop[-1] = 0;
            AppendItem(line);
        }
        *stop = 0;
        line = stop + 1;
    }
}

static void ReadListFile(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        size = 0;
    // Room for size + 2 bytes to read plus a whole terminator behind them,
    // even when the file grew after the size was taken.
    SIZE_T needed = (SIZE_T)size + 4;
    if (gListBuffer.capacity < needed) {
        MemFree(gListBuffer.data);
        gListBuffer.data = (BYTE*)MemAlloc(needed);
        gListBuffer.capacity = needed;
    }
    DWORD got = 0;
    ReadFile(file, gListBuffer.data, size + 2, &got, nullptr);
    gListBuffer.size = got;
    if (got != 0) {
        wchar_t* text = (wchar_t*)gListBuffer.data;
        wchar_t* end = text + got / 2;
        *end = 0;
        if (gItems.capacity < 256) {
            SIZE_T capacity = gItems.count > 256 ? gItems.count : 256;
            MemFree(gItems.data);
            gItems.data = (wchar_t**)MemAlloc((unsigned long long)capacity * sizeof(wchar_t*));
            gItems.capacity = capacity;
        }
        SplitListLines(text, end);
    }
    CloseHandle(file);
}

int LoadItems(const wchar_t* sourceToken, const wchar_t* destinationToken, bool nameInDestination)
{
    bool isList = sourceToken[0] == L'@';
    bool sourceResolved = ResolveInto(&gSource, isList ? L"@" : L"", isList ? sourceToken + 1 : sourceToken);
    bool destinationResolved = ResolveInto(&gDestination, L"", destinationToken);
    // A source or destination without a full path (too long, or not a path
    // at all) would be linked under some other name: end the run instead.
    if (!sourceResolved || !destinationResolved) {
        gRunStatus = ExitPassedOver;
        return 0;
    }

    if (!isList) {
        if (gItems.capacity < 1) {
            gItems.data = (wchar_t**)MemAlloc(sizeof(wchar_t*));
            gItems.capacity = 1;
        }
        gItems.data[0] = gSource.data;
        gItems.count = 1;
    } else {
        ReadListFile(gSource.data + 1);
    }
    if (gItems.count == 0)
        return 0;

    gObjectCount = (int)gItems.count - gStartIndex;

    if (gBaseFolder.length == 0) {
        const wchar_t* first = gItems.data[0];
        TextCount n = TextLength(first);
        while (n > 0 && first[n - 1] != L'\\')
            --n;
        if (n > 0)
            WideString::Assign(&gBaseFolder, first, n);
    }

    if (!nameInDestination) {
        WideString::Append(&gDestination, L"\\", 1);
        if (gItems.count == 1) {
            const wchar_t* item = gItems.data[0];
            const wchar_t* name = item;
            // A list line may use "/" as a separator, as the platform does.
            for (const wchar_t* p = item; *p != 0; ++p)
                if (*p == L'\\' || *p == L'/')
                    name = p + 1;
            // "." and ".." would name the destination or its parent, not a link.
            if (!IsDotComponent(name, TextLength(name)))
                WideString::Append(&gDestination, name, WholeText);
        } else {
            WideString::Append(&gDestination, L"*.*", 3);
        }
    }
    return (int)gItems.count;
}

bool SplitDestination()
{
    // Full paths too are brought into their full form (no "." or ".."
    // components): the elevated copy gets this folder back only through
    // its own resolution, so both must start from the same text.
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    if (ToFullPath(full, TextOf(&gDestination)) != 0)
        WideString::Assign(&gDestination, full, WholeText);
    MemFree(full);

    const wchar_t* text = TextOf(&gDestination);
    TextCount n = TextLength(text);
    TextCount slash = n;
    TextCount firstDot = n;
    for (TextCount i = n; i > 0; --i) {
        if (text[i - 1] == L'\\') {
            slash = i - 1;
            break;
        }
        if (text[i - 1] == L'.')
            firstDot = i - 1;
    }
    if (slash == n)
        return false;
    if (slash + 1 == n)
        return false;

    const wchar_t* component = text + slash + 1;
    TextCount nameLength = (firstDot < n ? firstDot : n) - (slash + 1);
    WideString::Assign(&gNameMask, component, nameLength);
    if (firstDot < n)
        WideString::Assign(&gExtMask, text + firstDot + 1, WholeText);
    else
        WideString::Assign(&gExtMask, L"", 0);

    TextCount folderEnd = slash;
    if (EndsWithPlaceholderLevel(text, slash))
        folderEnd = slash - 2;
    WideString::Resize(&gDestination, folderEnd);
    return true;
}
