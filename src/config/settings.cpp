#include "settings.h"
#include "ui_strings.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../base/wide_string.h"

wchar_t gIniPath[MAX_PATH];
wchar_t gLanguageDir[MAX_PATH];
int gFontSize;
HFONT gDialogFont;
bool gConfirmSymlinkElevation;
bool gCopyAttributesToLinks;
bool gFollowLinkDirLevels;
// The description gDialogFont was made from, and the screen's resolution.
static LOGFONTW gDialogFontDescription;
static int gDialogFontDpi;

static const wchar_t kIniExtension[] = L".ini";
static const wchar_t kLanguageFolder[] = L"Language\\";
static const TextCount kIniExtensionChars = 4;
static const TextCount kLanguageFolderChars = 9;

bool DeriveSettingsPathsFrom(const wchar_t* modulePath, wchar_t* iniPath, wchar_t* languageDir)
{
    iniPath[0] = 0;
    languageDir[0] = 0;
    TextCount length = TextLength(modulePath);
    if (length < 5)
        return false;

    // Only the last extension of the file name counts; a dot in a folder
    // name above it does not.
    TextCount extension = length;
    for (TextCount i = length; i > 0; --i) {
        wchar_t c = modulePath[i - 1];
        if (c == L'\\')
            break;
        if (c == L'.') {
            extension = i - 1;
            break;
        }
    }
    TextCount folderEnd = extension;
    while (folderEnd > 0 && modulePath[folderEnd - 1] != L'\\')
        --folderEnd;

    // A path that does not fit is no path at all: a cut one would name
    // another file.
    if (extension + kIniExtensionChars >= MAX_PATH || folderEnd + kLanguageFolderChars >= MAX_PATH)
        return false;

    CopyChars(iniPath, modulePath, extension);
    CopyChars(iniPath + extension, kIniExtension, kIniExtensionChars);
    iniPath[extension + kIniExtensionChars] = 0;
    CopyChars(languageDir, modulePath, folderEnd);
    CopyChars(languageDir + folderEnd, kLanguageFolder, kLanguageFolderChars);
    languageDir[folderEnd + kLanguageFolderChars] = 0;
    return true;
}

void DeriveSettingsPaths(HINSTANCE instance)
{
    // Room for far more than the derived paths can hold, so that a long
    // path is judged whole instead of being cut by the read.
    wchar_t modulePath[PathBufferChars];
    DWORD n = GetModuleFileNameW(instance, modulePath, PathBufferChars);
    if (n == 0 || n >= (DWORD)PathBufferChars) {
        gIniPath[0] = 0;
        gLanguageDir[0] = 0;
        return;
    }
    modulePath[n] = 0;
    DeriveSettingsPathsFrom(modulePath, gIniPath, gLanguageDir);
}

// Reads one key of the settings file into value (size characters); returns
// the characters read, 0 for a key that is missing or empty.
static DWORD ReadSetting(const wchar_t* key, wchar_t* value, DWORD size)
{
    value[0] = 0;
    if (gIniPath[0] == 0)
        return 0;
    return GetPrivateProfileStringW(kSettingsSection, key, L"", value, size, gIniPath);
}

// A missing or empty key keeps the default in *setting; a value starting
// with "0" turns it off, any other value on.
static void ReadSwitch(const wchar_t* key, bool* setting)
{
    wchar_t value[MAX_PATH];
    if (ReadSetting(key, value, MAX_PATH) > 0)
        *setting = value[0] != L'0';
}

// Point sizes that give a usable dialog: at 16 points it is about 1090 by
// 390 pixels on a 96-dpi screen and fits a 1280 by 1024 or 1366 by 768
// screen (on a smaller one the dialog comes down to a size that fits);
// below 6 points the texts cannot be read. Any other size,
// negative ones included, counts as not set: 0x7FFF in the template's point
// size would even change how the template is read, and sizes in the
// thousands keep the dialog manager busy for minutes.
static int AcceptedFontSize(int points)
{
    return points >= MinFontSize && points <= MaxFontSize ? points : 0;
}

void LoadSettings()
{
    wchar_t value[MAX_PATH];
    ReadSetting(L"Language", value, MAX_PATH);
    LoadUiStrings(value);

    if (ReadSetting(L"FontSize", value, MAX_PATH) > 0)
        gFontSize = AcceptedFontSize(ParseDecimal(value));

    LOGFONTW& font = gDialogFontDescription;
    ZeroMemory(&font, sizeof(font));
    if (ReadSetting(L"FontName", font.lfFaceName, LF_FACESIZE) > 0) {
        HDC screen = GetDC(nullptr);
        int dotsPerInch = gSys.GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        if (dotsPerInch == 0)
            dotsPerInch = 96;
        gDialogFontDpi = dotsPerInch;
        if (gFontSize != 0) {
            // Negative: a character height, not a cell height.
            font.lfHeight = -MulDiv(gFontSize, dotsPerInch, 72);
            font.lfCharSet = DEFAULT_CHARSET;
            gDialogFont = CreateFontIndirectW(&font);
        }
    }

    gConfirmSymlinkElevation = true;
    ReadSwitch(L"ConfirmSymlinkElevation", &gConfirmSymlinkElevation);
    gCopyAttributesToLinks = false;
    ReadSwitch(L"CopyAttributesToLinks", &gCopyAttributesToLinks);
    gFollowLinkDirLevels = false;
    ReadSwitch(L"FollowLinkDirLevels", &gFollowLinkDirLevels);
}

void ResizeDialogFont(int points)
{
    if (gDialogFont == nullptr)
        return;
    DeleteObject(gDialogFont);
    gDialogFont = nullptr;
    if (points == 0)
        return;
    gDialogFontDescription.lfHeight = -MulDiv(points, gDialogFontDpi, 72);
    gDialogFont = CreateFontIndirectW(&gDialogFontDescription);
}
