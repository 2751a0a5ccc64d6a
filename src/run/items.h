// Source items (a single path or a UTF-16 list file) and the destination pattern.
#pragma once
#include <windows.h>

// Returns the number of items; 0 ends the run.
int LoadItems(const wchar_t* sourceToken, const wchar_t* destinationToken, bool nameInDestination);

// Splits gDestination into folder, name mask and extension mask; false when
// it has no name part.
bool SplitDestination();
