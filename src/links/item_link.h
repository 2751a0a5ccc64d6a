// Makes the link for one source item, with its kind, fallbacks, missing
// parent folders and duplicated folder levels.
#pragma once
#include "link_job.h"
#include "../base/wide_string.h"

// Whether each drive letter is a network drive, as the run found it:
// 0 not asked yet, 1 local, 2 network.
extern BYTE gDriveIsNetwork[26];

// linkPath and targetPath are full paths without the long-path prefix.
// levels: folder levels still to duplicate as real folders (negative: all).
ItemOutcome CreateLinkForItem(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath, int levels);
