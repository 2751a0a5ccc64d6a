// The settings file: the language, the dialog font and the three switches.
#include "fuzz_support.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "base/path_helpers.h"

static const wchar_t kIni[] = L"C:\\Tools\\Quorvane.ini";

// The switch rule: missing or empty keeps the default, a leading "0" is
// off, anything else on.
static bool SwitchValue(const wchar_t* value, bool present, bool byDefault)
{
    if (!present || value[0] == 0)
        return byDefault;
    return value[0] != L'0';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetRunState();
    FuzzInput in = MakeInput(data, size);
    uint8_t present = TakeByte(&in);
    // The screen's resolution is 96 at 100% scaling and grows with it up to
    // 480 at 500%; 0 stands for a failed call.
    uint32_t dpi = TakeU32(&in) % 386;
    gFuzzScreenDpi = dpi == 385 ? 0 : 96 + (int)dpi;
    wchar_t* language = TakeText(&in, 300);
    wchar_t* fontSize = TakeText(&in, 300);
    wchar_t* fontName = TakeText(&in, 300);
    wchar_t* confirm = TakeText(&in, 300);
    wchar_t* copyAttributes = TakeText(&in, 300);
    wchar_t* followLinks = TakeText(&in, 300);

    DeriveSettingsPathsFrom(L"C:\\Tools\\Quorvane.exe", gIniPath, gLanguageDir);
    const wchar_t* keys[6] = {L"Language", L"FontSize", L"FontName", L"ConfirmSymlinkElevation",
                              L"CopyAttributesToLinks", L"FollowLinkDirLevels"};
    const wchar_t* values[6] = {language, fontSize, fontName, confirm, copyAttributes, followLinks};
    for (int i = 0; i < 6; ++i)
        if (present & (1 << i))
            FuzzSetProfileValue(kIni, keys[i], values[i]);

    LoadSettings();

    // What the reader hands over: the value up to a line end.
    wchar_t read[6][MAX_PATH];
    for (int i = 0; i < 6; ++i)
        GetPrivateProfileStringW(kSettingsSection, keys[i], L"", read[i], i == 2 ? LF_FACESIZE : MAX_PATH, kIni);

    // A point size the dialog template cannot hold, or the one value that
    // means "the message-box font" there, is no size.
    FUZZ_CHECK(gFontSize >= 0 && gFontSize <= 65535 && gFontSize != 0x7FFF,
               "the font size is unset or one the dialog template can hold");
    if (gFontSize != 0)
        FUZZ_CHECK(read[1][0] != 0 && gFontSize == ParseDecimal(read[1]), "a font size is the value read");
    bool fontExpected = read[2][0] != 0 && gFontSize != 0;
    FUZZ_CHECK((gDialogFont != nullptr) == fontExpected && gFuzzFontsCreated == (fontExpected ? 1 : 0),
               "a font is made exactly when a name and a size are set");
    if (fontExpected) {
        const LOGFONTW& f = gFuzzLastFont;
        FUZZ_CHECK(f.lfHeight < 0, "the font height is a character height");
        FUZZ_CHECK(f.lfCharSet == DEFAULT_CHARSET, "the font takes the default character set");
        size_t n = 0;
        while (n < LF_FACESIZE && f.lfFaceName[n] != 0)
            ++n;
        FUZZ_CHECK(n < LF_FACESIZE, "the face name is terminated inside its field");
        FUZZ_CHECK(WideEqual(f.lfFaceName, read[2]), "the face name is the value read, at most 31 characters");
        FUZZ_CHECK(f.lfWidth == 0 && f.lfWeight == 0 && f.lfItalic == 0 && f.lfQuality == 0,
                   "no other field of the font is set");
    }
    FUZZ_CHECK(gConfirmSymlinkElevation == SwitchValue(read[3], true, true), "the elevation switch follows its rule");
    FUZZ_CHECK(gCopyAttributesToLinks == SwitchValue(read[4], true, false), "the attributes switch follows its rule");
    FUZZ_CHECK(gFollowLinkDirLevels == SwitchValue(read[5], true, false), "the link-folder switch follows its rule");
    for (int id = 1; id <= UiStringCount; ++id)
        FUZZ_CHECK(gUiStrings[id].data != nullptr, "every text is set, language file or not");

    FreeText(language);
    FreeText(fontSize);
    FreeText(fontName);
    FreeText(confirm);
    FreeText(copyAttributes);
    FreeText(followLinks);
    return 0;
}
