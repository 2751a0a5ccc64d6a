#include <gtest/gtest.h>
#include <string>
#include "base/rename_mask.h"

namespace {

std::wstring Apply(const wchar_t* source, const wchar_t* mask, int room)
{
    wchar_t out[LinkNameChars + 8];
    for (wchar_t& c : out)
        c = L'#';
    wchar_t* cursor = out;
    ApplyRenameMask(&source, &mask, &cursor, room);
    EXPECT_EQ(*cursor, 0);
    EXPECT_EQ(out[room], L'#') << "wrote past the room";
    return std::wstring(out);
}

TEST(ApplyRenameMaskTest, Table)
{
    struct Case { const wchar_t* source; const wchar_t* mask; int room; const wchar_t* expected; };
    const Case cases[] = {
        {L"report", L"*", 260, L"report"},     {L"report", L"*_old", 260, L"report_old"},
        {L"report", L"new_*", 260, L"new_rt"}, {L"report", L"???", 260, L"rep"},
        {L"xyz", L"a?c", 260, L"ayc"},         {L"abc", L"????????", 260, L"abc"},
        {L"ab", L"??x", 260, L"abx"},          {L"ab", L"x*y*z", 260, L"xby*z"},
        {L"", L"abc", 260, L"abc"},            {L"report", L"abc", 260, L"abc"},
        {L"report", L"", 260, L""},            {L"abcdef", L"*", 4, L"abc"},
        {L"ab", L"*xyz", 4, L"abx"},           {L"abcdef", L"*", 1, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.source, c.mask, c.room), c.expected) << c.source << " / " << c.mask;
}

std::wstring LinkName(const wchar_t* itemPath, const wchar_t* nameMask, const wchar_t* extMask)
{
    std::wstring copy = itemPath;
    wchar_t* name = nullptr;
    wchar_t* ext = nullptr;
    if (!SplitItemName(&copy[0], &name, &ext))
        return L"<none>";
    wchar_t out[LinkNameChars];
    if (!BuildLinkName(name, ext, nameMask, extMask, out))
        return L"<no name>";
    return out;
}

TEST(LinkNameTest, SplitsAtLastDotAndAppliesBothMasks)
{
    struct Case { const wchar_t* item; const wchar_t* nameMask; const wchar_t* extMask; const wchar_t* expected; };
    const Case cases[] = {
        {L"C:\\s\\a.b.c", L"*", L"*", L"a.b.c"},
        {L"C:\\s\\Makefile", L"*", L"bak", L"Makefile"},
        {L"C:\\s\\Makefile", L"new", L"bak", L"new"},
        {L"C:\\s\\.profile", L"x", L"*", L"x.profile"},
        {L"C:\\s\\.profile", L"*", L"*", L".profile"},
        {L"C:\\s\\a.txt", L"new", L"*", L"new.txt"},
        // Trailing dots and spaces are dropped; a name of nothing else is none.
        {L"C:\\s\\a.txt", L"*", L"", L"a"},
        {L"C:\\s\\name.", L"*", L"*", L"name"},
        {L"C:\\s\\a.txt", L"*", L"x. .", L"a.x"},
        {L"C:\\s\\a b .txt", L"*", L"", L"a b"},
        {L"C:\\s\\..x", L"*", L"", L"<no name>"},
        {L"C:\\s\\.cfg", L"*", L"", L"<no name>"},
        {L"C:\\s\\a.txt", L"", L"..", L"<no name>"},
        {L"C:\\s\\a.txt", L" ", L"", L"<no name>"},
        {L"C:\\s\\..x", L"*", L"*", L"..x"},
        {L"C:\\s\\a.txt", L"*", L".b", L"a..b"},
        {L"C:\\s.d\\plain", L"*", L"*", L"plain"},
        {L"C:\\s\\report.final.txt", L"report", L"final.txt", L"report.final.txt"},
        {L"noslash.txt", L"*", L"*", L"<none>"},
        // A name Windows would read otherwise is none, whether the masks or
        // the item made it.
        {L"C:\\s\\a.txt", L"con", L"", L"<no name>"},
        {L"C:\\s\\a.txt", L"Aux", L"*", L"<no name>"},
        {L"C:\\s\\nul.tar.gz", L"*", L"*", L"<no name>"},
        {L"C:\\s\\a.txt", L"com1 ", L"log", L"<no name>"},
        {L"C:\\s\\a.txt", L"LPT\u00B2", L"", L"<no name>"},
        {L"C:\\s\\CONIN$", L"*", L"*", L"<no name>"},
        {L"C:\\s\\a.txt", L"x:y", L"", L"<no name>"},
        {L"C:\\s\\a.txt", L"*", L"t:s", L"<no name>"},
        {L"C:\\s\\a.txt", L"*x*", L"*", L"<no name>"},
        {L"C:\\s\\a.txt", L"con_*", L"*", L"con_.txt"},
        {L"C:\\s\\a.txt", L"com0", L"*", L"<no name>"},
        {L"C:\\s\\a.txt", L"com10", L"*", L"com10.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkName(c.item, c.nameMask, c.extMask), c.expected) << c.item;
}

TEST(LinkNameTest, SplitLeavesFolderInWorkingCopy)
{
    wchar_t path[] = L"C:\\src\\sub\\a.txt";
    wchar_t* name = nullptr;
    wchar_t* ext = nullptr;
    ASSERT_TRUE(SplitItemName(path, &name, &ext));
    EXPECT_STREQ(path, L"C:\\src\\sub");
    EXPECT_STREQ(name, L"a");
    EXPECT_STREQ(ext, L"txt");
}

TEST(LinkNameTest, LongNamesNeverOverrunTheBuffer)
{
    struct Case { size_t baseLength; const wchar_t* ext; size_t expectedLength; };
    const Case cases[] = {
        {300, nullptr, 259}, // cut at 259 characters
        {259, L"txt", 259},  // no room for the dot: dot and extension dropped
        {258, L"txt", 258},
        {257, L"txt", 259},  // dot and one character of the extension
        {250, L"txt", 254},
    };
    for (const Case& c : cases) {
        std::wstring base(c.baseLength, L'n');
        wchar_t out[LinkNameChars + 4];
        out[LinkNameChars] = L'#';
        BuildLinkName(base.c_str(), c.ext, L"*", L"*", out);
        EXPECT_EQ(out[LinkNameChars], L'#') << c.baseLength;
        EXPECT_EQ(std::wstring(out).size(), c.expectedLength) << c.baseLength;
    }
}

} // namespace
