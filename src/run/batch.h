// The batch loop: one link per item, named through the rename masks.
#pragma once
#include "../links/link_job.h"

// Returns the outcome of the last item that reached CreateLinkForItem, or
// OutcomeDone when none did.
ItemOutcome RunBatch();
