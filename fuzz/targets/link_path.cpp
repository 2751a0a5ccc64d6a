// Link-path composition: an item's full path, its partial path below the
// base folder, the masks, and the resolved link path.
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
    WideString::Assign(&gBaseFolder, base, WholeText);
    // The folder and masks as the run makes them from the destination.
    WideString::Assign(&gDestination, destination, WholeText);
    if (!SplitDestination()) {
        FreeText(item);
        FreeText(base);
        FreeText(destination);
        return 0;
    }

    BatchBuffers b;
    AllocateBatchBuffers(&b);
    if (ComposeLinkPath(item, &b)) {
        FuzzShow("item", item);
        FuzzShow("item path", b.itemPath);
        FuzzShow("composed path", b.composedPath);
        FuzzShow("link path", b.linkPath);
        FUZZ_CHECK(WideLength(b.itemPath) < (size_t)PathBufferChars, "the item path fits its buffer");
        FUZZ_CHECK(WideLength(b.composedPath) < (size_t)FormatLimitChars, "the composed path is never cut");
        FUZZ_CHECK(WideLength(b.newName) < (size_t)LinkNameChars, "the name fits its buffer");
        FUZZ_CHECK(IsFullPath(b.itemPath), "the link's target is a full path");
        FUZZ_CHECK(IsFullPath(b.linkPath), "the link is made at a full path");
        // The composed path is the folder, the partial path and the name.
        size_t d = gDestination.length;
        FUZZ_CHECK(WideEqualN(b.composedPath, gDestination.data, d) && b.composedPath[d] == L'\\',
                   "the link path starts with the destination folder");
        size_t c = WideLength(b.composedPath);
        size_t n = WideLength(b.newName);
        FUZZ_CHECK(c > n && WideEqual(b.composedPath + c - n, b.newName) && b.composedPath[c - n - 1] == L'\\',
                   "the link path ends with the new name");
        if (gUseBaseFolder) {
            // The partial path is the item's folder below the base folder.
            size_t baseLength = gBaseFolder.length;
            if (WideEqualN(b.itemPath, gBaseFolder.data, baseLength)) {
                const wchar_t* partial = b.composedPath + d + 1;
                const wchar_t* fromItem = b.itemPath + baseLength;
                if (*fromItem == L'\\')
                    ++fromItem;
                size_t partialLength = c - n - 1 - (d + 1);
                FUZZ_CHECK(WideEqualN(partial, fromItem, partialLength), "the partial path is the item's");
            }
        }
    }
    FreeBatchBuffers(&b);
    FreeText(item);
    FreeText(base);
    FreeText(destination);
    return 0;
}
