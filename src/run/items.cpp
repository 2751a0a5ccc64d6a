#include "items.h"
#include "run_state.h"
#include "../base/path_helpers.h"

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

// A list line in its full form, in a block of its own; "" when the line
// has none (the batch passes such an item over).
static wchar_t* FormListLine(const wchar_t* line, wchar_t* full)
{
    TextCount n = (TextCount)ToFullPath(full, line);
    wchar_t* item = (wchar_t*)MemAlloc((n + 1) * sizeof(wchar_t));
    CopyChars(item, full, n + 1);
    return item;
}

// Splits the text [text, end) into lines at every character below U+0020;
// *end is the terminator written behind what was read. A U+0000 inside the
// text ends a line like any other control character, not the list. Each
// line is brought into its full form as it is read.
static void SplitListLines(wchar_t* text, wchar_t* end)
{
    if (text < end && text[0] == 0xFEFF)
        ++text;
    wchar_t* full = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* line = text;
    while (line < end) {
        wchar_t* stop = line;
        while (stop < end && *stop >= 0x20)
            ++stop;
        *stop = 0;
        if (stop > line)
            AppendItem(FormListLine(line, full));
        line = stop + 1;
    }
    MemFree(full);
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
    bool sourceFormed = FormInto(&gSource, isList ? L"@" : L"", isList ? sourceToken + 1 : sourceToken, FormItem);
    // The destination's folders may be made: they take the form Windows
    // gives them; with /n its last component is the name or mask.
    bool destinationFormed =
        FormInto(&gDestination, L"", destinationToken, nameInDestination ? FormNamedDestination : FormDestination);
    // A base folder given on the command line is brought into the same
    // form as the items it is compared with; one that is switched off only
    // shows in the dialog, as given, until the dialog forms it.
    bool baseFormed = gBaseFolder.length == 0 ||
                      FormInto(&gBaseFolder, L"", TextOf(&gBaseFolder), FormBaseFolder) || !gUseBaseFolder;
    // A source, destination or base folder without a full path (too long,
    // not a path at all, or with a folder Windows would read otherwise)
    // would be linked under some other name: end the run instead.
    if (!sourceFormed || !destinationFormed || !baseFormed) {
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

    // The first item's folder, with its backslash; its full form always has
    // one. Lines without a full form are passed over, and so is their
    // folder: an empty base folder would match every item and make its
    // whole path, drive and all, a partial path.
    if (gBaseFolder.length == 0) {
        SIZE_T k = 0;
        while (k + 1 < gItems.count && gItems.data[k][0] == 0)
            ++k;
        const wchar_t* first = gItems.data[k];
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
            const wchar_t* item = gItems.data[0];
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
    if (slash == n)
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
    if (EndsWithPlaceholderLevel(text, slash))
        folderEnd = slash - 2;
    WideString::Resize(&gDestination, folderEnd);
    return true;
}
