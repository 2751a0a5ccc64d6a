// The batch loop: one link per item, named through the rename masks.
#pragma once
#include "../links/link_job.h"

// Scratch buffers of one batch (path buffers of 1028 characters, the new
// name of 260), allocated once per batch.
struct BatchBuffers {
    wchar_t* itemPath;     // the item's full path: the link's target
    wchar_t* workingCopy;  // the item path cut into folder, name and extension
    wchar_t* composedPath; // destination folder, partial path and new name
    wchar_t* linkPath;     // the composed path resolved: where the link is made
    wchar_t* newName;
};

// Forms the item's full path and its link path; false when the item is to
// be passed over (no full path, no backslash, inside the base folder text,
// or a link path the formatter would cut or that cannot be resolved).
bool ComposeLinkPath(const wchar_t* item, BatchBuffers* b);

// Returns the outcome of the last item that reached CreateLinkForItem, or
// OutcomeDone when none did.
ItemOutcome RunBatch();
