// The rename mask and the link name: never more than the buffer, always
// terminated, the cursors left inside their texts; a composed name is
// empty, or one Windows keeps as it is.
#include "fuzz_support.h"
#include "base/rename_mask.h"
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in = MakeInput(data, size);
    int room = 1 + TakeByte(&in) % 64;
    if (TakeByte(&in) & 1)
        room = LinkNameChars;
    wchar_t* source = TakeText(&in, 2048);
    wchar_t* mask = TakeText(&in, 2048);
    wchar_t* extension = TakeText(&in, 2048);
    wchar_t* extMask = TakeText(&in, 2048);
    bool hasExtension = TakeByte(&in) & 1;

    // The mask alone, into a buffer of exactly room characters.
    wchar_t* out = (wchar_t*)malloc(room * sizeof(wchar_t));
    const wchar_t* s = source;
    const wchar_t* m = mask;
    wchar_t* cursor = out;
    ApplyRenameMask(&s, &m, &cursor, room);
    size_t written = (size_t)(cursor - out);
    FUZZ_CHECK(written <= (size_t)room - 1, "no name longer than its buffer");
    FUZZ_CHECK(*cursor == 0 && WideLength(out) == written, "the output cursor rests on the terminator");
    FUZZ_CHECK(s >= source && s <= source + WideLength(source), "the source cursor stays in the source");
    FUZZ_CHECK(m >= mask && m <= mask + WideLength(mask), "the mask cursor stays in the mask");
    // A mask without wildcards is copied as it is, as far as it fits.
    bool plain = true;
    for (const wchar_t* p = mask; *p != 0; ++p)
        plain = plain && *p != L'*' && *p != L'?';
    if (plain) {
        size_t n = WideLength(mask);
        size_t expected = n < (size_t)room - 1 ? n : (size_t)room - 1;
        FUZZ_CHECK(written == expected && WideEqualN(out, mask, expected), "a plain mask is the name");
    }
    free(out);

    // The whole link name.
    wchar_t* name = (wchar_t*)malloc(LinkNameChars * sizeof(wchar_t));
    bool named = BuildLinkName(source, hasExtension ? extension : nullptr, mask, extMask, name);
    FUZZ_CHECK(WideLength(name) < (size_t)LinkNameChars, "a link name fits its 260 characters");
    if (named) {
        FuzzShow("name", name);
        FUZZ_CHECK(WindowsNameRulesKeep(name, WideLength(name)), "a composed name is empty, or one Windows keeps as it is");
    }
    free(name);

    // An item path cut into folder, name and extension.
    size_t n = WideLength(source);
    wchar_t* path = WideCopy(source, n);
    wchar_t* itemName = nullptr;
    wchar_t* itemExtension = nullptr;
    if (SplitItemName(path, &itemName, &itemExtension)) {
        FUZZ_CHECK(itemName > path && itemName <= path + n && itemName[-1] == 0, "the name follows the cut");
        for (const wchar_t* p = itemName; *p != 0; ++p)
            FUZZ_CHECK(*p != L'\\', "the name holds no backslash");
        if (itemExtension != nullptr) {
            FUZZ_CHECK(itemExtension > itemName && itemExtension <= path + n, "the extension lies after the name");
            for (const wchar_t* p = itemExtension; *p != 0; ++p)
                FUZZ_CHECK(*p != L'\\' && *p != L'.', "the extension follows the name's last dot");
        }
    } else {
        for (size_t i = 1; i < n; ++i)
            FUZZ_CHECK(source[i] != L'\\', "a path with a backslash is split");
    }
    FreeText(path);
    FreeText(source);
    FreeText(mask);
    FreeText(extension);
    FreeText(extMask);
    return 0;
}
