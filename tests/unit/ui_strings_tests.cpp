#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "config/settings.h"
#include "config/ui_strings.h"
#include "links/error_prompt.h"
#include "base/path_helpers.h"
#include "base/system_calls.h"
#include "test_support.h"

namespace {

struct ShownBox {
    HWND owner;
    std::wstring text, caption;
    UINT type;
};
std::vector<ShownBox> gBoxes;
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    gBoxes.push_back({owner, text, caption, type});
    return IDOK;
}

LCID gFakeLocale;
LCID WINAPI FakeLocale() { return gFakeLocale; }

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring WarningText(const std::wstring& path)
{
    return L"Error loading language file. Please check if file exists.\n\n" + path +
           L"\n\nFile must have block [Quorvane] with translated strings.";
}

// Language files in a fresh folder under their own names (the platform
// caches initialisation files by name).
class LanguageFile : public ::testing::Test {
protected:
    std::wstring dir;
    int files = 0;

    void SetUp() override
    {
        ResetRunState();
        gBoxes.clear();
        gFakeLocale = 1033;
        gSys.MessageBoxW = RecordBox;
        gSys.GetUserDefaultLCID = FakeLocale;
        dir = MakeTempDir(L"lang-" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        CreateDirectoryW((dir + L"\\Language").c_str(), nullptr);
        lstrcpyW(gLanguageDir, (dir + L"\\Language\\").c_str());
    }

    void TearDown() override { ResetRunState(); }

    // Writes a UTF-16 language file with the given lines below [Quorvane]
    // and returns its name.
    std::wstring Write(const std::wstring& lines)
    {
        std::wstring name = L"L" + std::to_wstring(++files);
        WriteUtf16File(dir + L"\\Language\\" + name + L".lng", L"[Quorvane]\r\n" + lines);
        return name;
    }
};

TEST_F(LanguageFile, NothingBeforeLoadingAndNothingOutsideTheIds)
{
    for (int id = 0; id <= UiStringCount + 1; ++id)
        EXPECT_STREQ(GetUiString(id), L"") << id;
    LoadUiStrings(L"");
    for (int id : {0, UiStringCount + 1, -1, 1000})
        EXPECT_STREQ(GetUiString(id), L"") << id;
    for (int id = 1; id <= UiStringCount; ++id)
        EXPECT_STRNE(GetUiString(id), L"") << id;
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(LanguageFile, BuiltInColumnFollowsTheLocale)
{
    struct Case { LCID locale; const wchar_t* ok; const wchar_t* hardlinks; const wchar_t* ignoreAll; };
    const Case cases[] = {
        // "ОК" in Cyrillic letters; "ё" in "Жёсткие".
        {1049, L"&\x041E\x041A", L"\x0416\x0451\x0441\x0442\x043A\x0438\x0435 \x0441\x0441\x044B\x043B\x043A\x0438",
         L"\x041F\x0440\x043E\x043F\x0443\x0441\x0442\x0438\x0442\x044C \x0432&\x0441\x0435"},
        {1033, L"&OK", L"Hardlinks", L"Ignore &all"},
        {2073, L"&OK", L"Hardlinks", L"Ignore &all"},
    };
    for (const Case& c : cases) {
        gFakeLocale = c.locale;
        LoadUiStrings(L"");
        EXPECT_STREQ(GetUiString(UiOk), c.ok) << c.locale;
        EXPECT_STREQ(GetUiString(UiHardlinks), c.hardlinks) << c.locale;
        EXPECT_STREQ(GetUiString(UiIgnoreAll), c.ignoreAll) << c.locale;
    }
    gFakeLocale = 1033;
    LoadUiStrings(L"");
    EXPECT_STREQ(GetUiString(UiLinkError), L"Error creating link:\n%s\n\nLink target:\n%s\n\nError description:\n");
}

TEST_F(LanguageFile, BuiltInTextsFitTheirArguments)
{
    for (LCID locale : {1033, 1049}) {
        gFakeLocale = locale;
        LoadUiStrings(L"");
        for (int id = 1; id <= UiStringCount; ++id)
            EXPECT_TRUE(UiTextFitsArguments(id, GetUiString(id))) << locale << " " << id;
    }
}

// The translators' template that the package carries (made by the build
// from the built-in table) is a complete English language file: read with
// the Russian locale, every one of the texts must still come out as the
// built-in English one, so no key is missing, empty or wrongly escaped, and
// its encoding is one the program reads.
TEST_F(LanguageFile, TemplateReadsBackAsTheBuiltInEnglishTexts)
{
    std::wstring folder = BuildDir() + L"\\Language\\";
    ASSERT_TRUE(PathExists(folder + L"Template.lng")) << "the build makes Language\\Template.lng";
    gFakeLocale = 1033;
    LoadUiStrings(L"");
    std::vector<std::wstring> english;
    for (int id = 1; id <= UiStringCount; ++id)
        english.push_back(GetUiString(id));

    lstrcpyW(gLanguageDir, folder.c_str());
    gFakeLocale = 1049;
    LoadUiStrings(L"Template");
    EXPECT_TRUE(gBoxes.empty());
    for (int id = 1; id <= UiStringCount; ++id)
        EXPECT_EQ(std::wstring(GetUiString(id)), english[id - 1]) << id;
}

// The first place where two texts differ, as code points, or "" when they
// are equal.
std::string FirstDifference(const std::wstring& shown, const std::wstring& expected)
{
    size_t i = 0;
    while (i < shown.size() && i < expected.size() && shown[i] == expected[i])
        ++i;
    if (i == shown.size() && i == expected.size())
        return "";
    char text[96];
    wsprintfA(text, "at %u: U+%04X instead of U+%04X (lengths %u, %u)", (unsigned)i,
              i < shown.size() ? (unsigned)shown[i] : 0u, i < expected.size() ? (unsigned)expected[i] : 0u,
              (unsigned)shown.size(), (unsigned)expected.size());
    return text;
}

// Every built-in text of both columns, whole and code point by code point
// (a Latin letter standing in for a Cyrillic one looks the same on screen).
TEST_F(LanguageFile, AllBuiltInTextsOfBothColumns)
{
    struct Row { int id; const wchar_t* english; const wchar_t* russian; };
    const Row rows[] = {
        {1, L"&Yes",
         L"&Да"},
        {2, L"&No",
         L"&Нет"},
        {3, L"&OK",
         L"&ОК"},
        {4, L"Can&cel",
         L"О&тмена"},
        {5, L"Yes to &All",
         L"Да - для &всех"},
        {6, L"N&o to All",
         L"Нет - для вс&ех"},
        {7, L"Ignore &all",
         L"Пропустить в&се"},
        {8, L"Create &link(s) for %d object(s) as:",
         L"Создать &ссылки для %d объект(ов) как:"},
        {9, L"Number of levels to duplicate as &folders:",
         L"Количество &уровней для дублирования в виде каталогов:"},
        {10, L"Error creating link:\n%s\n\nLink target:\n%s\n\nError description:\n",
         L"Ошибка создания ссылки:\n%s\n\nЦелевой объект:\n%s\n\nОписание ошибки:\n"},
        {11, L"Symbolic link creation requires elevation (administrator rights).",
         L"Для создания символических ссылок необходимо повышение (права администратора)."},
        {12, L"It seems that your Windows doesn't support symlinks (pre-Vista version with no Teshavo driver installed).\n\nDo you want to create junctions and hardlinks instead?",
         L"Похоже, ваша Windows не поддерживает символические ссылки (версия ниже Vista и отсутствует драйвер от Teshavo).\n\nСоздать точки соединения и жёсткие ссылки вместо них?"},
        {13, L"Keep partial paths of items relative to the following &base folder:",
         L"Сохранять части путей относительно указанного &базового каталога:"},
        {14, L"Link t&ype for files:",
         L"Т&ип ссылок на файлы:"},
        {15, L"Hardlinks",
         L"Жёсткие ссылки"},
        {16, L"Symbolic links (if necessary)",
         L"Символические ссылки (при необходимости)"},
        {17, L"Symbolic links only",
         L"Только символические ссылки"},
        {18, L"Junctions",
         L"Точки соединения"},
        {19, L"Relative symbolic links",
         L"Относительные символические ссылки"},
        {20, L"Link ty&pe for folders:",
         L"Ти&п ссылок на каталоги:"},
        {21, L"Keeping relative paths will be disabled because it requires a file name starting with an asterisk.",
         L"Сохранение путей относительно базового каталога будет отключено, т.к. имя файла не начинается со звёздочки."},
        {22, L"Relative symbolic links (if possible)",
         L"Относительные символические ссылки (по возможности)"},
        {23, L"The elevated copy made no link: this drive letter means another folder in its session, or could not be made there:",
         L"Копия с повышенными правами не создала ни одной ссылки: эта буква диска в её сеансе означает другой каталог или не может быть создана:"},
        {24, L"The elevated copy made no link: the list file changed after the elevation was requested:",
         L"Копия с повышенными правами не создала ни одной ссылки: файл списка изменился после запроса повышения прав:"},
        {25, L"The elevated copy made no link: it could not open the current folder:",
         L"Копия с повышенными правами не создала ни одной ссылки: не удалось открыть текущий каталог:"},
        {26, L"The elevated copy made no link: the destination folder is no longer the folder it was when the elevation was requested, or cannot be opened:",
         L"Копия с повышенными правами не создала ни одной ссылки: каталог назначения уже не тот, что был при запросе повышения прав, или не открывается:"},
        {27, L"The elevated copy was not started, and no link that needs administrator rights was made: this run cannot be passed on to it (a path or mask holds a double quote, a drive's current folder lies on another drive, the command line would be too long, or the list file's digest could not be computed).",
         L"Копия с повышенными правами не запущена, и ссылки, требующие прав администратора, не созданы: этот запуск нельзя ей передать (путь или маска содержит кавычку, текущий каталог диска лежит на другом диске, командная строка была бы слишком длинной или не удалось вычислить контрольную сумму файла списка)."},
        {28, L"The elevated copy could not be started:",
         L"Не удалось запустить копию с повышенными правами:"},
        {29, L"The destination leads to a folder that your own account cannot write. Make the links there, and in any other such folder of this run, with administrator rights?",
         L"Назначение ведет в каталог, в который ваша учетная запись не может записывать. Создать ссылки там и в других таких каталогах этого запуска с правами администратора?"},
        {30, L"A source leads to a file or folder that your own account cannot read or change. Use administrator rights for it, and for any other such source of this run?",
         L"Источник ведет к файлу или каталогу, который ваша учетная запись не может прочитать или изменить. Использовать права администратора для него и для других таких источников этого запуска?"},
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) == UiStringCount, "one row per id");
    for (LCID locale : {1033, 1049}) {
        gFakeLocale = locale;
        LoadUiStrings(L"");
        for (const Row& row : rows) {
            std::wstring expected = locale == 1049 ? row.russian : row.english;
            EXPECT_EQ(FirstDifference(GetUiString(row.id), expected), "") << "text " << row.id << ", locale " << locale;
        }
    }
    EXPECT_TRUE(gBoxes.empty());

    // The Russian texts hold no Latin letter besides these words and the
    // placeholders; "ё" stands in texts 12, 15, 21 and 23.
    for (const Row& row : rows) {
        std::wstring text = row.russian;
        for (const wchar_t* word : {L"Windows", L"Vista", L"Teshavo", L"%d", L"%s"}) {
            for (size_t at = text.find(word); at != std::wstring::npos; at = text.find(word))
                text.erase(at, lstrlenW(word));
        }
        for (wchar_t c : text)
            EXPECT_FALSE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) << "text " << row.id << ": " << (char)c;
        bool yo = std::wstring(row.russian).find(L'\x0451') != std::wstring::npos;
        EXPECT_EQ(yo, row.id == 12 || row.id == 15 || row.id == 21 || row.id == 23) << "text " << row.id;
    }
}

// A language file written before the copy's refusal texts existed has keys
// 1 to 22 only: it still loads without a warning, and the refusal texts
// come from the built-in column of the locale.
TEST_F(LanguageFile, FileWithoutTheRefusalTextsLoadsAndKeepsTheBuiltInOnes)
{
    std::wstring keys;
    for (int id = 1; id <= 22; ++id)
        keys += std::to_wstring(id) + L"=T" + std::to_wstring(id) + L"\r\n";
    std::wstring name = Write(keys);
    for (LCID locale : {1033, 1049}) {
        gFakeLocale = locale;
        LoadUiStrings(L"");
        std::vector<std::wstring> builtIn;
        for (int id = 23; id <= UiStringCount; ++id)
            builtIn.push_back(GetUiString(id));
        LoadUiStrings(name.c_str());
        EXPECT_STREQ(GetUiString(UiNeedsElevation), L"T11");
        for (int id = 23; id <= UiStringCount; ++id) {
            EXPECT_FALSE(builtIn[id - 23].empty()) << id;
            EXPECT_EQ(std::wstring(GetUiString(id)), builtIn[id - 23]) << id << ", locale " << locale;
        }
    }
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(LanguageFile, PartialTranslationKeepsTheLocaleColumnForTheRest)
{
    std::wstring name = Write(L"3=J&a\r\n14=\x0422\x0438\x043F:\r\n5=\r\n[Other]\r\n4=elsewhere\r\n");
    struct Case { LCID locale; const wchar_t* cancel; const wchar_t* yesToAll; };
    const Case cases[] = {
        {1049, L"\x041E&\x0442\x043C\x0435\x043D\x0430", L"\x0414\x0430 - \x0434\x043B\x044F &\x0432\x0441\x0435\x0445"},
        {1033, L"Can&cel", L"Yes to &All"},
    };
    for (const Case& c : cases) {
        gFakeLocale = c.locale;
        LoadUiStrings(name.c_str());
        EXPECT_STREQ(GetUiString(UiOk), L"J&a");
        EXPECT_STREQ(GetUiString(UiFileKindLabel), L"\x0422\x0438\x043F:");
        EXPECT_STREQ(GetUiString(UiCancel), c.cancel) << "key of another section";
        EXPECT_STREQ(GetUiString(UiYesToAll), c.yesToAll) << "empty value";
    }
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(LanguageFile, ValuesAreUnescapedInOnePass)
{
    struct Case { const wchar_t* value; const wchar_t* text; };
    const Case cases[] = {
        {L"two\\nlines", L"two\nlines"},
        {L"tab\\there", L"tab\there"},
        {L"one\\\\backslash", L"one\\backslash"},
        {L"\\q alone", L"q alone"},
        {L"dropped\\", L"dropped"},
        {L"\\", L""},
        {L"100\\% sure", L"100% sure"},
        {L"\\\\n stays", L"\\n stays"},
        {L"no\\rreturn", L"norreturn"},
        {L"\\x41", L"x41"},
    };
    // Ids 1..7, 9 and 11..29 are shown as they are, never formatted.
    std::wstring lines;
    int ids[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 12};
    static_assert(sizeof(ids) / sizeof(ids[0]) == sizeof(cases) / sizeof(cases[0]), "one id per case");
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i)
        lines += std::to_wstring(ids[i]) + L"=" + cases[i].value + L"\r\n";
    LoadUiStrings(Write(lines).c_str());
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i)
        EXPECT_EQ(std::wstring(GetUiString(ids[i])), cases[i].text) << cases[i].value;
}

TEST_F(LanguageFile, LongValueIsCutTo3071CharactersBeforeUnescaping)
{
    // The cut lands between the two characters of an escape: the lone
    // backslash left at the end is dropped.
    std::wstring value = std::wstring(3070, L'x') + L"\\n" + std::wstring(40, L'y');
    LoadUiStrings(Write(L"11=" + value + L"\r\n").c_str());
    EXPECT_EQ(std::wstring(GetUiString(UiNeedsElevation)), std::wstring(3070, L'x'));
}

TEST_F(LanguageFile, MissingFileShowsTheWarningThenUsesBuiltInTexts)
{
    gFakeLocale = 1049;
    LoadUiStrings(L"Deutsch");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].owner, nullptr);
    EXPECT_EQ(gBoxes[0].text, WarningText(dir + L"\\Language\\Deutsch.lng"));
    EXPECT_EQ(gBoxes[0].caption, L"Quorvane");
    EXPECT_EQ(gBoxes[0].type, (UINT)(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_STREQ(GetUiString(UiOk), L"&\x041E\x041A");
}

TEST_F(LanguageFile, FolderWithTheFileNameCountsAsPresent)
{
    CreateDirectoryW((dir + L"\\Language\\Folder.lng").c_str(), nullptr);
    LoadUiStrings(L"Folder");
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_STREQ(GetUiString(UiOk), L"&OK");
}

// The platform's initialisation-file reader takes paths of at most 259
// characters: a longer one is reported like a missing file, even when it
// exists, and shown whole.
TEST_F(LanguageFile, PathLongerThanMaxPathIsReportedWholeAndNotRead)
{
    size_t fitting = MAX_PATH - 1 - lstrlenW(gLanguageDir) - 4;
    for (size_t length : {fitting, fitting + 1}) {
        gBoxes.clear();
        std::wstring name(length, L'n');
        std::wstring path = std::wstring(gLanguageDir) + name + L".lng";
        std::wstring file = L"\xFEFF[Quorvane]\r\n3=Long\r\n";
        WriteBytes(L"\\\\?\\" + path, file.data(), file.size() * 2);
        ASSERT_TRUE(PathExists(L"\\\\?\\" + path));
        LoadUiStrings(name.c_str());
        if (length == fitting) {
            EXPECT_TRUE(gBoxes.empty());
            EXPECT_STREQ(GetUiString(UiOk), L"Long");
        } else {
            ASSERT_EQ(gBoxes.size(), 1u);
            EXPECT_EQ(gBoxes[0].text, WarningText(path));
            EXPECT_STREQ(GetUiString(UiOk), L"&OK");
        }
    }
}

TEST_F(LanguageFile, NameLongerThanTheFormatterLimitIsShownCutButNeverOverruns)
{
    std::wstring name(3000, L'n');
    LoadUiStrings(name.c_str());
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text.size(), 1023u);
    EXPECT_EQ(gBoxes[0].text.find(L"Error loading language file. Please check if file exists.\n\n" + std::wstring(gLanguageDir)), 0u);
    EXPECT_STREQ(GetUiString(UiOk), L"&OK");
}

TEST(UiTextFitsArguments, JudgesDirectivesAgainstTheArgumentsPassed)
{
    struct Case { int id; const wchar_t* text; bool fits; };
    const Case cases[] = {
        {UiObjectCount, L"Create links for %d objects", true},
        {UiObjectCount, L"no number", true},
        {UiObjectCount, L"100%% of %d", true},
        {UiObjectCount, L"%-05.3d", true},
        {UiObjectCount, L"%i", true},
        {UiObjectCount, L"%05u", true},
        {UiObjectCount, L"%#x", false}, // one formatter writes far past its limit with "#"
        {UiObjectCount, L"%#d", false},
        {UiObjectCount, L"%-#5d", false},
        {UiObjectCount, L"%0-5d", false}, // flags in another order are read as text by the formatter
        {UiObjectCount, L"%--5d", false},
        {UiObjectCount, L"%00d", true},
        {UiObjectCount, L"%X", true},
        {UiObjectCount, L"%d and %d", false},
        {UiObjectCount, L"%d%n%x", false},
        {UiObjectCount, L"%s%s%s%s", false},
        {UiObjectCount, L"%s", false},
        {UiObjectCount, L"%*d", false},
        {UiObjectCount, L"%ld", false},
        {UiObjectCount, L"%I64d", false},
        {UiObjectCount, L"%p", false},
        {UiObjectCount, L"%c", false},
        {UiObjectCount, L"ends with %", false},
        {UiObjectCount, L"%", false},
        {UiLinkError, L"Error:\n%s\n\nTarget:\n%s\n\n", true},
        {UiLinkError, L"only %s", true},
        {UiLinkError, L"no paths", true},
        {UiLinkError, L"50%% done: %s, %s", true},
        {UiLinkError, L"%s%s", true},
        {UiLinkError, L"%s%s%s%s", false},
        {UiLinkError, L"%s %s %s", false},
        {UiLinkError, L"%d%n%x", false},
        {UiLinkError, L"%d", false},
        {UiLinkError, L"%s %d", false},
        {UiLinkError, L"%S", false},
        {UiLinkError, L"%ls", false},
        {UiLinkError, L"%*s", false},
        {UiLinkError, L"%.20s and %s", false}, // the first literal "%s" comes second
        {UiLinkError, L"%s and %.20s", true},
        {UiLinkError, L"%5s", true},
        {UiLinkError, L"%5s%5s", false}, // no literal "%s": one half, two texts
        {UiLinkError, L"a%%s%s", true},
        {UiLinkError, L"a%%s%s%s", false}, // split behind "%%s": the rest reads two
        {UiLinkError, L"%%%s%s", true},
        {UiLinkError, L"%s%", false},
        {UiLinkError, L"%#s", false},
        {UiLinkError, L"%-#s", false},
        {UiHardlinks, L"%s%s%s%n", true}, // never used as a format
        {UiHardlinks, L"%#d", true},
        {UiYes, L"%d%n%x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiTextFitsArguments(c.id, c.text), c.fits) << c.id << " " << std::string(c.text, c.text + lstrlenW(c.text));
}

// Text 8, and each half of text 10 besides its path, may write at most
// FormatTextOutputLimit (512) characters: literals count once, a directive
// at its width, its precision (plus a sign) or 11 for an integer.
TEST(UiTextFitsArguments, OutputBoundStaysFarBelowTheFormatterLimit)
{
    auto x = [](size_t n) { return std::wstring(n, L'x'); };
    struct Case { int id; std::wstring text; bool fits; };
    const Case cases[] = {
        {UiObjectCount, x(501) + L"%d", true},
        {UiObjectCount, x(502) + L"%d", false},
        {UiObjectCount, x(512), true},
        {UiObjectCount, x(513), false},
        {UiObjectCount, x(511) + L"%%", true},
        {UiObjectCount, x(512) + L"%%", false},
        {UiObjectCount, L"%512d", true},
        {UiObjectCount, L"%513d", false},
        {UiObjectCount, L"%-0512u", true},
        {UiObjectCount, L"%.511d", true},
        {UiObjectCount, L"%.512d", false},
        {UiObjectCount, L"%99999999999999999999d", false},
        {UiObjectCount, L"%.99999999999999999999d", false},
        {UiObjectCount, x(1020) + L"%#d", false},
        {UiLinkError, x(512) + L"%s" + x(512) + L"%s", true},
        {UiLinkError, x(513) + L"%s" + x(512) + L"%s", false},
        {UiLinkError, x(512) + L"%s" + x(513) + L"%s", false},
        {UiLinkError, x(512) + L"%s" + x(513), false},
        {UiLinkError, L"%s%.512s", true},
        {UiLinkError, L"%s%-512s", true},
        {UiLinkError, L"%513s%s", false},
        {UiLinkError, L"%s%.513s", false},
        {UiLinkError, L"%s" + x(1000) + L"%#x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiTextFitsArguments(c.id, c.text.c_str()), c.fits)
            << c.id << " " << c.text.size() << " " << Narrow(c.text.substr(c.text.size() > 8 ? c.text.size() - 8 : 0));
}

// Characters after a formatting buffer that must stay as they were.
const size_t kGuardChars = 4096;
const wchar_t kGuard = 0xCCCC;

bool GuardIntact(const std::vector<wchar_t>& buffer)
{
    for (size_t i = FormatLimitChars; i < buffer.size(); ++i)
        if (buffer[i] != kGuard)
            return false;
    return true;
}

// Texts 8 and 10 from a language file, formatted near the limit with the
// real formatter into buffers of exactly FormatLimitChars characters: the
// characters after each buffer stay untouched, text 8 writes at most
// FormatTextOutputLimit characters and a half of text 10 never reaches the
// formatter's limit. (Under Wine "%#d" near the limit wrote about 2,500
// characters.)
TEST_F(LanguageFile, FormatTextsNearTheLimitNeverWritePastTheirBuffers)
{
    auto x = [](size_t n) { return std::wstring(n, L'x'); };
    struct Case { std::wstring text8, text10; };
    const Case cases[] = {
        {x(1020) + L"%#d", x(1015) + L"%#s" + L"%s"},
        {x(1022) + L"%#d" + std::wstring(1500, L'y'), x(1022) + L"%#x%s"},
        {x(1017) + L"%#x", x(1018) + L"%s"},
        {x(501) + L"%d", x(512) + L"%s" + x(511) + L"%s"},
        {L"%#512d", L"%s" + x(1000) + L"%s"},
        {L"%-512d", L"%s%-512s"},
        {L"%0512d", L"%s" + x(10) + L"%-502s"},
        {L"%.511i", L"%s"},
        {L"%2000d", L"%2000s%s"},
        {x(600) + L"%u", x(600) + L"%s"},
    };
    std::wstring link = L"C:\\" + std::wstring(1024, L'l');
    std::wstring target = L"D:\\" + std::wstring(1024, L't');
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text8.substr(c.text8.size() > 8 ? c.text8.size() - 8 : 0)));
        LoadUiStrings(Write(L"8=" + c.text8 + L"\r\n10=" + c.text10 + L"\r\n").c_str());
        for (int count : {INT_MIN, -1, 0, 7, INT_MAX}) {
            std::vector<wchar_t> buffer(FormatLimitChars + kGuardChars, kGuard);
            wsprintfW(buffer.data(), GetUiString(UiObjectCount), count);
            EXPECT_TRUE(GuardIntact(buffer)) << count;
            EXPECT_LE(lstrlenW(buffer.data()), (int)FormatTextOutputLimit) << count;
        }
        std::wstring text10 = GetUiString(UiLinkError);
        size_t split = (size_t)LinkErrorSplit(text10.c_str(), text10.size());
        bool asFormat = UiTextFitsArguments(UiLinkError, text10.c_str());
        const std::wstring halves[2] = {text10.substr(0, split), text10.substr(split)};
        const std::wstring* paths[2] = {&link, &target};
        for (int half = 0; half < 2; ++half) {
            std::vector<wchar_t> buffer(FormatLimitChars + kGuardChars, kGuard);
            int n = FormatLinkErrorPart(buffer.data(), halves[half].c_str(), paths[half]->c_str(), asFormat);
            EXPECT_TRUE(GuardIntact(buffer)) << half;
            EXPECT_EQ(n, lstrlenW(buffer.data())) << half;
            EXPECT_LE(n, FormatLimitChars - 1) << half;
        }
    }
}

// A text 10 at the output bound: each path is cut to the room its half
// leaves, so the literal text after the path is still shown whole.
TEST(LinkErrorText, HalvesCutThePathToTheRoomTheTextLeaves)
{
    std::wstring link = L"C:\\" + std::wstring(1024, L'l');
    std::wstring target = L"D:\\" + std::wstring(1024, L't');
    struct Case { std::wstring half, path, shown; };
    const Case cases[] = {
        {std::wstring(512, L'x') + L"%s", link, std::wstring(512, L'x') + link.substr(0, 511)},
        {L"%s" + std::wstring(512, L'y'), target, target.substr(0, 511) + std::wstring(512, L'y')},
        {L"%.100s|", link, link.substr(0, 100) + L"|"},
        {L"%-512s|", target, target.substr(0, 510) + L"  |"},
        {L"%s", link, link.substr(0, 1023)},
        {L"short %s!", target, L"short " + target.substr(0, 1016) + L"!"},
        {L"short %s!", L"C:\\lll", L"short C:\\lll!"},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t> buffer(FormatLimitChars + kGuardChars, kGuard);
        int n = FormatLinkErrorPart(buffer.data(), c.half.c_str(), c.path.c_str(), true);
        EXPECT_EQ(std::wstring(buffer.data()), c.shown) << Narrow(c.half.substr(0, 10));
        EXPECT_EQ(n, (int)c.shown.size());
        EXPECT_TRUE(GuardIntact(buffer));
    }
}

TEST_F(LanguageFile, HostileFormatTextsFallBackToTheBuiltInText)
{
    struct Case { LCID locale; const wchar_t* text8; const wchar_t* text10; bool taken; };
    const Case cases[] = {
        {1033, L"%s%s%s%s", L"%s%s%s%s", false},
        {1049, L"%d%n%x", L"%d%n%x", false},
        {1033, L"%*d", L"%s%s%s", false},
        {1033, L"\\%d\\%n", L"a%%s%s%s", false}, // escapes unfold into directives first
        {1033, L"Make links for %d item(s):", L"Failed:\\n%s\\n\\nTarget:\\n%s\\n\\n", true},
        {1049, L"%d \\%\\% ready", L"%s only", true},
    };
    for (const Case& c : cases) {
        gFakeLocale = c.locale;
        std::wstring name = Write(std::wstring(L"8=") + c.text8 + L"\r\n10=" + c.text10 + L"\r\n");
        LoadUiStrings(name.c_str());
        const wchar_t* text8 = GetUiString(UiObjectCount);
        const wchar_t* text10 = GetUiString(UiLinkError);
        EXPECT_TRUE(UiTextFitsArguments(UiObjectCount, text8));
        EXPECT_TRUE(UiTextFitsArguments(UiLinkError, text10));
        if (c.taken) {
            EXPECT_STRNE(text8, L"Create &link(s) for %d object(s) as:");
            EXPECT_EQ(std::wstring(text10).find(L"Error creating"), std::wstring::npos);
        } else if (c.locale == 1033) {
            EXPECT_STREQ(text8, L"Create &link(s) for %d object(s) as:");
            EXPECT_STREQ(text10, L"Error creating link:\n%s\n\nLink target:\n%s\n\nError description:\n");
        } else {
            EXPECT_EQ(std::wstring(text8).substr(0, 7), L"\x0421\x043E\x0437\x0434\x0430\x0442\x044C") << "Russian built-in";
        }
        // Formatting with the arguments its users pass stays within them.
        wchar_t out[1024];
        wsprintfW(out, text8, 3);
        std::wstring split = text10;
        size_t at = split.find(L"%s");
        at = at == std::wstring::npos ? split.size() : at + 2;
        wsprintfW(out, split.substr(0, at).c_str(), L"C:\\link");
        wsprintfW(out, split.substr(at).c_str(), L"C:\\target");
    }
    std::wstring name = Write(L"8=%d \\%\\% ready\r\n");
    LoadUiStrings(name.c_str());
    wchar_t out[1024];
    wsprintfW(out, GetUiString(UiObjectCount), 3);
    EXPECT_STREQ(out, L"3 % ready");
}

} // namespace
