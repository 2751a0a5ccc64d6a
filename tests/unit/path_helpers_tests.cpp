#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/path_helpers.h"
#include "test_support.h"

namespace {

std::vector<std::wstring> Tokens(const wchar_t* line, int extraCalls = 2)
{
    std::wstring copy = line;
    std::vector<wchar_t> buf(copy.begin(), copy.end());
    buf.push_back(0);
    std::vector<std::wstring> out;
    wchar_t* cursor = buf.data();
    for (;;) {
        wchar_t* t = NextCommandToken(&cursor);
        if (*t == 0 && *cursor == 0) {
            if (extraCalls-- == 0)
                break;
            EXPECT_EQ(*t, 0);
            continue;
        }
        out.push_back(t);
    }
    return out;
}

TEST(NextCommandTokenTest, SplitsOnSpacesOutsideQuotes)
{
    struct Case { const wchar_t* line; std::vector<std::wstring> tokens; };
    const Case cases[] = {
        {L"prog.exe  /q   \"a b\"  c", {L"prog.exe", L"/q", L"a b", L"c"}},
        {L"a\"b\"c", {L"abc"}},
        {L"x \"unterminated quote  here", {L"x", L"unterminated quote  here"}},
        {L"/r=\"C:\\a b\" next", {L"/r=C:\\a b", L"next"}},
        {L"\"C:\\dir\\\" d", {L"C:\\dir\\", L"d"}},
        {L"tab\tinside x", {L"tab\tinside", L"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(NextCommandTokenTest, EmptyQuotesGiveEmptyTokenAndEndIsStable)
{
    wchar_t line[] = L"\"\" b";
    wchar_t* cursor = line;
    EXPECT_STREQ(NextCommandToken(&cursor), L"");
    EXPECT_STREQ(NextCommandToken(&cursor), L"b");
    EXPECT_EQ(*cursor, 0);
    EXPECT_STREQ(NextCommandToken(&cursor), L"");
    EXPECT_STREQ(NextCommandToken(&cursor), L"");
    EXPECT_EQ(*cursor, 0);
}

TEST(ParseDecimalTest, Table)
{
    struct Case { const wchar_t* text; int value; };
    const Case cases[] = {
        {L"42", 42}, {L"-17x", -17}, {L"x5", 0}, {L"-", 0}, {L"+5", 0}, {L" 5", 0},
        {L"4294967297", 1}, {L"", 0}, {L"0012", 12}, {L"-2147483648", (int)0x80000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST(ToLongPathTest, PrefixesDriveAndNetworkPaths)
{
    wchar_t out[PathBufferChars];
    EXPECT_EQ(ToLongPath(out, L"C:\\a"), 8);
    EXPECT_STREQ(out, L"\\\\?\\C:\\a");
    EXPECT_EQ(ToLongPath(out, L"\\\\srv\\sh\\a"), 16);
    EXPECT_STREQ(out, L"\\\\?\\UNC\\srv\\sh\\a");
}

TEST(ToLongPathTest, TooLongResultIsNotWrittenCut)
{
    wchar_t out[PathBufferChars];
    std::wstring fits = L"C:\\" + std::wstring(1019 - 3, L'a'); // 1019 + 4 = 1023 characters
    EXPECT_EQ(ToLongPath(out, fits.c_str()), 1023);
    std::wstring tooLong = fits + L"b";
    EXPECT_EQ(ToLongPath(out, tooLong.c_str()), 0);
    EXPECT_STREQ(out, L"");
}

std::wstring CurrentFolder()
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    return current;
}

// Every answer is a full path on the path's own drive or share, without
// "." or ".." components, whatever the platform does with prefixed paths;
// "" stands for a failure (0).
TEST(ToFullPathTest, ResolvesToAFullPathOnTheSameRoot)
{
    std::wstring cur = CurrentFolder();
    std::wstring curSlash = cur.back() == L'\\' ? cur : cur + L'\\';
    std::wstring drive = cur.substr(0, 2);
    struct Case { std::wstring in; std::wstring out; };
    const Case cases[] = {
        {L"C:\\a\\b.txt", L"C:\\a\\b.txt"},
        {L"\\\\srv\\sh\\a", L"\\\\srv\\sh\\a"},
        {L"x\\y", curSlash + L"x\\y"},
        {L"C:\\a\\..\\b", L"C:\\b"},
        {L"C:\\a\\.\\b\\.", L"C:\\a\\b"},
        {L"C:\\..\\x", L"C:\\x"},
        {L"C:\\..\\..\\folder\\..\\y\\", L"C:\\y"},
        {L"C:\\a\\b\\..\\..\\..", L"C:\\"},
        {L"C:\\", L"C:\\"},
        {L"C:\\a\\", L"C:\\a"},
        {L"C:\\a/", L"C:\\a"},
        {L"C:\\a\\.", L"C:\\a"},
        {L"C:\\a\\f.txt\\..", L"C:\\a"},
        {L"C:\\a\\\\b", L"C:\\a\\b"},
        {L"C:/a/b", L"C:\\a\\b"},
        {L"C:\\a/../b/c", L"C:\\b\\c"},
        {L"C:\\a.\\...\\b ", L"C:\\a.\\...\\b "},
        // Only a component that is exactly ".." climbs: these are names.
        {L"C:\\x\\.a\\..a\\.git\\a..", L"C:\\x\\.a\\..a\\.git\\a.."},
        {L"C:\\x\\.git\\..\\.a\\.", L"C:\\x\\.a"},
        {L"C:\\*\\..\\*.*", L"C:\\*.*"},
        {L"\\\\srv\\sh\\..\\..\\x", L"\\\\srv\\sh\\x"},
        {L"\\\\srv\\sh\\a\\..", L"\\\\srv\\sh"},
        {L"\\\\srv\\sh\\.\\", L"\\\\srv\\sh"},
        {L"//srv/sh/a/", L"\\\\srv\\sh\\a"},
        {L"\\\\srv\\..\\x", L""},
        {L"\\\\srv", L""},
        {L"\\\\\\sh\\x", L""},
        {L"\\\\?\\C:\\x", L""},
        {L"\\\\.\\SymLink", L""},
        // Only a letter names a drive.
        {L"\u00C7:\\dir\\", L""},
        {L"::\\b\\two", L""},
        {L"1:\\x", L""},
        {L"z:\\x", L"z:\\x"},
        {L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\z", drive + L"\\z"},
        {L"\\rooted\\..\\r", drive + L"\\r"},
        {drive + L"rel\\..\\q", curSlash + L"q"},
        // Another drive's current folder (the process keeps it as "=Y:"),
        // not the process's own.
        {L"Y:x\\f.txt", L"Y:\\deep\\dir\\x\\f.txt"},
        {L"y:..\\up", L"Y:\\deep\\up"},
        // Only the current folder comes from the platform: trailing dots
        // and spaces of the rest stay as written.
        {L"rel. \\b.", curSlash + L"rel. \\b."},
        {L"./x/", curSlash + L"x"},
        {L"", L""},
    };
    wchar_t out[PathBufferChars];
    ASSERT_NE(drive, L"Y:");
    SetEnvironmentVariableW(L"=Y:", L"Y:\\deep\\dir");
    for (const Case& c : cases) {
        int n = ToFullPath(out, c.in.c_str());
        EXPECT_EQ(std::wstring(out), c.out) << c.in;
        EXPECT_EQ(n, (int)c.out.size()) << c.in;
    }
    SetEnvironmentVariableW(L"=Y:", nullptr);
}

TEST(ToFullPathTest, ResultTooLargeForBufferIsAFailure)
{
    // A relative path resolved against the current folder that no longer
    // fits the 1028-character scratch buffer.
    std::wstring relative(1020, L'r');
    wchar_t out[PathBufferChars];
    EXPECT_EQ(ToFullPath(out, relative.c_str()), 0);
    std::wstring drive = L"C:\\" + std::wstring(1030, L'd');
    EXPECT_EQ(ToFullPath(out, drive.c_str()), 0);

    // The prefixed form of the result must stay below the formatter's
    // 1024 characters: "\\?\" + 1019 fits, one more does not.
    std::wstring fits = L"C:\\" + std::wstring(1016, L'f');
    EXPECT_EQ(ToFullPath(out, fits.c_str()), 1019);
    EXPECT_EQ(ToFullPath(out, (fits + L"g").c_str()), 0);
    EXPECT_STREQ(out, L"");
    // Dots that shorten the result count after they are resolved.
    EXPECT_EQ(ToFullPath(out, (fits + L"\\x\\..").c_str()), 1019);
    // "\\?\UNC\" + 1017 - 2 fits.
    std::wstring share = L"\\\\s\\h\\" + std::wstring(1011, L'n');
    EXPECT_EQ(ToFullPath(out, share.c_str()), 1017);
    EXPECT_EQ(ToFullPath(out, (share + L"\\").c_str()), 1017);
    EXPECT_EQ(ToFullPath(out, (share + L"n").c_str()), 0);
    // Server and share names that together pass the buffer: nothing is
    // written behind its 1028 characters.
    std::wstring huge = L"\\\\" + std::wstring(1000, L's') + L"\\" + std::wstring(1000, L'h') + L"\\x";
    std::vector<wchar_t> guarded(PathBufferChars + 1100, 0xABCD);
    EXPECT_EQ(ToFullPath(guarded.data(), huge.c_str()), 0);
    for (size_t i = PathBufferChars; i < guarded.size(); ++i)
        ASSERT_EQ(guarded[i], 0xABCD) << "written at " << i;
}

// A base folder keeps the one backslash it was given with: it then matches
// at a folder boundary only.
TEST(ToFullPathTest, BaseFolderKeepsItsTrailingBackslash)
{
    struct Case { const wchar_t* in; const wchar_t* out; };
    const Case cases[] = {
        {L"C:\\src\\", L"C:\\src\\"}, {L"C:/src/", L"C:\\src\\"},     {L"C:\\src", L"C:\\src"},
        {L"C:\\src\\.", L"C:\\src"},  {L"C:\\x\\..\\", L"C:\\"},      {L"C:\\", L"C:\\"},
        {L"\\\\s\\h\\", L"\\\\s\\h\\"}, {L"c:\\Src\\\\", L"c:\\Src\\"}, {L"1:\\x\\", L""},
        // Its folders keep the names the items keep; one no item can lie in
        // has no form.
        {L"C:\\src.\\", L"C:\\src.\\"}, {L"C:\\s \\sub. ", L"C:\\s \\sub. "}, {L"C:\\nul\\", L""},
        {L"C:\\a:b\\", L""}, {L"C:\\s?c\\", L""}, {L"C:\\s*", L""}, {L"C:\\a|b", L""},
        {L"C:\\t\tb\\", L""}, {L"C:\\<a>\\", L""}, {L"C:\\\"a\"\\", L""}, {L"\\\\s\\h\\x?\\", L""},
    };
    wchar_t out[PathBufferChars];
    for (const Case& c : cases) {
        int n = ToBaseFolderForm(out, c.in);
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_EQ(n, (int)wcslen(c.out)) << c.in;
    }
}

// Windows' own name rules: what it would read as a device, a stream or a
// wildcard, or would shorten, is no name it keeps.
TEST(WindowsKeepsNameTest, Table)
{
    struct Case { const wchar_t* name; bool kept; };
    const Case cases[] = {
        {L"a.txt", true},       {L"con", false},        {L"CON", false},       {L"Con.txt", false},
        {L"nul.tar.gz", false}, {L"aux ", false},       {L"prn.", false},      {L"nUl .x", false},
        {L"com1", false},       {L"LPT9.log", false},   {L"com0", false},      {L"lpt10", true},
        {L"LPT0.txt", false},   {L"Com0 .c", false},    {L"lpt00", true},      {L"com0x", true},
        // Every space before the first dot goes before the comparison.
        {L"con  .txt", false},  {L"PRN   .log", false}, {L"con  x.txt", true},
        {L"COM\u00B9", false},  {L"lpt\u00B3.x", false}, {L"com\u2074", true},  {L"conin$", false},
        {L"CONOUT$.txt", false}, {L"conin", true},      {L"console", true},    {L"xcon", true},
        {L"con_x", true},       {L".con", true},        {L"x:y", false},       {L"a*b", false},
        {L"a?", false},         {L"a<b", false},        {L"a>b", false},       {L"a|b", false},
        {L"a\"b", false},       {L"a/b", false},        {L"a\\b", false},      {L"tab\there", false},
        {L"x.", false},         {L"x ", false},         {L".", false},         {L"..", false},
        {L"", false},           {L" x", true},          {L"..x", true},        {L"\u00E9t\u00E9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsKeepsName(c.name, wcslen(c.name)), c.kept) << c.name;
    // Only the n characters given count.
    EXPECT_TRUE(WindowsKeepsName(L"ab.", 2));
    EXPECT_FALSE(WindowsKeepsName(L"conx", 3));
}

// The folders of a destination or base folder as Windows reads them without
// the long-path prefix: trailing dots and spaces go from every component;
// a component left empty, with a colon, or naming a device has no form.
TEST(ToMadeFolderFormTest, ComponentsTakeTheFormWindowsGivesThem)
{
    struct Case { const wchar_t* in; bool lastIsName; const wchar_t* out; };
    const Case cases[] = {
        {L"C:\\dst\\sub.\\", false, L"C:\\dst\\sub"},
        {L"C:\\dst\\sp \\deep", false, L"C:\\dst\\sp\\deep"},
        {L"C:\\dst\\a. .\\b...", false, L"C:\\dst\\a\\b"},
        {L"C:\\dst\\x.\\..\\y", false, L"C:\\dst\\y"},
        {L"C:\\dst\\sub.\\named.", true, L"C:\\dst\\sub\\named."},
        {L"C:\\dst\\...", true, L"C:\\dst\\..."},
        {L"C:\\dst\\con", true, L"C:\\dst\\con"},
        {L"C:\\dst\\*\\*.*", true, L"C:\\dst\\*\\*.*"},
        {L"\\\\srv\\sh.\\a.", false, L"\\\\srv\\sh.\\a"},
        {L"C:\\", false, L"C:\\"},
        {L"C:\\dst\\...\\x", false, L""},
        {L"C:\\dst\\  \\x", false, L""},
        {L"C:\\dst\\con\\x", true, L""},
        {L"C:\\dst\\Aux.txt", false, L""},
        {L"C:\\dst\\lpt1 .\\x", false, L""},
        {L"C:\\dst\\CONOUT$", false, L""},
        {L"C:\\dst\\com\u00B2\\x", false, L""},
        {L"C:\\dst\\x:y\\z", true, L""},
        {L"C:\\dst\\x:y", false, L""},
        // A character no name may hold; the folder "*" just above the name
        // is the mark of the partial paths.
        {L"C:\\dst\\x|y\\z", false, L""},
        {L"C:\\dst\\t\tb", false, L""},
        {L"C:\\d<st\\x", true, L""},
        {L"C:\\dst\\x?\\y", true, L""},
        {L"C:\\dst\\*\\*\\*.*", true, L""},
        {L"C:\\dst\\*\\x", false, L""},
        {L"C:\\dst\\*", false, L"C:\\dst\\*"},
        {L"C:\\dst\\x?y", true, L"C:\\dst\\x?y"},
        {L"1:\\dst", false, L""},
    };
    wchar_t out[PathBufferChars];
    for (const Case& c : cases) {
        int n = ToMadeFolderForm(out, c.in, c.lastIsName);
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_EQ(n, (int)wcslen(c.out)) << c.in;
    }
}

// A destination typed whole is split at its last separator first: the
// folder takes its form, the name or mask stays as typed, and a trailing
// separator stays a trailing backslash (no name part).
TEST(ToTypedDestinationFormTest, SplitBeforeTheFolderIsFormed)
{
    std::wstring cur = CurrentFolder();
    std::wstring curSlash = cur.back() == L'\\' ? cur : cur + L'\\';
    struct Case { std::wstring in; std::wstring out; };
    const Case cases[] = {
        {L"D:\\links\\", L"D:\\links\\"},
        {L"D:/links/", L"D:\\links\\"},
        {L"D:\\links\\*.*", L"D:\\links\\*.*"},
        {L"D:\\", L"D:\\"},
        {L"D:\\*.*", L"D:\\*.*"},
        {L"D:\\links\\.", L"D:\\links\\."},
        {L"D:\\links\\..", L"D:\\links\\.."},
        {L"D:\\a\\..\\links\\x.", L"D:\\links\\x."},
        {L"D:\\sub.\\sp \\*.*", L"D:\\sub\\sp\\*.*"},
        {L"D:\\links\\con", L"D:\\links\\con"},
        {L"*.*", curSlash + L"*.*"},
        {L"rel/x*", curSlash + L"rel\\x*"},
        {L"D:\\con\\*.*", L""},
        {L"D:\\x:y\\*.*", L""},
        {L"1:\\links\\*.*", L""},
    };
    wchar_t out[PathBufferChars];
    for (const Case& c : cases) {
        int n = ToTypedDestinationForm(out, c.in.c_str());
        EXPECT_EQ(std::wstring(out), c.out) << c.in;
        EXPECT_EQ(n, (int)c.out.size()) << c.in;
    }
    // The name counts against the limit of the prefixed form.
    std::wstring folder = L"C:\\" + std::wstring(1000, L'f') + L"\\";
    EXPECT_EQ(ToTypedDestinationForm(out, (folder + std::wstring(15, L'n')).c_str()), 1019);
    EXPECT_EQ(ToTypedDestinationForm(out, (folder + std::wstring(16, L'n')).c_str()), 0);
    EXPECT_STREQ(out, L"");
}

TEST(HasRelativePlaceholderTest, Table)
{
    struct Case { const wchar_t* text; bool expected; };
    const Case cases[] = {
        {L"C:\\dst\\*.*", true},      {L"C:\\dst\\*_old.*", true}, {L"C:\\dst\\*\\a.txt", true},
        {L"C:\\dst\\**\\a.txt", false}, {L"C:\\dst\\a*.txt", false}, {L"*.*", false},
        {L"C:\\dst\\*\\", true},       {L"\\*x", true},             {L"", false},
        {L"D:\\links\\a*\\*.*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasRelativePlaceholder(c.text), c.expected) << c.text;
}

} // namespace
