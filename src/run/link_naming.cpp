#include "batch.h"
#include "run_state.h"
#include "../base/path_compare.h"
#include "../base/path_helpers.h"
#include "../base/rename_mask.h"

// Appends "\" and part behind the text of length *used in out; false when
// the result would reach the formatter's limit (a cut path names another
// file).
static bool AppendComponent(wchar_t* out, TextCount* used, const wchar_t* part)
{
    TextCount n = TextLength(part);
    if (*used + 1 + n >= (TextCount)FormatLimitChars)
        return false;
    out[(*used)++] = L'\\';
    CopyChars(out + *used, part, n);
    *used += n;
    out[*used] = 0;
    return true;
}

// The item lies below the base folder by another name than its text: the
// start of what follows the folder of the item's path that is the base
// folder by identity, or null when none is. A call per folder of the item's
// path, made only where the text did not match.
static const wchar_t* BelowBaseByIdentity(BatchBuffers* b, TextCount itemLength)
{
    const wchar_t* item = b->workingCopy;
    wchar_t* longForm = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    const wchar_t* below = nullptr;
    for (TextCount i = PathRootLength(item); i < itemLength && below == nullptr; ++i) {
        if (item[i] != L'\\')
            continue;
        KnownIdentity folder;
        ReadFolderIdentity(item, i, b->linkPath, longForm, &folder);
        if (folder.known && SameIdentity(&folder.identity, &b->baseIdentity.identity))
            below = item + i + 1;
    }
    MemFree(longForm);
    return below;
}

bool ComposeLinkPath(const wchar_t* item, BatchBuffers* b)
{
    // Items are in their full form since they were read; an empty text is
    // a line that had none.
    TextCount itemLength = TextLength(item);
    if (itemLength == 0 || itemLength >= (TextCount)PathBufferChars)
        return false;
    CopyChars(b->itemPath, item, itemLength + 1);
    CopyChars(b->workingCopy, item, itemLength + 1);

    const wchar_t* partialStart = nullptr;
    if (gUseBaseFolder) {
        // Names compare as the file system compares them, without case:
        // "C:\SRC\" holds the item "C:\src\a.txt".
        TextCount baseLength = gBaseFolder.length;
        if (baseLength <= itemLength && SameNameNoCase(TextOf(&gBaseFolder), b->workingCopy, baseLength)) {
            partialStart = b->workingCopy + baseLength;
            if (*partialStart == L'\\')
                ++partialStart;
        } else if (b->baseIdentity.known) {
            partialStart = BelowBaseByIdentity(b, itemLength);
        }
    }

    wchar_t* name = nullptr;
    wchar_t* extension = nullptr;
    // A drive root has no name to give its link: it is passed over rather
    // than linked as the destination folder itself.
    if (!SplitItemName(b->workingCopy, &name, &extension) || (*name == 0 && extension == nullptr))
        return false;
    // The base folder text reaches into the item's name.
    if (partialStart != nullptr && partialStart > name)
        return false;
    const wchar_t* partial = L"";
    if (partialStart != nullptr && partialStart != name)
        partial = partialStart;
    // The partial path's folders are made in the destination: each must be
    // a name Windows keeps, or the item is passed over.
    for (const wchar_t* p = partial; *p != 0;) {
        TextCount n = 0;
        while (p[n] != 0 && p[n] != L'\\')
            ++n;
        if (!WindowsKeepsName(p, n))
            return false;
        p += p[n] != 0 ? n + 1 : n;
    }

    // The new name is checked, never resolved: one the masks leave empty,
    // or make "." or "..", would name the destination or a folder above it.
    if (!BuildLinkName(name, extension, TextOf(&gNameMask), TextOf(&gExtMask), b->newName))
        return false;

    // Folder, partial path and name are each in their final form: joined,
    // never resolved again.
    TextCount used = gDestination.length;
    if (used >= (TextCount)FormatLimitChars)
        return false;
    CopyChars(b->linkPath, TextOf(&gDestination), used + 1);
    if (*partial != 0 && !AppendComponent(b->linkPath, &used, partial))
        return false;
    return AppendComponent(b->linkPath, &used, b->newName);
}
