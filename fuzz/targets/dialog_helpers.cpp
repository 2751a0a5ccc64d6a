// The dialog's F5/F6 selection cycle and its placement over the owner.
#include "fuzz_support.h"
#include "ui/path_edit.h"
#include "base/path_helpers.h"
#include <initializer_list>

static int Coordinate(FuzzInput* in)
{
    // Window coordinates on Windows stay within the virtual screen's reach;
    // the full 32-bit range is not a rectangle the system hands out.
    return (int)(TakeU32(in) % 0x400000u) - 0x200000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in = MakeInput(data, size);
    TextSelection current;
    current.start = (int)(TakeU32(&in) % 2048);
    current.end = (int)(TakeU32(&in) % 2048);
    RECT owner = {Coordinate(&in), Coordinate(&in), Coordinate(&in), Coordinate(&in)};
    RECT work = {Coordinate(&in), Coordinate(&in), Coordinate(&in), Coordinate(&in)};
    int width = (int)(TakeU32(&in) % 0x100000u);
    int height = (int)(TakeU32(&in) % 0x100000u);
    wchar_t* text = TakeText(&in, PathBufferChars - 1);
    int length = (int)WideLength(text);

    // The name starts after the last backslash (position 0 never counts),
    // its extension at the last dot after that.
    int nameStart = 0;
    for (int i = length - 1; i >= 1 && nameStart == 0; --i)
        if (text[i] == L'\\')
            nameStart = i + 1;
    int extStart = length;
    for (int i = length - 1; i >= 1 && i >= nameStart && extStart == length; --i)
        if (text[i] == L'.')
            extStart = i;
    TextSelection wholeText = NextPathSelection(text, length, TextSelection{nameStart, length});
    FUZZ_CHECK(wholeText.start == 0 && wholeText.end == length, "from the whole name F5 selects the whole text");
    // Without a backslash the whole name is the whole text, and F5 stays.
    if (nameStart != 0) {
        TextSelection stem = NextPathSelection(text, length, TextSelection{0, length});
        FUZZ_CHECK(stem.start == nameStart && stem.end == extStart,
                   "from the whole text F5 selects the name up to its last dot");
    }

    TextSelection next = NextPathSelection(text, length, current);
    FUZZ_CHECK(0 <= next.start && next.start <= next.end && next.end <= length, "a selection lies inside the text");
    // Once on the cycle, F5/F6 runs through at most three selections and
    // comes back: whole name, whole text, name without extension.
    TextSelection a = NextPathSelection(text, length, next);
    TextSelection b = NextPathSelection(text, length, a);
    TextSelection c = NextPathSelection(text, length, b);
    TextSelection d = NextPathSelection(text, length, c);
    TextSelection e = NextPathSelection(text, length, d);
    bool periodTwo = c.start == a.start && c.end == a.end && d.start == b.start && d.end == b.end;
    bool periodThree = d.start == a.start && d.end == a.end && e.start == b.start && e.end == b.end;
    FUZZ_CHECK(periodTwo || periodThree, "F5/F6 cycle through at most three selections");
    for (const TextSelection& s : {a, b, c, d, e})
        FUZZ_CHECK(0 <= s.start && s.start <= s.end && s.end <= length, "a selection lies inside the text");

    if (work.right - work.left >= width && work.bottom - work.top >= height) {
        POINT p = PlaceOverOwner(owner, work, width, height);
        FUZZ_CHECK(p.x >= work.left && p.x + width <= work.right, "the dialog lies inside the work area across");
        FUZZ_CHECK(p.y >= work.top && p.y + height <= work.bottom, "the dialog lies inside the work area down");
    } else {
        POINT p = PlaceOverOwner(owner, work, width, height);
        // Too large for the work area: its top-left corner stays visible.
        FUZZ_CHECK(p.x >= work.left && p.y >= work.top, "the top-left corner stays inside the work area");
    }
    FreeText(text);
    return 0;
}
