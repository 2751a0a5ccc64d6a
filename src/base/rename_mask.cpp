#include "rename_mask.h"
#include "path_helpers.h"

enum MaskState { MaskCopying, MaskStar, MaskTail };

void ApplyRenameMask(const wchar_t** source, const wchar_t** mask, wchar_t** output, int room)
{
    const wchar_t* src = *source;
    const wchar_t* m = *mask;
    wchar_t* out = *output;
    wchar_t* end = out + (room - 1);
    MaskState state = MaskCopying;

    while (out < end) {
        if (state == MaskCopying) {
            wchar_t c = *m;
            if (c == 0)
                break;
            if (c == L'*') {
                state = MaskStar;
                ++m;
            } else if (c == L'?') {
                if (*src != 0)
                    *out++ = *src++;
                ++m;
            } else {
                *out++ = c;
                if (*src != 0)
                    ++src;
                ++m;
            }
        } else if (state == MaskStar) {
            if (*src != 0)
                *out++ = *src++;
            else
                state = MaskTail;
        } else {
            if (*m == 0)
                break;
            *out++ = *m++;
        }
    }
    *out = 0;
    *source = src;
    *mask = m;
    *output = out;
}

bool SplitItemName(wchar_t* path, wchar_t** name, wchar_t** extension)
{
    int n = 0;
    while (path[n] != 0)
        ++n;
    *extension = nullptr;
    for (int i = n - 1; i >= 1; --i) {
        if (path[i] == L'.' && *extension == nullptr) {
            path[i] = 0;
            *extension = path + i + 1;
        } else if (path[i] == L'\\') {
            path[i] = 0;
            *name = path + i + 1;
            return true;
        }
    }
    return false;
}

// The platform drops trailing dots and spaces from a name it is given
// without the long-path prefix; through the prefix such a name would be
// stored as it is, and the shell could neither open nor remove it. What is
// left is a name, never "." or "..": those consist of dots only.
static bool TrimLinkName(wchar_t* name, wchar_t* end)
{
    while (end > name && (end[-1] == L'.' || end[-1] == L' '))
        --end;
    *end = 0;
    return end > name;
}

bool BuildLinkName(const wchar_t* baseName, const wchar_t* extension,
                   const wchar_t* nameMask, const wchar_t* extMask, wchar_t* out)
{
    wchar_t* cursor = out;
    ApplyRenameMask(&baseName, &nameMask, &cursor, LinkNameChars);
    int used = (int)(cursor - out);
    // The dot, at least one more character and the terminator must fit.
    if (extension != nullptr && LinkNameChars - used >= 3) {
        *cursor++ = L'.';
        ApplyRenameMask(&extension, &extMask, &cursor, LinkNameChars - used - 1);
    }
    // A name Windows would read otherwise (a device, a stream behind a
    // colon, a wildcard) is never made through the prefix either.
    return TrimLinkName(out, cursor) && WindowsKeepsName(out, TextLength(out));
}
