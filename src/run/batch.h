// The batch loop: one link per item, named through the rename masks.
#pragma once
#include "../links/link_job.h"
#include "../base/path_compare.h"

// Scratch buffers of one batch (path buffers of 1028 characters, the new
// name of 260), allocated once per batch.
struct BatchBuffers {
    wchar_t* itemPath;     // the item's full path: the link's target
    wchar_t* workingCopy;  // the item path cut into folder, name and extension
    wchar_t* linkPath;     // destination folder, partial path and new name: where the link is made
    wchar_t* newName;
    // The base folder's identity, read once per batch: an item below it by
    // another name (an 8.3 name, another drive letter, a linked folder on
    // the way) keeps its partial path.
    KnownIdentity baseIdentity;
};

// Takes the item's full form as the target and composes its link path;
// false when the item is to be passed over (no full form, no name, inside
// the base folder text, a name the masks leave empty or of dots and spaces
// only, a name or partial-path folder Windows would not keep as it is, or a
// link path the formatter would cut).
bool ComposeLinkPath(const wchar_t* item, BatchBuffers* b);

// Returns the outcome of the last item that reached CreateLinkForItem, or
// OutcomeDone when none did.
ItemOutcome RunBatch();
