#include "items.h"
#include "run_state.h"
#include "copy_drives.h"
#include "elevation.h"
#include "../base/file_redirection.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"

// The forms a path from outside is brought into where it is read.
enum PathForm { FormItem, FormDestination, FormNamedDestination, FormBaseFolder };

// Brings path into its full form behind prefix in s. False, with s left
// as it was, when it has none. path may be s's own text.
static bool FormInto(WideString* s, const wchar_t* prefix, const wchar_t* path, PathForm form)
{
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    int n = 0;
    if (form == FormBaseFolder)
        n = ToBaseFolderForm(full, path);
    else if (form == FormItem)
        n = ToFullPath(full, path);
    else
        n = ToMadeFolderForm(full, path, form == FormNamedDestination);
    bool formed = n != 0;
    if (formed) {
        WideString::Assign(s, prefix, WholeText);
        WideString::Append(s, full, WholeText);
    }
    MemFree(full);
    return formed;
}

// The largest list file read, in bytes: one read takes the whole file and
// 2 bytes more (to see one that grew), and a terminator follows, all
// counted in 32 bits. A larger list is refused whole: a list is never cut.
const unsigned long long MaxListBytes = MAXDWORD - 4;

// Number of lines in [text, end): runs of characters from U+0020 up.
static SIZE_T CountListLines(const wchar_t* text, const wchar_t* end)
{
    SIZE_T lines = 0;
    bool inLine = false;
    for (; text < end; ++text) {
        bool part = *text >= 0x20;
        if (part && !inLine)
            ++lines;
        inLine = part;
    }
    return lines;
}

// Makes room for more characters before the unread text, which runs from
// position from to the terminator at *end: a larger list buffer, with the
// formed lines before written kept in place and the unread text moved to
// its very end, so that the room left over serves the lines after too.
// *moved tells how far the unread text moved. False when the heap cannot
// give the buffer.
static bool MakeRoomInList(SIZE_T written, SIZE_T from, SIZE_T* end, SIZE_T more, SIZE_T* moved)
{
    SIZE_T chars = gListBuffer.capacity / sizeof(wchar_t);
    SIZE_T needed = *end + 1 + more;
    SIZE_T grown = chars + chars / 2 > needed ? chars + chars / 2 : needed;
    if (needed < more || grown > (SIZE_T)-1 / sizeof(wchar_t))
        return false;
    wchar_t* larger = (wchar_t*)MemTryAlloc((unsigned long long)grown * sizeof(wchar_t));
    if (larger == nullptr)
        return false;
    *moved = grown - 1 - *end;
    wchar_t* text = (wchar_t*)gListBuffer.data;
    CopyChars(larger, text, written);
    CopyChars(larger + from + *moved, text + from, *end + 1 - from);
    MemFree(gListBuffer.data);
    gListBuffer.data = (BYTE*)larger;
    gListBuffer.capacity = grown * sizeof(wchar_t);
    *end += *moved;
    return true;
}

// Splits the list text between the positions start and end of the list
// buffer into lines at every character below U+0020; a terminator stands at
// end. A U+0000 inside the text ends a line like any other control
// character, not the list. Each line is brought into its full form as it is
// read, and the formed lines are written over the text already read, from
// the buffer's start: the list is held once, whatever the number of lines.
// A formed line longer than the room read so far moves the unread rest to
// the end of a larger buffer; the items are positions, which stay. No items
// when the heap cannot hold the list, or when the formed lines outgrow
// what a position can reach.
static void SplitListLines(SIZE_T start, SIZE_T end)
{
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    SIZE_T written = 0;
    SIZE_T line = start;
    bool held = true;
    while (held && line < end) {
        wchar_t* text = (wchar_t*)gListBuffer.data;
        SIZE_T stop = line;
        while (stop < end && text[stop] >= 0x20)
            ++stop;
        text[stop] = 0;
        if (stop > line) {
            // The elevated copy reads the line again, against the same
            // folders.
            NoteListLine(text + line, gItems.count);
            // "" when the line has no full form: the batch passes it over.
            SIZE_T n = (SIZE_T)FormListLine(full, text + line);
            // The line itself, its terminator included, is free once formed.
            SIZE_T moved = 0;
            if (written + n > stop) {
                held = MakeRoomInList(written, stop + 1, &end, written + n - stop, &moved);
                stop += moved;
            }
            held = held && (unsigned long long)written <= MAXDWORD;
            if (held) {
                CopyChars((wchar_t*)gListBuffer.data + written, full, n + 1);
                gItems.starts[gItems.count++] = (DWORD)written;
                written += n + 1;
            }
        }
        line = stop + 1;
    }
    MemFree(full);
    if (!held) {
        gItems.count = 0;
        return;
    }
    gItems.text = (wchar_t*)gListBuffer.data;
}

// Reads the whole list file into the list buffer, with room for a
// terminator behind it. Returns the bytes read: 0 when it cannot be read or
// is too large to hold.
static DWORD ReadWholeList(const wchar_t* path)
{
    // By its long-path form, as a list path may be longer than MAX_PATH.
    wchar_t* longPath = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    HANDLE file = INVALID_HANDLE_VALUE;
    if (ToLongPath(longPath, path) != 0)
        file = gSys.CreateFileW(longPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    MemFree(longPath);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size;
    DWORD got = 0;
    if (gSys.GetFileSizeEx(file, &size) && (unsigned long long)size.QuadPart <= MaxListBytes) {
        // Room for size + 2 bytes to read plus a whole terminator behind
        // them, even when the file grew after the size was taken.
        SIZE_T needed = (SIZE_T)size.QuadPart + 4;
        if (gListBuffer.capacity < needed) {
            MemFree(gListBuffer.data);
            gListBuffer.data = (BYTE*)MemTryAlloc(needed);
            gListBuffer.capacity = gListBuffer.data != nullptr ? needed : 0;
        }
        if (gListBuffer.data == nullptr || !ReadFile(file, gListBuffer.data, (DWORD)needed - 2, &got, nullptr))
            got = 0;
    }
    CloseHandle(file);
    return got;
}

static void ReadListFile(const wchar_t* path)
{
    FileRedirectionOff();
    DWORD got = ReadWholeList(path);
    FileRedirectionOn();
    gListBuffer.size = got;
    gItems.count = 0;
    // The copy links only the bytes the first process read.
    if (!AcceptListBytes(gListBuffer.data, got)) {
        NoteListRefused(path);
        gRunStatus = ExitRelaunchFailed;
        return;
    }
    if (got == 0)
        return;
    wchar_t* text = (wchar_t*)gListBuffer.data;
    SIZE_T end = got / 2;
    text[end] = 0;
    SIZE_T start = text[0] == 0xFEFF ? 1 : 0;
    // Exactly one position per line: no larger array is ever made beside
    // a smaller one.
    SIZE_T lines = CountListLines(text + start, text + end);
    if (lines == 0)
        return;
    if (gItems.capacity < lines) {
        MemFree(gItems.starts);
        gItems.starts = (DWORD*)MemTryAlloc((unsigned long long)lines * sizeof(DWORD));
        gItems.capacity = gItems.starts != nullptr ? lines : 0;
        if (gItems.starts == nullptr)
            return;
    }
    SplitListLines(start, end);
}

int LoadItems(const wchar_t* sourceToken, const wchar_t* destinationToken, bool nameInDestination)
{
    bool isList = sourceToken[0] == L'@';
    bool sourceFormed = FormInto(&gSource, isList ? L"@" : L"", isList ? sourceToken + 1 : sourceToken, FormItem);
    // The destination's folders may be made: they take the form Windows
    // gives them; with /n its last component is the name or mask.
    bool destinationFormed =
        FormInto(&gDestination, L"", destinationToken, nameInDestination ? FormNamedDestination : FormDestination);
    // A base folder given on the command line is brought into the same
    // form as the items it is compared with; one that is switched off only
    // shows in the dialog, as given, until the dialog forms it.
    bool baseFormed = !gUseBaseFolder || gBaseFolder.length == 0 ||
                      FormInto(&gBaseFolder, L"", TextOf(&gBaseFolder), FormBaseFolder);
    // A source, destination or base folder without a full path (too long,
    // not a path at all, or with a folder Windows would read otherwise)
    // would be linked under some other name: end the run instead.
    if (!sourceFormed || !destinationFormed || !baseFormed) {
        gRunStatus = ExitPassedOver;
        return 0;
    }

    if (!isList) {
        if (gItems.capacity < 1) {
            gItems.starts = (DWORD*)MemAlloc(sizeof(DWORD));
            gItems.capacity = 1;
        }
        gItems.starts[0] = 0;
        gItems.text = gSource.data;
        gItems.count = 1;
    } else {
        ReadListFile(gSource.data + 1);
    }
    if (gItems.count == 0)
        return 0;

    gObjectCount = (int)gItems.count - gStartIndex;

    // The first item's folder, with its backslash; its full form always has
    // one. Lines without a full form are passed over, and so is their
    // folder: an empty base folder would match every item and make its
    // whole path, drive and all, a partial path.
    if (gBaseFolder.length == 0) {
        SIZE_T k = 0;
        while (k + 1 < gItems.count && ItemPath(k)[0] == 0)
            ++k;
        const wchar_t* first = ItemPath(k);
        TextCount n = TextLength(first);
        while (n > 0 && first[n - 1] != L'\\')
            --n;
        if (n > 0)
            WideString::Assign(&gBaseFolder, first, n);
        // It takes the form of a base folder given, so that the elevated
        // copy reads the same base folder back. A share itself has no
        // folder of its own ("\\server\" is no path): the share is the
        // base folder then.
        bool formed = n == 0 || FormInto(&gBaseFolder, L"", TextOf(&gBaseFolder), FormBaseFolder);
        if (!formed) {
            WideString::Assign(&gBaseFolder, first, WholeText);
            WideString::Append(&gBaseFolder, L"\\", 1);
            formed = FormInto(&gBaseFolder, L"", TextOf(&gBaseFolder), FormBaseFolder);
        }
        // A folder Windows would read otherwise ends the run as one given
        // would; switched off, it only shows in the dialog.
        if (!formed && gUseBaseFolder) {
            gRunStatus = ExitPassedOver;
            return 0;
        }
        if (!formed)
            WideString::Assign(&gBaseFolder, first, n);
    }

    if (!nameInDestination) {
        // A drive root has its backslash already.
        if (gDestination.data[gDestination.length - 1] != L'\\')
            WideString::Append(&gDestination, L"\\", 1);
        if (gItems.count == 1) {
            // The item's own name as its full form gives it; a drive root
            // has none, and the destination is then left without a name.
            const wchar_t* item = ItemPath(0);
            const wchar_t* name = item;
            for (const wchar_t* p = item; *p != 0; ++p)
                if (*p == L'\\')
                    name = p + 1;
            WideString::Append(&gDestination, name, WholeText);
        } else {
            WideString::Append(&gDestination, L"*.*", 3);
        }
    }
    return (int)gItems.count;
}

bool SplitDestination()
{
    // The destination is in its full form since it was read (from the
    // command line or the dialog): it is only taken apart here.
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
    // The last component of "\\server\share" is the share: no folder is
    // left to name links in.
    TextCount root = PathRootLength(text);
    if (slash == n || slash < root)
        return false;
    // Nothing after the last backslash, or "." or "..": no name part. Only
    // a destination typed whole keeps these; the relaunch could not pass
    // them on as they are.
    TextCount componentLength = n - (slash + 1);
    if (componentLength == 0 || (componentLength <= 2 && text[slash + 1] == L'.' && text[n - 1] == L'.'))
        return false;

    const wchar_t* component = text + slash + 1;
    TextCount nameLength = (firstDot < n ? firstDot : n) - (slash + 1);
    WideString::Assign(&gNameMask, component, nameLength);
    if (firstDot < n)
        WideString::Assign(&gExtMask, text + firstDot + 1, WholeText);
    else
        WideString::Assign(&gExtMask, L"", 0);

    TextCount folderEnd = slash;
    // A placeholder level lies below the root: a server or share named "*"
    // is not one.
    if (EndsWithPlaceholderLevel(text, slash) && slash - 2 >= root)
        folderEnd = slash - 2;
    WideString::Resize(&gDestination, folderEnd);
    return true;
}
