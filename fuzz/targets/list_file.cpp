// List files: the UTF-16 text behind "@" split into item lines.
#include "fuzz_support.h"
#include "run/items.h"
#include "run/run_state.h"
#include "base/path_helpers.h"
#include <stdlib.h>
#include <vector>

struct Line {
    size_t start;
    size_t length;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetRunState();
    FuzzInput in = MakeInput(data, size);
    uint8_t mode = TakeByte(&in);
    gStartIndex = mode % 4;
    // A list file that cannot be opened gives no items.
    bool missing = (mode & 0x80) != 0;
    const uint8_t* bytes = data + in.position;
    size_t byteCount = size - in.position;
    FuzzSetFile(L"C:\\Fuzz\\Current\\list.txt", bytes, byteCount);

    // The lines as the format defines them: every character below U+0020,
    // U+0000 included, ends one; the text ends after the last whole
    // character; a byte-order mark at the start is skipped.
    size_t chars = byteCount / 2;
    std::vector<wchar_t> text(chars);
    for (size_t i = 0; i < chars; ++i)
        text[i] = (wchar_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    size_t begin = chars > 0 && text[0] == 0xFEFF ? 1 : 0;
    std::vector<Line> lines;
    size_t lineStart = begin;
    for (size_t i = begin; i <= chars; ++i) {
        if (i == chars || text[i] < 0x20) {
            if (i > lineStart)
                lines.push_back(Line{lineStart, i - lineStart});
            lineStart = i + 1;
        }
    }

    int count = LoadItems(missing ? L"@other.txt" : L"@list.txt", L"D:\\dst", false);
    if (missing) {
        FUZZ_CHECK(count == 0 && gItems.count == 0, "a list file that cannot be opened gives no items");
        return 0;
    }
    FUZZ_CHECK(count >= 0 && (size_t)count == gItems.count, "the count returned is the list's");
    FUZZ_CHECK(gItems.count == lines.size(), "every line between characters below U+0020 is one item, none lost");
    FUZZ_CHECK(gItems.count <= gItems.capacity, "the list holds its entries");
    // Each line comes in its full form, or empty when it has none; the
    // same line written with "/" gives the same item.
    wchar_t* full = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    std::vector<wchar_t> slashed;
    for (size_t k = 0; k < gItems.count; ++k) {
        const wchar_t* item = ItemPath(k);
        const Line& line = lines[k];
        slashed.assign(text.begin() + line.start, text.begin() + line.start + line.length);
        std::vector<wchar_t> lineText = slashed;
        lineText.push_back(0);
        for (wchar_t& ch : slashed)
            if (ch == L'\\')
                ch = L'/';
        slashed.push_back(0);
        ToFullPath(full, lineText.data());
        FUZZ_CHECK(WideEqual(item, full), "an item is its line in the full form");
        FUZZ_CHECK(item[0] == 0 || IsFullPath(item), "an item is a full path or empty");
        ToFullPath(full, slashed.data());
        FUZZ_CHECK(WideEqual(item, full), "a line written with / gives the same item");
        if (item[0] != 0) {
            ToFullPath(full, item);
            FUZZ_CHECK(WideEqual(item, full), "the full form is its own full form");
        }
    }
    free(full);
    if (count > 0) {
        FUZZ_CHECK(gObjectCount == count - gStartIndex, "the object count starts at the start index");
        // With several items the default name is the mask *.*.
        if (count > 1)
            FUZZ_CHECK(WideEqual(gDestination.data, L"D:\\dst\\*.*"), "several items get the mask *.*");
        // A single item's name, as its full form gives it, is the default
        // link name; a drive root or a line without a full form leaves
        // none, and the run ends.
        const wchar_t* end = ItemPath(0) + WideLength(ItemPath(0));
        const wchar_t* name = end;
        while (name > ItemPath(0) && name[-1] != L'\\')
            --name;
        if (count == 1) {
            FUZZ_CHECK(WideEqualN(gDestination.data, L"D:\\dst\\", 7) && WideEqual(gDestination.data + 7, name),
                       "one item's name is the default link name");
        }
        bool named = count > 1 || name < end;
        FUZZ_CHECK(SplitDestination() == named, "the default destination splits unless there is no name");
        if (named)
            FUZZ_CHECK(WideEqual(gDestination.data, L"D:\\dst"), "the folder is the destination's");
    }
    return 0;
}
