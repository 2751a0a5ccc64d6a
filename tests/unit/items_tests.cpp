#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "run/items.h"
#include "run/run_state.h"
#include "test_support.h"

namespace {

std::vector<std::wstring> Items()
{
    std::vector<std::wstring> out;
    for (SIZE_T i = 0; i < gItems.count; ++i)
        out.push_back(ItemPath(i));
    return out;
}

std::wstring CurrentFolder()
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    return current;
}

class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState();
        dir = MakeTempDir(L"items");
        list = dir + L"\\list.txt";
    }
    int LoadList(const std::wstring& content, bool bom, const wchar_t* destination = L"D:\\links\\", bool name = false)
    {
        WriteUtf16File(list, content, bom);
        return LoadItems((L"@" + list).c_str(), destination, name);
    }
    std::wstring dir, list;
};

TEST_F(ItemsTest, ListWithAndWithoutByteOrderMarkGivesSameItems)
{
    const std::wstring content = L"C:\\a\\one.txt\r\nC:\\b\\two\r\n\r\nC:\\dir\\\r\n";
    const std::vector<std::wstring> expected = {L"C:\\a\\one.txt", L"C:\\b\\two", L"C:\\dir"};
    ASSERT_EQ(LoadList(content, true), 3);
    EXPECT_EQ(Items(), expected);
    ResetRunState();
    ASSERT_EQ(LoadList(content, false), 3);
    EXPECT_EQ(Items(), expected);
    EXPECT_STREQ(TextOf(&gSource), (L"@" + list).c_str());
}

// Windows refuses a plain path of MAX_PATH characters or more to a program
// without the long-path manifest; Wine opens it.
HANDLE WINAPI PlainPathLimitedOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                                   DWORD flags, HANDLE templateFile)
{
    if (lstrlenW(path) >= MAX_PATH && wcsncmp(path, L"\\\\?\\", 4) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, share, security, how, flags, templateFile);
}

// A list file whose path is longer than MAX_PATH is read by its long-path
// form like any other.
TEST_F(ItemsTest, ListFileBeyondMaxPathIsRead)
{
    gSys.CreateFileW = PlainPathLimitedOpen;
    std::wstring deep = dir;
    while (deep.size() < MAX_PATH + 20) {
        deep += L"\\" + std::wstring(60, L'l');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
    }
    std::wstring longList = deep + L"\\list.txt";
    WriteUtf16File(L"\\\\?\\" + longList, L"C:\\a\\one.txt\r\nC:\\b\\two\r\n");
    ASSERT_EQ(LoadItems((L"@" + longList).c_str(), L"D:\\links\\", false), 2);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"C:\\a\\one.txt", L"C:\\b\\two"}));
}

TEST_F(ItemsTest, LineSplittingRules)
{
    // A tab splits a line; a single backslash becomes an empty item; an odd
    // trailing byte is ignored; every control character ends a line.
    // Lines come in their full form: the single backslash is the current
    // drive's root.
    ASSERT_EQ(LoadList(L"C:\\x\\a\tC:\\x\\b\n\\\n\x01" L"C:\\x\\c", true), 4);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"C:\\x\\a", L"C:\\x\\b", CurrentFolder().substr(0, 3), L"C:\\x\\c"}));

    ResetRunState();
    std::wstring text = L"\xFEFF" L"C:\\odd\\f.txt";
    std::string bytes((const char*)text.data(), text.size() * 2);
    bytes += 'Z';
    WriteBytes(list, bytes.data(), bytes.size());
    ASSERT_EQ(LoadItems((L"@" + list).c_str(), L"D:\\l", false), 1);
    EXPECT_EQ(Items(), std::vector<std::wstring>{L"C:\\odd\\f.txt"});
}

// A line ends only at a character below U+0020: spaces belong to the path,
// and a U+0000 inside the text ends one line, not the list.
TEST_F(ItemsTest, LinesEndOnlyBelowSpace)
{
    const std::wstring nul(1, L'\0');
    struct Case { const char* name; std::wstring content; std::vector<std::wstring> items; };
    const Case cases[] = {
        {"spaces inside and around", L"C:\\My Files\\a b.txt\r\n C:\\x\\lead\r\nC:\\x\\trail \r\n",
         {L"C:\\My Files\\a b.txt", CurrentFolder() + L"\\ C:\\x\\lead", L"C:\\x\\trail "}},
        {"U+001F ends, U+0020 does not", L"C:\\p q\x1F" L"C:\\r s", {L"C:\\p q", L"C:\\r s"}},
        {"U+0000 between lines", L"C:\\a\\one.txt\r\n" + nul + L"C:\\a\\two.txt\r\nC:\\a\\three.txt",
         {L"C:\\a\\one.txt", L"C:\\a\\two.txt", L"C:\\a\\three.txt"}},
        {"U+0000 inside a line", L"C:\\a\\x" + nul + L"C:\\b\\y", {L"C:\\a\\x", L"C:\\b\\y"}},
        {"U+0000 first, then a path", nul + nul + L"C:\\last dir\\", {L"C:\\last dir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        ASSERT_EQ(LoadList(c.content, true), (int)c.items.size());
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(gObjectCount, (int)c.items.size());
    }
}

TEST_F(ItemsTest, ListGrowsPast256EntriesInOrder)
{
    std::wstring content;
    for (int i = 0; i < 300; ++i)
        content += L"C:\\many\\f" + std::to_wstring(i) + L".txt\r\n";
    ASSERT_EQ(LoadList(content, true), 300);
    // One position per line, no spare room.
    EXPECT_EQ(gItems.capacity, 300u);
    std::vector<std::wstring> items = Items();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(items[i], L"C:\\many\\f" + std::to_wstring(i) + L".txt");
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\links\\*.*");
    EXPECT_EQ(gObjectCount, 300);
}

// The formed lines are written over the list text as it is read: lines
// whose full form is longer than the line itself (relative ones) outgrow
// the room read so far and move the rest of the list, and every item still
// reads as its own line, before and after them.
TEST_F(ItemsTest, FormedLinesLongerThanTheListMoveTheRest)
{
    const std::wstring current = CurrentFolder();
    struct Case { const char* name; bool bom; std::wstring content; std::vector<std::wstring> items; };
    std::vector<Case> cases = {
        {"relative first, no byte-order mark", false, L"a\nC:\\x\\b\n", {current + L"\\a", L"C:\\x\\b"}},
        {"a root alone", true, L"\\\rC:\\y\r\\", {current.substr(0, 3), L"C:\\y", current.substr(0, 3)}},
    };
    Case many = {"300 relative lines between absolute ones", true, L"C:\\first\r\n", {L"C:\\first"}};
    for (int i = 0; i < 300; ++i) {
        many.content += L"r" + std::to_wstring(i) + (i % 3 == 0 ? L"\n" : L"\r\n");
        many.items.push_back(current + L"\\r" + std::to_wstring(i));
    }
    many.content += L"C:\\last";
    many.items.push_back(L"C:\\last");
    cases.push_back(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        ASSERT_EQ(LoadList(c.content, c.bom), (int)c.items.size());
        EXPECT_EQ(Items(), c.items);
    }
}

// A list's size is read whole, all 64 bits of it: one of 4 GiB or more (or
// one whose read and terminator would wrap the 32-bit exe's sizes) is
// refused with no items, never cut to the bits that fit.
LARGE_INTEGER gFakeListSize;
BOOL WINAPI FakeListSize(HANDLE, PLARGE_INTEGER size)
{
    *size = gFakeListSize;
    return TRUE;
}

TEST_F(ItemsTest, ListOfFourGigabytesOrMoreIsRefusedNotCut)
{
    const std::wstring content = L"C:\\a\\one.txt\r\nC:\\a\\two.txt\r\n";
    const long long bytes = 2 + 2 * (long long)content.size();
    struct Case { const char* name; long long size; int items; };
    const Case cases[] = {
        {"the real size", bytes, 2},
        {"4 GiB more than the real size", 0x100000000ll + bytes, 0},
        {"exactly 4 GiB", 0x100000000ll, 0},
        {"4 GiB less 4 bytes: the read and its terminator would wrap", 0xFFFFFFFCll, 0},
        {"far beyond", 0x7000000000000000ll, 0},
    };
    gSys.GetFileSizeEx = FakeListSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        gFakeListSize.QuadPart = c.size;
        EXPECT_EQ(LoadList(content, true), c.items);
        EXPECT_EQ(gItems.count, (SIZE_T)c.items);
    }
}

// A list whose size the 32-bit exe's heap cannot give (3 GiB, beyond the
// 2 GiB of a 32-bit process) is refused whole: no items, so the run ends
// with 2, never with the part of the list that fitted. The 64-bit exe may
// get the block, and then reads the file whole.
TEST_F(ItemsTest, ListTheHeapCannotHoldIsRefusedWhole)
{
    const std::wstring content = L"C:\\a\\one.txt\r\nC:\\a\\two.txt\r\n";
    gSys.GetFileSizeEx = FakeListSize;
    gFakeListSize.QuadPart = 0xC0000000ll;
    int items = LoadList(content, true);
    EXPECT_EQ(gItems.count, (SIZE_T)items);
    if (sizeof(void*) == 4)
        EXPECT_EQ(items, 0);
    else
        EXPECT_TRUE(items == 0 || items == 2) << items;
}

TEST_F(ItemsTest, NoItemsCases)
{
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"empty", ""}, {"bom only", "\xFF\xFE"}, {"empty lines", std::string("\xFF\xFE\r\0\n\0\r\0\n\0", 10)},
    };
    for (const Case& c : cases) {
        ResetRunState();
        WriteBytes(list, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(LoadItems((L"@" + list).c_str(), L"D:\\l", false), 0) << c.name;
    }
    ResetRunState();
    EXPECT_EQ(LoadItems((L"@" + dir + L"\\missing.txt").c_str(), L"D:\\l", false), 0);
}

TEST_F(ItemsTest, SingleItemAndDefaultLinkName)
{
    ASSERT_EQ(LoadItems(L"C:\\a\\b.txt", L"D:\\links\\", false), 1);
    EXPECT_STREQ(TextOf(&gSource), L"C:\\a\\b.txt");
    EXPECT_STREQ(ItemPath(0), L"C:\\a\\b.txt");
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\links\\b.txt");
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\a\\");

    ResetRunState();
    ASSERT_EQ(LoadItems(L"C:\\dir\\", L"D:\\links", false), 1);
    EXPECT_STREQ(TextOf(&gSource), L"C:\\dir");
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\links\\dir");

    // A list with one line behaves like a single item.
    ResetRunState();
    ASSERT_EQ(LoadList(L"C:\\a\\b.txt\r\n", true, L"D:\\links"), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\links\\b.txt");

    // A drive root keeps its backslash: "C:" alone is the current folder
    // of drive C, not the root.
    ResetRunState();
    ASSERT_EQ(LoadItems(L"C:\\", L"D:\\links", false), 1);
    EXPECT_STREQ(ItemPath(0), L"C:\\");
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\links\\");
    ResetRunState();
    ASSERT_EQ(LoadList(L"C:\\\r\nD:\\x\\\r\n", true), 2);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"C:\\", L"D:\\x"}));

    // The name is that of the item as resolved: "/" separates like "\\",
    // "." and ".." are resolved first; a drive root has none and the
    // destination keeps no name part.
    std::wstring current = CurrentFolder();
    struct Case { const wchar_t* line; std::wstring destination; };
    const Case cases[] = {
        {L"C:\\x\\a/b.txt\r\n", L"D:\\links\\b.txt"},
        {L"C:\\x\\A\\.\r\n", L"D:\\links\\A"},
        {L"C:\\x\\A\\f.txt\\..\r\n", L"D:\\links\\A"},
        {L"C:\\x\\A/\r\n", L"D:\\links\\A"},
        {L".\r\n", L"D:\\links\\" + current.substr(current.rfind(L'\\') + 1)},
        {L"C:\\x\\..\r\n", L"D:\\links\\"},
    };
    for (const Case& c : cases) {
        ResetRunState();
        ASSERT_EQ(LoadList(c.line, true, L"D:\\links"), 1);
        EXPECT_EQ(std::wstring(TextOf(&gDestination)), c.destination) << c.line;
    }

    // A drive root as destination has its backslash already: the default
    // name follows it directly, and the folder splits off as "D:".
    ResetRunState();
    ASSERT_EQ(LoadItems(L"C:\\a\\b.txt", L"D:/", false), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\b.txt");
    ASSERT_TRUE(SplitDestination());
    EXPECT_STREQ(TextOf(&gDestination), L"D:");

    // With /n the destination keeps its own last component.
    ResetRunState();
    ASSERT_EQ(LoadItems(L"C:\\a\\b.txt", L"D:\\links\\new.txt", true), 1);
    EXPECT_STREQ(TextOf(&gDestination), L"D:\\links\\new.txt");
}

TEST_F(ItemsTest, BaseFolderFromCommandLineIsKept)
{
    WideString::Assign(&gBaseFolder, L"C:\\given", WholeText);
    ASSERT_EQ(LoadItems(L"C:\\src\\sub\\f.txt", L"D:\\l", false), 1);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\given");

    ResetRunState();
    ASSERT_EQ(LoadList(L"C:\\src\\sub\\f.txt\r\nC:\\x\\y\r\n", true), 2);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\src\\sub\\");

    // One switched off (/r=<text> then /r-) is not brought into the form at
    // the door: it stays as given, and one without a full form does not end
    // the run. Switched on, that one does.
    const struct { const wchar_t* text; bool on; int items; } switched[] = {
        {L"C:\\x\\..\\y\\", false, 1}, {L"1:\\no form", false, 1}, {L"1:\\no form", true, 0}};
    for (const auto& c : switched) {
        ResetRunState();
        WideString::Assign(&gBaseFolder, c.text, WholeText);
        gUseBaseFolder = c.on;
        EXPECT_EQ(LoadItems(L"C:\\src\\f.txt", L"D:\\l", false), c.items) << c.text;
        EXPECT_EQ(gRunStatus, c.items == 0 ? ExitPassedOver : 0) << c.text;
        if (!c.on)
            EXPECT_STREQ(TextOf(&gBaseFolder), c.text);
    }

    // A share itself as the first item: the share is the base folder.
    ResetRunState();
    ASSERT_EQ(LoadItems(L"\\\\srv\\share", L"D:\\l", false), 1);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"\\\\srv\\share\\");

    // A first line without a full form gives no folder: the next one does.
    ResetRunState();
    ASSERT_EQ(LoadList(L"1:\\no\\f.txt\r\nC:\\x\\y\r\n", true), 2);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\x\\");

    ResetRunState();
    gStartIndex = 1;
    ASSERT_EQ(LoadList(L"rel.txt\r\nC:\\x\\y\r\n", true), 2);
    EXPECT_EQ(std::wstring(TextOf(&gBaseFolder)), CurrentFolder() + L"\\");
    EXPECT_EQ(gObjectCount, 1);
}

TEST_F(ItemsTest, RelativeSourceIsResolved)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    SetCurrentDirectoryW(dir.c_str());
    WriteUtf16File(list, L"x\r\n", true);
    EXPECT_EQ(LoadItems(L"@list.txt", L"out", false), 1);
    SetCurrentDirectoryW(current);
    EXPECT_STREQ(TextOf(&gSource), (L"@" + list).c_str());
    EXPECT_STREQ(TextOf(&gDestination), (dir + L"\\out\\x").c_str());
}

TEST_F(ItemsTest, UnresolvableArgumentsEndTheRunWithPassedOver)
{
    std::wstring tooLong = L"C:\\" + std::wstring(1100, L'p');
    EXPECT_EQ(LoadItems(L"C:\\a\\b.txt", tooLong.c_str(), false), 0);
    EXPECT_EQ(gRunStatus, ExitPassedOver);
    ResetRunState();
    EXPECT_EQ(LoadItems(tooLong.c_str(), L"D:\\l", false), 0);
    EXPECT_EQ(gRunStatus, ExitPassedOver);
}

// The destination's folders are read as Windows reads them; one it would
// read as a device or a stream, or one holding a character no name may
// hold, ends the run before any link, while with /n the last component
// stays the name to check later. The base folder takes the items' own form:
// its names keep their trailing dots and spaces, as the items' names do.
TEST_F(ItemsTest, DestinationAndBaseFolderTakeTheirForms)
{
    struct Case {
        const wchar_t* destination;
        bool named;
        const wchar_t* base;
        bool baseOn;
        const wchar_t* formed;     // null: the run ends with 3
        const wchar_t* formedBase; // the base folder's form, when it is on
    };
    const Case cases[] = {
        {L"D:\\dst\\sub.\\", false, nullptr, false, L"D:\\dst\\sub\\b.txt", nullptr},
        {L"D:\\dst\\sp \\deep", false, nullptr, false, L"D:\\dst\\sp\\deep\\b.txt", nullptr},
        {L"D:\\dst.\\named.", true, nullptr, false, L"D:\\dst\\named.", nullptr},
        {L"D:\\dst\\con", true, nullptr, false, L"D:\\dst\\con", nullptr},
        {L"D:\\dst\\x?y", true, nullptr, false, L"D:\\dst\\x?y", nullptr},
        {L"D:\\dst\\*\\*.*", true, nullptr, false, L"D:\\dst\\*\\*.*", nullptr},
        {L"D:\\dst\\*", false, nullptr, false, L"D:\\dst\\*\\b.txt", nullptr},
        {L"D:\\dst2\\con\\", false, nullptr, false, nullptr, nullptr},
        {L"D:\\Nul.txt\\x", true, nullptr, false, nullptr, nullptr},
        {L"D:\\x:y\\", false, nullptr, false, nullptr, nullptr},
        // A character no name may hold, in any folder of the destination.
        {L"D:\\d|st\\", false, nullptr, false, nullptr, nullptr},
        {L"D:\\dst\\t\tab", false, nullptr, false, nullptr, nullptr},
        {L"D:\\a<b\\x", true, nullptr, false, nullptr, nullptr},
        {L"D:\\a>b", false, nullptr, false, nullptr, nullptr},
        {L"D:\\\"q\"\\x", true, nullptr, false, nullptr, nullptr},
        {L"D:\\dst\\x?y\\", false, nullptr, false, nullptr, nullptr},
        {L"D:\\dst\\*\\*\\*.*", true, nullptr, false, nullptr, nullptr},
        {L"D:\\dst\\a*\\*.*", true, nullptr, false, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\a. \\", true, L"D:\\dst\\b.txt", L"C:\\a. \\"},
        {L"D:\\dst", false, L"C:\\A\\", true, L"D:\\dst\\b.txt", L"C:\\A\\"},
        {L"D:\\dst", false, L"C:\\com1\\", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\com1\\", false, L"D:\\dst\\b.txt", nullptr},
        {L"D:\\dst", false, L"C:\\s?c\\", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\s*", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\a|b\\", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\t\tab\\", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\<a>\\", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\\"a\"\\", true, nullptr, nullptr},
        {L"D:\\dst", false, L"C:\\a:b\\", true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ResetRunState();
        if (c.base != nullptr)
            WideString::Assign(&gBaseFolder, c.base, WholeText);
        gUseBaseFolder = c.baseOn;
        int count = LoadItems(L"C:\\a\\b.txt", c.destination, c.named);
        EXPECT_EQ(count, c.formed != nullptr ? 1 : 0) << c.destination << L" | " << (c.base ? c.base : L"");
        if (c.formed == nullptr) {
            EXPECT_EQ(gRunStatus, ExitPassedOver) << c.destination;
            continue;
        }
        EXPECT_STREQ(TextOf(&gDestination), c.formed);
        if (c.baseOn)
            EXPECT_STREQ(TextOf(&gBaseFolder), c.formedBase);
    }
}

// The base folder made of the first item's folder takes the same form, so
// that the elevated copy reads it back alike and the items lie below it; one
// Windows would read as a device ends a run that uses it and only shows when
// it is off.
TEST_F(ItemsTest, DefaultBaseFolderTakesTheBaseFolderForm)
{
    gUseBaseFolder = true;
    ASSERT_EQ(LoadItems(L"C:\\x\\sub.\\a.txt", L"D:\\l", false), 1);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\x\\sub.\\");

    ResetRunState();
    gUseBaseFolder = true;
    EXPECT_EQ(LoadItems(L"C:\\x\\con\\a.txt", L"D:\\l", false), 0);
    EXPECT_EQ(gRunStatus, ExitPassedOver);

    ResetRunState();
    ASSERT_EQ(LoadItems(L"C:\\x\\con\\a.txt", L"D:\\l", false), 1);
    EXPECT_STREQ(TextOf(&gBaseFolder), L"C:\\x\\con\\");
    EXPECT_EQ(gRunStatus, 0);
}

struct SplitCase {
    const wchar_t* destination;
    bool ok;
    const wchar_t* folder;
    const wchar_t* nameMask;
    const wchar_t* extMask;
};

TEST(SplitDestinationTest, Table)
{
    const SplitCase cases[] = {
        {L"D:\\links\\new.txt", true, L"D:\\links", L"new", L"txt"},
        {L"D:\\links\\*.lnk", true, L"D:\\links", L"*", L"lnk"},
        {L"D:\\links\\readme", true, L"D:\\links", L"readme", L""},
        {L"D:\\links\\.cfg", true, L"D:\\links", L"", L"cfg"},
        {L"D:\\links\\x.tar.gz", true, L"D:\\links", L"x", L"tar.gz"},
        {L"D:\\links\\*\\*.*", true, L"D:\\links", L"*", L"*"},
        {L"D:\\links\\a*\\*.*", true, L"D:\\links\\a*", L"*", L"*"},
        {L"D:\\l\\*\\*\\*.*", true, L"D:\\l\\*", L"*", L"*"},
        {L"\\\\srv\\share\\*.*", true, L"\\\\srv\\share", L"*", L"*"},
        {L"D:\\links\\", false, nullptr, nullptr, nullptr},
        // "." and ".." name nothing, and the relaunch could not carry them.
        {L"D:\\links\\.", false, nullptr, nullptr, nullptr},
        {L"D:\\links\\..", false, nullptr, nullptr, nullptr},
        {L"D:\\links\\...", true, L"D:\\links", L"", L".."},
        {L"D:\\links\\.x", true, L"D:\\links", L"", L"x"},
        {L"D:\\a.b\\name", true, L"D:\\a.b", L"name", L""},
        {L"D:\\*.*", true, L"D:", L"*", L"*"},
        {L"D:\\*\\*.*", true, L"D:", L"*", L"*"},
        // A share's root is no folder a link can be named in, and its
        // server or share is no placeholder level: "\\*\*x" would
        // otherwise leave "\" and links named "\\<name>", on a server.
        {L"\\\\srv\\share", false, nullptr, nullptr, nullptr},
        {L"\\\\*\\*x", false, nullptr, nullptr, nullptr},
        {L"\\\\srv\\*\\*.*", true, L"\\\\srv\\*", L"*", L"*"},
        {L"\\\\srv\\share\\*\\*.*", true, L"\\\\srv\\share", L"*", L"*"},
    };
    for (const SplitCase& c : cases) {
        ResetRunState();
        WideString::Assign(&gDestination, c.destination, WholeText);
        ASSERT_EQ(SplitDestination(), c.ok) << c.destination;
        if (!c.ok)
            continue;
        EXPECT_STREQ(TextOf(&gDestination), c.folder) << c.destination;
        EXPECT_STREQ(TextOf(&gNameMask), c.nameMask) << c.destination;
        EXPECT_STREQ(TextOf(&gExtMask), c.extMask) << c.destination;
    }
}

// The destination comes in its full form (from the command line or the
// dialog): the split only takes it apart and never resolves it again.
TEST(SplitDestinationTest, TakesTheTextApartOnly)
{
    ResetRunState();
    WideString::Assign(&gDestination, L"sub\\*.*", WholeText);
    ASSERT_TRUE(SplitDestination());
    EXPECT_STREQ(TextOf(&gDestination), L"sub");

    ResetRunState();
    WideString::Assign(&gDestination, L"nobackslash", WholeText);
    EXPECT_FALSE(SplitDestination());
    WideString::Assign(&gDestination, L"", 0);
    EXPECT_FALSE(SplitDestination());
}

} // namespace
