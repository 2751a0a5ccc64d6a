// Links only where the user asked: paths from outside in any spelling give
// the same links, a name the masks make is checked and never resolved, a
// folder in the way is told from a file in the way, and the elevated copy
// starts where the first process stood. Runs of the real program.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "tree_fixture.h"
#include "platform.h"

namespace {

std::wstring Slashed(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

class LinkPlaces : public TreeFixture {
protected:
    LinkPlaces() : TreeFixture(L"places_") {}
    int Run(const std::wstring& arguments) { return RunProgram(ProductExe(), arguments); }
};

// A name the masks make is ".." or "." (a folder "..x" or ".cfg" under the
// mask "*"): never resolved to the destination's parent or the destination
// itself; the item is passed over and nothing lands outside dst.
TEST_F(LinkPlaces, NameOfDotsFromTheMasksIsPassedOver)
{
    MakeFile(L"..x\\e.txt");
    MakeFile(L".cfg\\g.txt");
    MakeFile(L"t.txt");
    struct Case { const wchar_t* item; const wchar_t* destination; };
    const Case cases[] = {
        {L"..x", L"\\*"},      // ".." + "" -> ".."
        {L".cfg", L"\\*"},     // "" + "." + "" -> "."
        {L"t.txt", L"\\..."},  // the masks "" and ".." -> "..."
        {L"t.txt", L"\\*. ."}, // "t" + ". ." -> dots and spaces at the end only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.item) + L" -> " + c.destination);
        EXPECT_EQ(Run(L"/q /n /l=1 " + Q(src + L"\\" + c.item) + L" " + Q(dst + L"\\sub" + c.destination)),
                  c.destination == std::wstring(L"\\*. .") ? 0 : 3);
        EXPECT_EQ(FolderNames(root), (std::vector<std::wstring>{L"dst", L"src"}));
        EXPECT_FALSE(PathExists(dst + L"\\e.txt"));
        EXPECT_FALSE(PathExists(dst + L"\\g.txt"));
        EXPECT_FALSE(PathExists(dst + L"\\sub\\e.txt"));
        EXPECT_FALSE(PathExists(dst + L"\\sub\\g.txt"));
    }
    // The last case keeps what is left of the name: "t".
    EXPECT_EQ(FolderNames(dst + L"\\sub"), std::vector<std::wstring>{L"t"});
}

// Trailing dots and spaces of a composed name are dropped, as the platform
// does for a name it is given without the long-path prefix.
TEST_F(LinkPlaces, TrailingDotsAndSpacesLeaveTheComposedName)
{
    std::wstring f = MakeFile(L"f.txt");
    struct Case { const wchar_t* destination; const wchar_t* name; };
    const Case cases[] = {
        {L"named.", L"named"},
        {L"*.", L"f"},
        {L"*.txt.. ", L"f.txt"},
        {L"x .", L"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        EXPECT_EQ(Run(L"/q /n " + Q(f) + L" " + Q(dst + L"\\" + c.destination)), 0);
        EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{c.name});
        EXPECT_TRUE(SameFile(dst + L"\\" + c.name, f));
    }
}

// A name Windows would read as a device or a stream, or with a wildcard,
// is never made, whether the masks compose it or an item brings it: the
// item is passed over (exit code 3) and the destination stays empty.
TEST_F(LinkPlaces, DeviceAndStreamNamesAreNeverMade)
{
    std::wstring a = MakeFile(L"a.txt");
    const wchar_t* const names[] = {L"con",     L"NUL",      L"aux.txt",  L"com1.log", L"lpt1",  L"conin$",
                                    L"CONOUT$", L"Con .txt", L"prn.",     L"COM\u00B9", L"x:y",  L"a.txt:s",
                                    L"*x*.*"};
    for (const wchar_t* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(L"/q /n " + Q(a) + L" " + Q(dst + L"\\" + name)), 3);
        EXPECT_TRUE(FolderNames(dst).empty());
        EXPECT_EQ(FolderNames(root), (std::vector<std::wstring>{L"dst", L"src"}));
    }
    // An item whose own name is a device name: its link would bear it.
    // The other item of the list is linked.
    std::wstring nul = src + L"\\nul.txt";
    WriteAnsiFile(L"\\\\?\\" + nul, "device name");
    WriteUtf16File(list, nul + L"\r\n" + a + L"\r\n");
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 3);
    EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{L"a.txt"});
    EXPECT_EQ(Run(L"/q " + Q(nul) + L" " + Q(dst)), 3);
    EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{L"a.txt"});
}

// A destination or base folder with a folder Windows would read as a device
// or a stream ends the run before any link, and nothing is made.
TEST_F(LinkPlaces, DeviceOrStreamFolderInDestinationOrBaseFolderEndsTheRun)
{
    std::wstring a = MakeFile(L"a.txt");
    const std::wstring runs[] = {
        Q(a) + L" " + Q(root + L"\\dst2\\con\\"),
        Q(a) + L" " + Q(root + L"\\dst2\\Aux.d\\deep"),
        L"/n " + Q(a) + L" " + Q(root + L"\\dst2\\lpt\u00B2 .\\x.txt"),
        Q(a) + L" " + Q(root + L"\\dst2\\x:y\\"),
        L"/n /r=" + Q(src + L"\\nul\\") + L" " + Q(a) + L" " + Q(dst + L"\\*\\*.*"),
    };
    for (const std::wstring& arguments : runs) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(Run(L"/q " + arguments), 3);
        EXPECT_EQ(FolderNames(root), (std::vector<std::wstring>{L"dst", L"src"}));
        EXPECT_TRUE(FolderNames(dst).empty());
    }
}

// The destination's folders take the form Windows gives them: "sub." is
// the folder sub, "sp " the folder sp. No folder ending in a dot or a space
// is ever made.
TEST_F(LinkPlaces, DestinationFoldersEndingInADotOrSpaceTakeWindowsForm)
{
    std::wstring a = MakeFile(L"a.txt");
    struct Case { std::wstring arguments; std::wstring folder; std::wstring link; };
    const Case cases[] = {
        {Q(a) + L" " + Q(dst + L"\\sub.\\"), L"sub", dst + L"\\sub\\a.txt"},
        {Q(a) + L" " + Q(dst + L"\\sp \\deep"), L"sp", dst + L"\\sp\\deep\\a.txt"},
        {L"/n " + Q(a) + L" " + Q(dst + L"\\d. .\\named."), L"d", dst + L"\\d\\named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        EXPECT_EQ(Run(L"/q " + c.arguments), 0);
        EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{c.folder});
        EXPECT_TRUE(SameFile(c.link, a));
    }
}

// In the items' trees: a partial-path folder or a duplicated entry whose
// name Windows would read otherwise (a trailing dot or space, a device) is
// passed over; everything else is linked, and the run ends with 3.
TEST_F(LinkPlaces, ItemFoldersWindowsWouldReadOtherwiseArePassedOver)
{
    std::wstring ok = MakeFile(L"A\\ok.txt");
    for (const wchar_t* folder : {L"A\\sub.", L"A\\sp ", L"A\\lpt1"}) {
        CreateDirectoryW((L"\\\\?\\" + src + L"\\" + folder).c_str(), nullptr);
        WriteAnsiFile(L"\\\\?\\" + src + L"\\" + folder + L"\\f.txt", "inside");
    }
    for (const wchar_t* file : {L"A\\con", L"A\\dot.", L"A\\Nul.txt"})
        WriteAnsiFile(L"\\\\?\\" + src + L"\\" + file, "file");

    EXPECT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\A") + L" " + Q(dst)), 3);
    EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{L"A"});
    EXPECT_EQ(FolderNames(dst + L"\\A"), std::vector<std::wstring>{L"ok.txt"});
    EXPECT_TRUE(SameFile(dst + L"\\A\\ok.txt", ok));

    // As partial paths below the base folder.
    RemoveTree(dst);
    CreateDirectoryW(dst.c_str(), nullptr);
    WriteUtf16File(list, src + L"\\A\\sub.\\f.txt\r\n" + src + L"\\A\\sp \\f.txt\r\n" + src +
                             L"\\A\\lpt1\\f.txt\r\n" + ok + L"\r\n");
    EXPECT_EQ(Run(L"/q /n /r=" + Q(src + L"\\") + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\*\\*.*")), 3);
    EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{L"A"});
    EXPECT_EQ(FolderNames(dst + L"\\A"), std::vector<std::wstring>{L"ok.txt"});
}

// A folder duplicated into itself: the duplicated tree never descends into
// the folder the run makes for the item (or uses as it is), a folder it made
// on the way to the destination, or the destination folder, wherever the
// search lists them. Wine lists a folder as it was when the search began,
// so the item's folder is there before the run in one case.
TEST_F(LinkPlaces, FolderDuplicatedIntoItselfDoesNotNest)
{
    struct Case { const wchar_t* destination; const wchar_t* linkFolder; bool destinationThere; bool linkFolderThere; };
    const Case cases[] = {
        {L"A\\", L"A\\A", false, false},
        {L"A\\", L"A\\A", false, true},
        {L"A\\x\\y", L"A\\x\\y\\A", false, false},
        {L"A\\out", L"A\\out\\A", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        RemoveTree(src);
        CreateDirectoryW(src.c_str(), nullptr);
        std::wstring f = MakeFile(L"A\\f.txt"), g = MakeFile(L"A\\B\\g.txt");
        if (c.destinationThere)
            MakeFile(std::wstring(c.destination) + L"\\kept.txt");
        if (c.linkFolderThere)
            CreateDirectoryW((src + L"\\" + c.linkFolder).c_str(), nullptr);
        EXPECT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\A") + L" " + Q(src + L"\\" + c.destination)), 0);
        std::wstring made = src + L"\\" + c.linkFolder;
        EXPECT_EQ(FolderNames(made), (std::vector<std::wstring>{L"B", L"f.txt"}));
        EXPECT_EQ(FolderNames(made + L"\\B"), std::vector<std::wstring>{L"g.txt"});
        EXPECT_TRUE(SameFile(made + L"\\f.txt", f));
        EXPECT_TRUE(SameFile(made + L"\\B\\g.txt", g));
    }
}

// The destination inside the duplicated tree, reached by another name than
// the one the search lists it by: an 8.3 name (read back from the system,
// never guessed), another case, a drive letter that means it, a linked
// folder on the way. The run knows its own folders by the file system's
// identity, so the tree is duplicated once, without the destination. Under
// Wine the letter is a link in the prefix's dosdevices, which shows the
// same volume as a substituted drive does on Windows (a drive of Wine's
// mount manager is a volume of its own, with a serial number of its own).
TEST_F(LinkPlaces, DestinationByAnotherNameIsNotDuplicatedIntoItself)
{
    std::wstring f = MakeFile(L"A\\f.txt"), g = MakeFile(L"A\\B\\g.txt");
    std::wstring longName = src + L"\\A\\LongDestination";
    ASSERT_TRUE(CreateDirectoryW(longName.c_str(), nullptr));
    std::wstring shortName = ShortPathOf(longName);
    ASSERT_FALSE(shortName.empty()) << GetLastError();
    bool letterMade = LinkLetterToFolder(L'Q', longName);
    std::wstring linked = root + L"\\linked";
    struct Case { const char* name; std::wstring destination; bool available; };
    std::vector<Case> cases = {
        {"its 8.3 name", shortName, std::wstring(shortName) != longName},
        {"another case", src + L"\\a\\LONGDESTINATION", true},
        {"another drive letter", L"Q:\\", letterMade},
        {"a linked folder on the way", linked + L"\\LongDestination",
         UnderWine() && MakeUnixFolderLink(linked, UnixPath(src + L"\\A"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.available) {
            std::printf("  (%s: not available here)\n", c.name);
            continue;
        }
        RemoveTree(longName);
        ASSERT_TRUE(CreateDirectoryW(longName.c_str(), nullptr));
        EXPECT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\A") + L" " + Q(c.destination)), 0) << c.destination;
        std::wstring made = longName + L"\\A";
        EXPECT_EQ(FolderNames(longName), std::vector<std::wstring>{L"A"});
        EXPECT_EQ(FolderNames(made), (std::vector<std::wstring>{L"B", L"f.txt"}));
        EXPECT_EQ(FolderNames(made + L"\\B"), std::vector<std::wstring>{L"g.txt"});
        EXPECT_TRUE(SameFile(made + L"\\f.txt", f));
        EXPECT_TRUE(SameFile(made + L"\\B\\g.txt", g));
    }
    if (letterMade)
        LinkedLetterGone(L'Q');
    RemoveUnixLink(linked);
}

// A destination typed into the dialog with nothing after its last backslash
// names no link: the run ends with 3, and the folder's own name is not taken
// as a link name.
TEST_F(LinkPlaces, DialogDestinationEndingInABackslashNamesNoLink)
{
    MakeFile(L"a.txt");
    RunningProgram p = StartProgram(ProductExe(), Q(src + L"\\a.txt") + L" " + Q(dst));
    ASSERT_NE(p.process, nullptr);
    HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    ASSERT_NE(dialog, nullptr);
    // A folder Windows would read as a device keeps the dialog open.
    std::wstring device = dst + L"\\con\\*.*";
    SendMessageW(GetDlgItem(dialog, 1002), WM_SETTEXT, 0, (LPARAM)device.c_str());
    ClickButton(dialog, IDOK);
    Sleep(500);
    EXPECT_TRUE(IsWindowVisible(dialog));
    std::wstring typed = dst + L"\\links\\";
    SendMessageW(GetDlgItem(dialog, 1002), WM_SETTEXT, 0, (LPARAM)typed.c_str());
    ClickButton(dialog, IDOK);
    EXPECT_EQ(FinishProgram(&p), 3);
    EXPECT_TRUE(FolderNames(dst).empty());
    EXPECT_EQ(FolderNames(root), (std::vector<std::wstring>{L"dst", L"src"}));
}

// Folder duplication meets something else than a real folder at the link
// path: a file, or a folder link through which the entries would land
// elsewhere. Both are failures: a quiet run ends with 1, nothing is made.
TEST_F(LinkPlaces, FolderDuplicationStopsAtAFileOrLinkInTheWay)
{
    MakeFile(L"A\\f.txt");
    CreateDirectoryW((src + L"\\A\\E").c_str(), nullptr);
    CreateDirectoryW((src + L"\\A\\L").c_str(), nullptr);
    std::wstring elsewhere = MakeTempDir(L"places_elsewhere");
    // A real folder already there is used as it is.
    CreateDirectoryW((dst + L"\\A").c_str(), nullptr);
    CreateDirectoryW((dst + L"\\A\\L").c_str(), nullptr);
    EXPECT_EQ(Run(L"/q /l=2 /s- " + Q(src + L"\\A") + L" " + Q(dst)), 0);
    EXPECT_TRUE(IsFolder(dst + L"\\A\\E"));
    EXPECT_TRUE(SameFile(dst + L"\\A\\f.txt", src + L"\\A\\f.txt"));

    RemoveTree(dst);
    CreateDirectoryW(dst.c_str(), nullptr);
    Occupy(L"A\\E");
    EXPECT_EQ(Run(L"/q /l=2 /s- " + Q(src + L"\\A") + L" " + Q(dst)), 1);
    EXPECT_EQ(ReadAnsiFile(dst + L"\\A\\E"), "in the way");

    if (UnderWine()) {
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        CreateDirectoryW((dst + L"\\A").c_str(), nullptr);
        ASSERT_TRUE(MakeUnixFolderLink(dst + L"\\A\\E", UnixPath(elsewhere)));
        EXPECT_EQ(Run(L"/q /l=3 /s- " + Q(src + L"\\A") + L" " + Q(dst)), 1);
        EXPECT_TRUE(FolderNames(elsewhere).empty());
        StartUnixProgram(L"/bin/rm", L"-f " + UnixPath(dst) + L"/A/E");
        AwaitPresence(dst + L"\\A\\E", false);
    }
    RemoveTree(elsewhere);
}

// List lines with "/", with "\", with "." and ".." components, trailing
// separators and repeated separators give the same base folder, partial
// paths and links.
TEST_F(LinkPlaces, ListLinesInAnySpellingGiveTheSameLinks)
{
    std::wstring b = MakeFile(L"b.txt"), f = MakeFile(L"A\\f.txt");
    struct Case { const char* name; std::wstring lines; };
    const Case cases[] = {
        {"backslashes", b + L"\r\n" + f + L"\r\n"},
        {"slashes", Slashed(b) + L"\r\n" + Slashed(f) + L"\r\n"},
        {"mixed", src + L"/b.txt\r\n" + src + L"\\A/f.txt\r\n"},
        {"dot components", src + L"\\.\\b.txt\r\n" + src + L"\\A\\..\\A\\.\\f.txt\r\n"},
        {"doubled separators", src + L"\\\\b.txt\r\n" + src + L"//A\\\\f.txt\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        WriteUtf16File(list, c.lines);
        // "/r=" alone: the base folder is the first line's folder.
        EXPECT_EQ(Run(L"/q /r= " + Q(L"@" + list) + L" " + Q(dst)), 0);
        EXPECT_EQ(FolderNames(dst), (std::vector<std::wstring>{L"A", L"b.txt"}));
        EXPECT_TRUE(SameFile(dst + L"\\b.txt", b));
        EXPECT_TRUE(SameFile(dst + L"\\A\\f.txt", f));
    }
}

// A single list line that names a folder through "." or "..", or with a
// trailing separator of either kind, is linked under that folder's name.
TEST_F(LinkPlaces, SingleListLineIsNamedAfterTheResolvedItem)
{
    std::wstring f = MakeFile(L"A\\f.txt");
    const std::wstring lines[] = {
        src + L"\\A\\.", f + L"\\..", src + L"\\A/", src + L"\\A\\", src + L"\\A//", Slashed(src) + L"/A/./",
    };
    for (const std::wstring& line : lines) {
        SCOPED_TRACE(line);
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        WriteUtf16File(list, line + L"\r\n");
        EXPECT_EQ(Run(L"/q /l=1 " + Q(L"@" + list) + L" " + Q(dst)), 0);
        EXPECT_EQ(FolderNames(dst), std::vector<std::wstring>{L"A"});
        EXPECT_TRUE(SameFile(dst + L"\\A\\f.txt", f));
    }
}

// Source, destination and base folder given with "/", "." and ".." on the
// command line come to the same links as their plain spelling.
TEST_F(LinkPlaces, CommandLinePathsInAnySpelling)
{
    std::wstring f = MakeFile(L"A\\sub\\f.txt");
    WriteUtf16File(list, f + L"\r\n" + MakeFile(L"A\\g.txt") + L"\r\n");
    struct Case { std::wstring base, destination; };
    const Case cases[] = {
        {src + L"\\A", dst},
        {Slashed(src) + L"/A/", Slashed(dst) + L"/"},
        {src + L"\\x\\..\\A\\.", dst + L"\\.\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + L" | " + c.destination);
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        EXPECT_EQ(Run(L"/q /r=" + Q(c.base) + L" " + Q(L"@" + list) + L" " + Q(c.destination)), 0);
        EXPECT_TRUE(SameFile(dst + L"\\sub\\f.txt", f));
        EXPECT_TRUE(PathExists(dst + L"\\g.txt"));
        EXPECT_EQ(FolderNames(root), (std::vector<std::wstring>{L"dst", L"list.txt", L"src"}));
    }
}

} // namespace
