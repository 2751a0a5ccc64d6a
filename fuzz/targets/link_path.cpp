// Link-path composition: an item's full form, its partial path below the
// base folder, the masks, and the link path joined from them, never
// resolved again.
#include "fuzz_support.h"
#include "run/batch.h"
#include "run/items.h"
#include "run/run_state.h"
#include "base/path_helpers.h"
#include "base/rename_mask.h"
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetRunState();
    FuzzInput in = MakeInput(data, size);
    uint8_t mode = TakeByte(&in);
    gUseBaseFolder = mode & 1;
    wchar_t* item = TakeText(&in, 1400);
    wchar_t* base = TakeText(&in, 1400);
    wchar_t* destination = TakeText(&in, 1400);
    wchar_t* formedItem = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* formed = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    // At the door every path comes into its full form: the item (empty
    // when it has none), the base folder and the destination.
    ToFullPath(formedItem, item);
    bool usable = ToMadeFolderForm(formed, destination, mode & 2) != 0;
    if (usable)
        WideString::Assign(&gDestination, formed, WholeText);
    if (usable && ToBaseFolderForm(formed, base) != 0)
        WideString::Assign(&gBaseFolder, formed, WholeText);
    else
        usable = usable && !gUseBaseFolder;
    // The folder and masks as the run makes them from the destination.
    if (!usable || !SplitDestination()) {
        free(formed);
        free(formedItem);
        FreeText(item);
        FreeText(base);
        FreeText(destination);
        return 0;
    }

    BatchBuffers b;
    AllocateBatchBuffers(&b);
    if (ComposeLinkPath(formedItem, &b)) {
        FuzzShow("item", item);
        FuzzShow("item path", b.itemPath);
        FuzzShow("link path", b.linkPath);
        FUZZ_CHECK(WideEqual(b.itemPath, formedItem), "the target is the item's full form, not resolved again");
        FUZZ_CHECK(WideLength(b.linkPath) < (size_t)FormatLimitChars, "the link path is never cut");
        size_t n = WideLength(b.newName);
        FUZZ_CHECK(n > 0 && n < (size_t)LinkNameChars, "the name is not empty and fits its buffer");
        FUZZ_CHECK(b.newName[n - 1] != L'.' && b.newName[n - 1] != L' ', "the name ends in no dot or space");
        for (size_t k = 0; k < n; ++k)
            FUZZ_CHECK(b.newName[k] != L'\\' && b.newName[k] != L'/', "the name is one component");
        FUZZ_CHECK(WindowsNameRulesKeep(b.newName, n), "a composed name is empty, or one Windows keeps as it is");
        // Every folder the link path leads through: those of the destination
        // in the form Windows gives them, those of the partial path and the
        // name as Windows keeps them.
        size_t destinationEnd = gDestination.length;
        for (size_t at = FullPathRootLength(b.linkPath); b.linkPath[at] != 0;) {
            size_t end = at;
            while (b.linkPath[end] != 0 && b.linkPath[end] != L'\\')
                ++end;
            if (end <= destinationEnd)
                FUZZ_CHECK(WindowsFolderRulesKeep(b.linkPath + at, end - at),
                           "a destination folder is one Windows reads as it is written");
            else
                FUZZ_CHECK(WindowsNameRulesKeep(b.linkPath + at, end - at),
                           "a partial-path folder is one Windows keeps as it is");
            at = b.linkPath[end] != 0 ? end + 1 : end;
        }
        FUZZ_CHECK(IsFullPath(b.itemPath), "the link's target is a full path");
        FUZZ_CHECK(IsFullPath(b.linkPath), "the link is made at a full path: no . or .. component");
        // The link path is the folder, the partial path and the name: below
        // the destination folder, never above it.
        size_t d = gDestination.length;
        FUZZ_CHECK(WideEqualN(b.linkPath, gDestination.data, d) && b.linkPath[d] == L'\\',
                   "the link path starts with the destination folder");
        size_t c = WideLength(b.linkPath);
        FUZZ_CHECK(c > n && WideEqual(b.linkPath + c - n, b.newName) && b.linkPath[c - n - 1] == L'\\',
                   "the link path ends with the new name");
        if (gUseBaseFolder) {
            // The partial path is the item's folder below the base folder.
            size_t baseLength = gBaseFolder.length;
            if (WideEqualN(b.itemPath, gBaseFolder.data, baseLength)) {
                const wchar_t* partial = b.linkPath + d + 1;
                const wchar_t* fromItem = b.itemPath + baseLength;
                if (*fromItem == L'\\')
                    ++fromItem;
                size_t partialLength = c - n - (d + 1);
                if (partialLength > 0)
                    --partialLength;
                FUZZ_CHECK(WideEqualN(partial, fromItem, partialLength), "the partial path is the item's");
            }
        }
    }
    FreeBatchBuffers(&b);
    free(formed);
    free(formedItem);
    FreeText(item);
    FreeText(base);
    FreeText(destination);
    return 0;
}
