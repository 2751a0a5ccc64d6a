#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "config/settings.h"
#include "config/ui_strings.h"
#include "base/system_calls.h"
#include "run/entry.h"
#include "test_support.h"

namespace {

std::vector<std::wstring> gShownBoxes;
int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    gShownBoxes.push_back(text);
    return IDOK;
}

int gFakeDotsPerInch;
int WINAPI FakeDeviceCaps(HDC dc, int index)
{
    return index == LOGPIXELSY ? gFakeDotsPerInch : GetDeviceCaps(dc, index);
}

LCID WINAPI EnglishLocale() { return 1033; }

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Settings files in a fresh folder, each under its own name so that the
// platform's cache of initialisation files never serves an older one.
class SettingsFile : public ::testing::Test {
protected:
    std::wstring dir;
    int files = 0;

    void SetUp() override
    {
        ResetRunState();
        gShownBoxes.clear();
        gSys.MessageBoxW = RecordBox;
        gSys.GetUserDefaultLCID = EnglishLocale;
        dir = MakeTempDir(L"settings-" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }

    void TearDown() override
    {
        if (gDialogFont != nullptr)
            DeleteObject(gDialogFont);
        ResetRunState();
    }

    void Load(const std::string& lines)
    {
        std::wstring path = dir + L"\\s" + std::to_wstring(++files) + L".ini";
        WriteAnsiFile(path, "[Quorvane]\r\n" + lines);
        if (gDialogFont != nullptr)
            DeleteObject(gDialogFont);
        ResetRunState();
        lstrcpyW(gIniPath, path.c_str());
        lstrcpyW(gLanguageDir, (dir + L"\\Language\\").c_str());
        LoadSettings();
    }

    LOGFONTW DialogFont()
    {
        LOGFONTW font = {};
        EXPECT_NE(gDialogFont, nullptr);
        if (gDialogFont != nullptr)
            GetObjectW(gDialogFont, sizeof(font), &font);
        return font;
    }
};

TEST_F(SettingsFile, SwitchesFollowTheFirstCharacterAndKeepDefaultsWhenEmptyOrMissing)
{
    struct Case { const char* value; int expected; }; // -1: the default
    const Case cases[] = {
        {"0", 0}, {"00", 0}, {"0ff", 0}, {"1", 1}, {"yes", 1}, {"no", 1},
        {"true", 1}, {"false", 1}, {"", -1}, {nullptr, -1},
    };
    for (const Case& c : cases) {
        std::string lines = "Language=\r\n";
        if (c.value != nullptr) {
            for (const char* key : {"ConfirmSymlinkElevation", "CopyAttributesToLinks", "FollowLinkDirLevels"})
                lines += std::string(key) + "=" + c.value + "\r\n";
        }
        Load(lines);
        SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
        EXPECT_EQ(gConfirmSymlinkElevation, c.expected == -1 ? true : c.expected == 1);
        EXPECT_EQ(gCopyAttributesToLinks, c.expected == -1 ? false : c.expected == 1);
        EXPECT_EQ(gFollowLinkDirLevels, c.expected == -1 ? false : c.expected == 1);
    }
}

TEST_F(SettingsFile, NoFileOrNoPathGivesDefaultsAndBuiltInTexts)
{
    for (bool withPath : {true, false}) {
        ResetRunState();
        gConfirmSymlinkElevation = false;
        gCopyAttributesToLinks = gFollowLinkDirLevels = true;
        if (withPath)
            lstrcpyW(gIniPath, (dir + L"\\missing.ini").c_str());
        LoadSettings();
        EXPECT_TRUE(gConfirmSymlinkElevation);
        EXPECT_FALSE(gCopyAttributesToLinks);
        EXPECT_FALSE(gFollowLinkDirLevels);
        EXPECT_EQ(gFontSize, 0);
        EXPECT_EQ(gDialogFont, nullptr);
        EXPECT_STREQ(GetUiString(UiOk), L"&OK");
    }
    EXPECT_TRUE(gShownBoxes.empty());
}

// Only sizes that give a usable dialog are taken; every other size counts
// as not set (0x7FFF would even change how the template is read).
TEST_F(SettingsFile, FontSizeReadsLeadingDigitsAndOnlyAcceptsUsableSizes)
{
    struct Case { const char* value; int expected; };
    const Case cases[] = {
        {"12", 12}, {"12pt", 12}, {"+12", 0}, {"abc", 0}, {" 12", 12}, {"0", 0},
        {"-12", 0}, {"1", 0}, {"5", 0}, {"6", 6}, {"16", 16}, {"17", 0}, {"72", 0},
        {"32767", 0}, {"65535", 0}, {"65536", 0}, {"4294967308", 12},
    };
    for (const Case& c : cases) {
        Load(std::string("FontSize=") + c.value + "\r\n");
        EXPECT_EQ(gFontSize, c.expected) << c.value;
        EXPECT_EQ(gDialogFont, nullptr) << "no FontName, no font";
    }
}

TEST_F(SettingsFile, FontHeightFollowsScreenResolution)
{
    struct Case { const char* size; int dotsPerInch; LONG height; };
    const Case cases[] = {
        {"9", 96, -12}, {"9", 120, -15}, {"9", 0, -12}, {"10", 120, -17}, {"8", 144, -16},
    };
    gSys.GetDeviceCaps = FakeDeviceCaps;
    for (const Case& c : cases) {
        gFakeDotsPerInch = c.dotsPerInch;
        Load(std::string("FontSize=") + c.size + "\r\nFontName=Tahoma\r\n");
        LOGFONTW font = DialogFont();
        EXPECT_EQ(font.lfHeight, c.height) << c.size << " at " << c.dotsPerInch;
        EXPECT_STREQ(font.lfFaceName, L"Tahoma");
        EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(font.lfWidth, 0);
        EXPECT_EQ(font.lfWeight, 0);
    }
}

TEST_F(SettingsFile, FontNeedsBothNameAndAnAcceptedSize)
{
    for (const char* lines : {"FontName=Tahoma\r\n", "FontName=Tahoma\r\nFontSize=abc\r\n",
                              "FontName=Tahoma\r\nFontSize=-9\r\n", "FontName=Tahoma\r\nFontSize=32767\r\n",
                              "FontName=\r\nFontSize=9\r\n"}) {
        Load(lines);
        EXPECT_EQ(gDialogFont, nullptr) << lines;
    }
}

TEST_F(SettingsFile, LongFaceNameIsCutTo31Characters)
{
    std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"; // 40
    Load("FontSize=9\r\nFontName=" + name + "\r\n");
    EXPECT_EQ(std::wstring(DialogFont().lfFaceName), Widen(name.substr(0, 31)));
}

TEST(SettingsPaths, DerivedFromTheModulePath)
{
    const std::wstring longFolder = L"C:\\" + std::wstring(240, L'f');
    struct Case { std::wstring module, ini, language; };
    const Case cases[] = {
        {L"C:\\Tools\\Quorvane.exe", L"C:\\Tools\\Quorvane.ini", L"C:\\Tools\\Language\\"},
        {L"C:\\Tools\\a.b.exe", L"C:\\Tools\\a.b.ini", L"C:\\Tools\\Language\\"},
        {L"C:\\x.y\\tool", L"C:\\x.y\\tool.ini", L"C:\\x.y\\Language\\"},
        {L"a.b.exe", L"a.b.ini", L"Language\\"},
        {L"C:\\ab", L"C:\\ab.ini", L"C:\\Language\\"},
        {L"C:\\a", L"", L""},
        {L"", L"", L""},
        // 256 characters: longer than the platform's usual read limit, and
        // still derived whole.
        {longFolder + L"\\Quorvane.exe", longFolder + L"\\Quorvane.ini", longFolder + L"\\Language\\"},
        // The settings path would need 259 characters and a terminator: fits.
        {L"C:\\" + std::wstring(252, L'a') + L".exe", L"C:\\" + std::wstring(252, L'a') + L".ini", L"C:\\Language\\"},
        // One more character: nothing is derived rather than a cut path.
        {L"C:\\" + std::wstring(253, L'a') + L".exe", L"", L""},
        // The settings path fits but the language folder would not.
        {L"C:\\" + std::wstring(249, L'f') + L"\\t.exe", L"", L""},
        {L"C:\\" + std::wstring(1100, L'f') + L"\\Quorvane.exe", L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t ini[MAX_PATH], language[MAX_PATH];
        lstrcpyW(ini, L"old");
        lstrcpyW(language, L"old");
        bool derived = DeriveSettingsPathsFrom(c.module.c_str(), ini, language);
        EXPECT_EQ(derived, !c.ini.empty()) << c.module;
        EXPECT_EQ(std::wstring(ini), c.ini) << c.module;
        EXPECT_EQ(std::wstring(language), c.language) << c.module;
    }
}

TEST(SettingsPaths, StartUpDerivesThemFromTheRealModule)
{
    ResetRunState();
    InitRuntime(GetModuleHandleW(nullptr));
    // The settings file is named after the running program, which is
    // unit_tests32.exe in the 32-bit build.
    EXPECT_EQ(std::wstring(gIniPath), BuildDir() + L"\\unit_tests" + BuildSuffix() + L".ini");
    EXPECT_EQ(std::wstring(gLanguageDir), BuildDir() + L"\\Language\\");

    // A module the platform does not know: no path, so no settings.
    DeriveSettingsPaths((HINSTANCE)0x12340000);
    EXPECT_STREQ(gIniPath, L"");
    EXPECT_STREQ(gLanguageDir, L"");
    ResetRunState();
}

} // namespace
