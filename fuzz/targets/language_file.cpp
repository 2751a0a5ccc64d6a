// Language files: the values read for the 22 texts, their unescaping, the
// check of the format texts 8 and 10, and those texts formatted as the
// dialog and the error box format them.
#include "fuzz_support.h"
#include "config/ui_strings.h"
#include "config/settings.h"
#include "base/path_helpers.h"
#include <stdlib.h>
#include <vector>

// The dialog's count label and the error box's halves hold 1032 characters.
static const size_t kLabelChars = 1032;

static std::vector<wchar_t> Unescaped(const wchar_t* value)
{
    std::vector<wchar_t> out;
    size_t n = WideLength(value);
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = value[i];
        if (c == L'\\') {
            if (i + 1 >= n)
                break;
            wchar_t next = value[++i];
            c = next == L'n' ? L'\n' : next == L't' ? L'\t' : next;
        }
        out.push_back(c);
    }
    out.push_back(0);
    return out;
}

static void FormatCountLabel(int count)
{
    wchar_t* label = (wchar_t*)malloc(kLabelChars * sizeof(wchar_t));
    gFuzzFormatArguments = "d";
    wsprintfW(label, GetUiString(UiObjectCount), count);
    gFuzzFormatArguments = nullptr;
    FUZZ_CHECK(WideLength(label) < (size_t)FormatLimitChars, "the label stays within the formatter's limit");
    free(label);
}

// Split right behind the first "%s", each half formatted with one path.
static void FormatErrorHalves(const wchar_t* linkPath, const wchar_t* targetPath)
{
    const wchar_t* text = GetUiString(UiLinkError);
    size_t n = WideLength(text);
    if (n > kLabelChars - 1)
        n = kLabelChars - 1;
    size_t split = n;
    for (size_t i = 0; i + 1 < n; ++i)
        if (text[i] == L'%' && text[i + 1] == L's') {
            split = i + 2;
            break;
        }
    wchar_t* first = WideCopy(text, split);
    wchar_t* second = WideCopy(text + split, n - split);
    wchar_t* out = (wchar_t*)malloc(kLabelChars * sizeof(wchar_t));
    gFuzzFormatArguments = "s";
    wsprintfW(out, first, linkPath);
    wsprintfW(out, second, targetPath);
    gFuzzFormatArguments = nullptr;
    free(out);
    FreeText(first);
    FreeText(second);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetRunState();
    FuzzInput in = MakeInput(data, size);
    gFuzzLocale = (TakeByte(&in) & 1) ? 1049 : 1033;
    int otherId = 1 + TakeByte(&in) % UiStringCount;
    int count = (int)TakeU32(&in);
    wchar_t* countText = TakeText(&in, 4000);
    wchar_t* errorText = TakeText(&in, 4000);
    wchar_t* otherText = TakeText(&in, 4000);
    wchar_t* linkPath = TakeText(&in, PathBufferChars - 1);
    wchar_t* targetPath = TakeText(&in, PathBufferChars - 1);

    // gLanguageDir as start-up derives it; the file exists in memory.
    DeriveSettingsPathsFrom(L"C:\\Tools\\Quorvane.exe", gIniPath, gLanguageDir);
    static const wchar_t kFile[] = L"C:\\Tools\\Language\\Fuzz.lng";
    FuzzSetProfileValue(kFile, L"8", countText);
    FuzzSetProfileValue(kFile, L"10", errorText);
    if (otherId != UiObjectCount && otherId != UiLinkError) {
        wchar_t key[4] = {0, 0, 0, 0};
        key[0] = (wchar_t)(L'0' + otherId / 10);
        key[otherId >= 10 ? 1 : 0] = (wchar_t)(L'0' + otherId % 10);
        FuzzSetProfileValue(kFile, key, otherText);
    }

    LoadUiStrings(L"Fuzz");

    // What the reader gives for each id: the value up to a line end, at
    // most 3071 characters; unescaped; format texts that do not fit their
    // arguments fall back to the built-in text.
    for (int id = 1; id <= UiStringCount; ++id) {
        const wchar_t* text = GetUiString(id);
        FUZZ_CHECK(text != nullptr && gUiStrings[id].data != nullptr, "every text is set");
        wchar_t key[4] = {0, 0, 0, 0};
        key[0] = (wchar_t)(L'0' + id / 10);
        key[id >= 10 ? 1 : 0] = (wchar_t)(L'0' + id % 10);
        wchar_t* value = (wchar_t*)malloc(3072 * sizeof(wchar_t));
        GetPrivateProfileStringW(kSettingsSection, key, L"", value, 3072, kFile);
        if (value[0] != 0) {
            std::vector<wchar_t> expected = Unescaped(value);
            if (UiTextFitsArguments(id, expected.data()))
                FUZZ_CHECK(WideEqual(text, expected.data()), "a fitting value is the text, unescaped");
        }
        free(value);
    }

    FormatCountLabel(count);
    FormatCountLabel((int)0x80000000u);
    FormatErrorHalves(linkPath, targetPath);

    FreeText(countText);
    FreeText(errorText);
    FreeText(otherText);
    FreeText(linkPath);
    FreeText(targetPath);
    return 0;
}
