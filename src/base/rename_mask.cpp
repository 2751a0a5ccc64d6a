#include "rename_mask.h"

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

void BuildLinkName(const wchar_t* baseName, const wchar_t* extension,
                   const wchar_t* nameMask, const wchar_t* extMask, wchar_t* out)
{
    wchar_t* cursor = out;
    ApplyRenameMask(&baseName, &nameMask, &cursor, LinkNameChars);
    if (extension == nullptr)
        return;
    int used = (int)(cursor - out);
    // The dot, at least one more character and the terminator must fit.
    if (LinkNameChars - used < 3)
        return;
    *cursor++ = L'.';
    ApplyRenameMask(&extension, &extMask, &cursor, LinkNameChars - used - 1);
}
