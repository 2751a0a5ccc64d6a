// The reparse data record: within its buffer, with length fields that
// match its size and names that read back whole.
#include "fuzz_support.h"
#include "links/reparse_writer.h"
#include <stdlib.h>

static unsigned U16(const BYTE* at) { return at[0] | (at[1] << 8); }
static unsigned U32(const BYTE* at) { return U16(at) | (U16(at + 2) << 16); }

static const DWORD kFlagSets[] = {
    LinkFlagJunction, LinkFlagSymlink, LinkFlagSymlink | LinkFlagFolder, LinkFlagSymlink | LinkFlagRelative,
    LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative,
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in = MakeInput(data, size);
    DWORD flags = kFlagSets[TakeByte(&in) % 5];
    // Long names reach the record's limit; a substitute name stretched to
    // any length up to 9000 reaches it without a large input.
    size_t stretch = TakeByte(&in);
    stretch |= (size_t)TakeByte(&in) << 8;
    stretch %= 9000;
    wchar_t* substitute = TakeText(&in, 9000);
    wchar_t* print = TakeText(&in, 9000);
    if (stretch > 0 && substitute[0] != 0) {
        size_t n = WideLength(substitute);
        wchar_t* longer = (wchar_t*)malloc((stretch + 1) * sizeof(wchar_t));
        for (size_t i = 0; i < stretch; ++i)
            longer[i] = substitute[i % n];
        longer[stretch] = 0;
        FreeText(substitute);
        substitute = longer;
    }
    size_t s = WideLength(substitute);
    size_t p = WideLength(print);

    BYTE* record = (BYTE*)malloc(ReparseRecordBytes);
    DWORD total = BuildReparseRecord(record, substitute, print, flags);
    bool junction = flags == LinkFlagJunction;
    size_t header = junction ? 16 : 20;
    size_t needed = header + 2 * (s + 1) + 2 * (p + 1);
    if (total == 0) {
        FUZZ_CHECK(needed > (size_t)ReparseRecordBytes, "only names the record cannot carry are refused");
    } else {
        FUZZ_CHECK(total <= (DWORD)ReparseRecordBytes, "the record fits its buffer");
        FUZZ_CHECK(total == needed, "the record is its header and both terminated names");
        FUZZ_CHECK(U32(record) == (junction ? 0xA0000003u : 0xA000000Cu), "the tag matches the kind");
        FUZZ_CHECK(U16(record + 4) == total - 8, "the data length is the size after the first 8 bytes");
        FUZZ_CHECK(U16(record + 6) == 0 && U16(record + 8) == 0, "the substitute name comes first");
        FUZZ_CHECK(U16(record + 10) == 2 * s, "the substitute length counts its bytes");
        FUZZ_CHECK(U16(record + 12) == 2 * (s + 1), "the print name follows the substitute's terminator");
        FUZZ_CHECK(U16(record + 14) == 2 * p, "the print length counts its bytes");
        if (!junction)
            FUZZ_CHECK(U32(record + 16) == ((flags & LinkFlagRelative) ? 1u : 0u), "the relative flag is kept");
        const BYTE* names = record + header;
        bool prefixed = s >= 3 && substitute[1] == L'\\' && substitute[2] == L'?';
        for (size_t i = 0; i < s; ++i) {
            unsigned expected = (prefixed && i == 1) ? L'?' : substitute[i];
            FUZZ_CHECK(U16(names + 2 * i) == expected, "the substitute name reads back");
        }
        FUZZ_CHECK(U16(names + 2 * s) == 0, "the substitute name is terminated");
        for (size_t i = 0; i < p; ++i)
            FUZZ_CHECK(U16(names + 2 * (s + 1) + 2 * i) == print[i], "the print name reads back");
        FUZZ_CHECK(U16(names + 2 * (s + 1) + 2 * p) == 0, "the print name is terminated");
    }
    free(record);
    FreeText(substitute);
    FreeText(print);
    return 0;
}
