#include "batch.h"
#include "run_state.h"
#include "../base/path_helpers.h"
#include "../base/rename_mask.h"

bool ComposeLinkPath(const wchar_t* item, BatchBuffers* b)
{
    if (ToFullPath(b->itemPath, item) == 0)
        return false;
    CopyChars(b->workingCopy, b->itemPath, TextLength(b->itemPath) + 1);

    const wchar_t* partialStart = nullptr;
    if (gUseBaseFolder) {
        const wchar_t* base = TextOf(&gBaseFolder);
        TextCount i = 0;
        while (base[i] != 0 && base[i] == b->workingCopy[i])
            ++i;
        if (base[i] == 0) {
            partialStart = b->workingCopy + i;
            if (*partialStart == L'\\')
                ++partialStart;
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

    BuildLinkName(name, extension, TextOf(&gNameMask), TextOf(&gExtMask), b->newName);

    // The formatter cuts at 1024 characters: a cut path would name another
    // file, so such an item is passed over.
    TextCount composedLength = gDestination.length + TextLength(partial) + TextLength(b->newName) + 2;
    if (composedLength >= (TextCount)FormatLimitChars)
        return false;
    wsprintfW(b->composedPath, L"%s\\%s\\%s", TextOf(&gDestination), partial, b->newName);
    return ToFullPath(b->linkPath, b->composedPath) != 0;
}
