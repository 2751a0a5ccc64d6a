#include "batch.h"
#include "run_state.h"
#include "../base/path_helpers.h"
#include "../base/rename_mask.h"
#include "../links/item_link.h"

ItemOutcome RunBatch()
{
    JobState job;
    job.handledCount = 0;
    job.doneThreshold = gDoneCount;
    job.lastError = 0;
    job.promptMode = gQuiet ? PromptAbortAll : PromptAsk;

    BatchBuffers b;
    b.itemPath = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    b.workingCopy = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    b.linkPath = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    b.newName = (wchar_t*)MemAlloc(LinkNameChars * sizeof(wchar_t));

    b.baseIdentity.known = false;
    if (gUseBaseFolder && gBaseFolder.length != 0) {
        // Read without the backslash that marks a folder boundary.
        TextCount length = gBaseFolder.length;
        if (length > 3 && TextOf(&gBaseFolder)[length - 1] == L'\\')
            --length;
        ReadFolderIdentity(TextOf(&gBaseFolder), length, b.linkPath, b.workingCopy, &b.baseIdentity);
    }

    ItemOutcome outcome = OutcomeDone;
    while (gStartIndex >= 0 && (SIZE_T)gStartIndex < gItems.count) {
        if (!ComposeLinkPath(ItemPath(gStartIndex), &b)) {
            gRunStatus = ExitPassedOver;
            ++gStartIndex;
            continue;
        }
        outcome = CreateLinkForItem(&job, b.linkPath, b.itemPath, gLevels);
        gDoneCount = job.handledCount;
        job.handledCount = 0;
        job.doneThreshold = 0;
        if (outcome != OutcomeDone && outcome != OutcomeSkip)
            break;
        ++gStartIndex;
    }

    MemFree(b.itemPath);
    MemFree(b.workingCopy);
    MemFree(b.linkPath);
    MemFree(b.newName);
    return outcome;
}
