// Path and token helpers: command tokens, decimal numbers, long and full
// paths, the relative-path placeholder, and the settings paths derived from
// the executable's path.
#include "fuzz_support.h"
#include "base/path_helpers.h"
#include "base/wide_string.h"
#include "config/settings.h"
#include <stdlib.h>
#include <vector>

// The tokens the grammar gives: runs of characters between spaces outside
// quotes, quotes dropped; a text starting with a space starts with an
// empty token.
static std::vector<std::vector<wchar_t>> ModelTokens(const wchar_t* text, size_t n)
{
    std::vector<std::vector<wchar_t>> tokens;
    size_t i = 0;
    while (i < n) {
        std::vector<wchar_t> token;
        bool quoted = false;
        for (; i < n; ++i) {
            wchar_t c = text[i];
            if (c == L'"')
                quoted = !quoted;
            else if (c == L' ' && !quoted)
                break;
            else
                token.push_back(c);
        }
        while (i < n && text[i] == L' ')
            ++i;
        tokens.push_back(token);
    }
    return tokens;
}

static void CheckTokens(const wchar_t* text, size_t n)
{
    std::vector<std::vector<wchar_t>> expected = ModelTokens(text, n);
    wchar_t* line = WideCopy(text, n);
    wchar_t* cursor = line;
    size_t calls = 0;
    while (*cursor != 0) {
        wchar_t* before = cursor;
        wchar_t* token = NextCommandToken(&cursor);
        FUZZ_CHECK(cursor > before, "the tokenizer advances while text is left");
        FUZZ_CHECK(cursor <= line + n, "the cursor stays inside the text");
        FUZZ_CHECK(token == before, "a token starts where the cursor stood");
        size_t length = WideLength(token);
        FUZZ_CHECK(token + length < cursor || (token + length == cursor && *cursor == 0),
                   "a token ends before the cursor");
        FUZZ_CHECK(calls < expected.size(), "no more tokens than the grammar gives");
        const std::vector<wchar_t>& want = expected[calls];
        FUZZ_CHECK(length == want.size() && WideEqualN(token, want.data(), length),
                   "each token is the grammar's: quotes dropped, spaces inside quotes kept");
        ++calls;
    }
    FUZZ_CHECK(calls == expected.size(), "no token of the text is lost");
    wchar_t* end = cursor;
    wchar_t* empty = NextCommandToken(&cursor);
    FUZZ_CHECK(empty[0] == 0 && cursor == end, "at the end an empty token and the cursor stays");
    FreeText(line);
}

static void CheckDecimal(const wchar_t* text)
{
    const wchar_t* p = text;
    bool negative = *p == L'-';
    if (negative)
        ++p;
    unsigned long long value = 0;
    while (*p >= L'0' && *p <= L'9')
        value = (value * 10 + (unsigned)(*p++ - L'0')) & 0xFFFFFFFFull;
    unsigned int expected = (unsigned int)value;
    if (negative)
        expected = 0u - expected;
    FUZZ_CHECK(ParseDecimal(text) == (int)expected, "decimal numbers wrap modulo 2^32");
}

static void CheckLongPath(const wchar_t* text)
{
    wchar_t* out = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    int n = ToLongPath(out, text);
    if (n == 0) {
        FUZZ_CHECK(out[0] == 0, "a refused long path leaves an empty buffer");
    } else {
        FUZZ_CHECK(n < FormatLimitChars, "a long path stays within the formatter's limit");
        FUZZ_CHECK((size_t)n == WideLength(out), "the returned length is the text's");
        FUZZ_CHECK(WideEqualN(out, L"\\\\?\\", 4), "a long path carries the prefix");
    }
    free(out);
}

static wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? (wchar_t)(c - 32) : c; }

static void CheckFullPath(const wchar_t* text)
{
    wchar_t* out = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    int n = ToFullPath(out, text);
    if (n != 0) {
        FUZZ_CHECK(n > 0 && n < PathBufferChars, "a full path fits its buffer");
        FUZZ_CHECK((size_t)n == WideLength(out), "the returned length is the text's");
        FUZZ_CHECK(IsFullPath(out), "a full path starts at a drive or share and has no . or .. component");
        if (text[0] != 0 && text[1] == L':')
            FUZZ_CHECK(Upper(out[0]) == Upper(text[0]) && out[1] == L':', "a drive path keeps its drive");
        if (text[0] == L'\\' && text[1] == L'\\') {
            // The same \\server\share comes back, "/" read as "\\".
            size_t i = 2;
            int separators = 0;
            bool same = true;
            while (text[i] != 0 && same) {
                bool separator = text[i] == L'\\' || text[i] == L'/';
                if (separator && ++separators == 2)
                    break;
                same = out[i] == (separator ? L'\\' : text[i]);
                ++i;
            }
            FUZZ_CHECK(same, "a network path keeps its server and share");
        }
    }
    free(out);
}

static void CheckPlaceholder(const wchar_t* text)
{
    size_t n = WideLength(text);
    // The last component is what follows the last backslash after the
    // first character; a text starting with a backslash has one anyway.
    size_t lastSlash = n;
    for (size_t k = n; k-- > 1;)
        if (text[k] == L'\\') {
            lastSlash = k;
            break;
        }
    if (lastSlash == n && n > 0 && text[0] == L'\\')
        lastSlash = 0;
    bool expected = false;
    if (lastSlash != n) {
        if (text[lastSlash + 1] == L'*')
            expected = true;
        if (lastSlash >= 2 && text[lastSlash - 1] == L'*' && text[lastSlash - 2] == L'\\')
            expected = true;
    }
    FUZZ_CHECK(HasRelativePlaceholder(text) == expected, "the placeholder is a leading * or a * folder");
}

static void CheckSettingsPaths(const wchar_t* text)
{
    wchar_t* ini = (wchar_t*)malloc(MAX_PATH * sizeof(wchar_t));
    wchar_t* language = (wchar_t*)malloc(MAX_PATH * sizeof(wchar_t));
    if (DeriveSettingsPathsFrom(text, ini, language)) {
        size_t a = WideLength(ini);
        size_t b = WideLength(language);
        FUZZ_CHECK(a < MAX_PATH && b < MAX_PATH, "settings paths fit their buffers");
        FUZZ_CHECK(a >= 4 && WideEqual(ini + a - 4, L".ini"), "the settings file ends with .ini");
        FUZZ_CHECK(b >= 9 && WideEqual(language + b - 9, L"Language\\"), "the language folder ends with Language\\");
        FUZZ_CHECK(WideEqualN(ini, text, a - 4), "the settings path is the module path up to its extension");
    } else {
        FUZZ_CHECK(ini[0] == 0 && language[0] == 0, "underived settings paths are empty");
    }
    free(ini);
    free(language);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in = MakeInput(data, size);
    size_t n = 0;
    wchar_t* text = TakeRest(&in, &n);
    // Up to the first U+0000: the text as a terminated string.
    size_t length = WideLength(text);
    CheckTokens(text, length);
    CheckDecimal(text);
    CheckLongPath(text);
    CheckFullPath(text);
    CheckPlaceholder(text);
    CheckSettingsPaths(text);
    FreeText(text);
    return 0;
}
