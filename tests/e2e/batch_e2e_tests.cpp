#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "tree_fixture.h"
#include "platform.h"

namespace {

class BatchEndToEnd : public TreeFixture {
protected:
    BatchEndToEnd() : TreeFixture(L"batch_") {}
    int Run(const std::wstring& arguments) { return RunProgram(ProductExe(), arguments); }
};

TEST_F(BatchEndToEnd, ListFileFormsLinkEveryItem)
{
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"b.txt"), c = MakeFile(L"c.txt"), d = MakeFile(L"d.txt");
    // CRLF ends, a tab inside a line, a line ending in a backslash.
    WriteUtf16File(list, a + L"\r\n" + b + L"\t" + c + L"\r\n" + d + L"\\\r\n", false);
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 0);
    for (const wchar_t* n : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"})
        EXPECT_TRUE(SameFile(dst + L"\\" + n, src + L"\\" + n)) << n;
}

TEST_F(BatchEndToEnd, ThreeHundredLinesWithByteOrderMark)
{
    std::wstring content;
    for (int i = 0; i < 300; ++i)
        content += MakeFile(L"f" + std::to_wstring(i) + L".dat") + L"\r\n";
    WriteUtf16File(list, content, true);
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 0);
    for (int i = 0; i < 300; ++i) {
        std::wstring n = L"\\f" + std::to_wstring(i) + L".dat";
        ASSERT_TRUE(SameFile(dst + n, src + n)) << i;
    }
}

// The file manager's button: /b /r="%P" "@%WL" "%T" with folders ending in
// a backslash; the partial path of the subfolder item is kept.
TEST_F(BatchEndToEnd, FileManagerButtonCommandKeepsPartialPaths)
{
    std::wstring a = MakeFile(L"a.txt"), s = MakeFile(L"sub\\s.txt"), t = MakeFile(L"sub\\deep\\t.txt");
    WriteUtf16File(list, a + L"\r\n" + s + L"\r\n" + t + L"\r\n", true);
    EXPECT_EQ(Run(L"/b /q /r=" + Q(src + L"\\") + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(dst + L"\\sub\\s.txt", s));
    EXPECT_TRUE(SameFile(dst + L"\\sub\\deep\\t.txt", t));
}

TEST_F(BatchEndToEnd, PartialPathCases)
{
    std::wstring a = MakeFile(L"x\\a.txt");
    std::wstring srcX = root + L"\\srcX";
    CreateDirectoryW(srcX.c_str(), nullptr);
    WriteAnsiFile(srcX + L"\\b.txt", "b");
    struct Case { std::wstring base; std::wstring item; std::wstring link; };
    std::wstring upper = src;
    upper[upper.size() - 1] = L'C'; // ...\srC: names compare without case
    const Case cases[] = {
        {src, a, dst + L"\\x\\a.txt"},
        {src + L"\\", a, dst + L"\\x\\a.txt"},
        {src, srcX + L"\\b.txt", dst + L"\\X\\b.txt"},
        {upper + L"\\", a, dst + L"\\x\\a.txt"},
    };
    for (const Case& c : cases) {
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        EXPECT_EQ(Run(L"/q /r=" + Q(c.base) + L" " + Q(c.item) + L" " + Q(dst + L"\\")), 0) << c.base;
        EXPECT_TRUE(SameFile(c.link, c.item)) << c.base << L" -> " << c.link;
    }
    // The item equal to the base folder is passed over: exit 3, no link.
    RemoveTree(dst);
    CreateDirectoryW(dst.c_str(), nullptr);
    EXPECT_EQ(Run(L"/q /r=" + Q(src) + L" " + Q(src) + L" " + Q(dst + L"\\")), 3);
    EXPECT_FALSE(PathExists(dst + L"\\src"));
}

// The base folder written by another name than the items carry: its 8.3
// name (read back from the system), a drive letter that means it, a linked
// folder on the way. It is the same folder, so every item keeps its partial
// path; the links never land flat in the destination. Under Wine the letter
// is a link in the prefix's dosdevices, as a substituted drive is on Windows.
TEST_F(BatchEndToEnd, BaseFolderByAnotherNameKeepsPartialPaths)
{
    std::wstring project = src + L"\\ProjectFolderLong";
    std::wstring a = MakeFile(L"ProjectFolderLong\\sub1\\a.txt"), b = MakeFile(L"ProjectFolderLong\\sub2\\deep\\b.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n", true);
    std::wstring shortName = ShortPathOf(project);
    ASSERT_FALSE(shortName.empty()) << GetLastError();
    bool letterMade = LinkLetterToFolder(L'P', project);
    std::wstring linked = root + L"\\linked";
    struct Case { const char* name; std::wstring base; bool available; };
    std::vector<Case> cases = {
        {"its 8.3 name", std::wstring(shortName) + L"\\", std::wstring(shortName) != project},
        {"a drive letter", L"P:\\", letterMade},
        {"a linked folder on the way", linked + L"\\ProjectFolderLong\\",
         UnderWine() && MakeUnixFolderLink(linked, UnixPath(src))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.available) {
            std::printf("  (%s: not available here)\n", c.name);
            continue;
        }
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        EXPECT_EQ(Run(L"/q /r=" + Q(c.base) + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\")), 0) << c.base;
        EXPECT_TRUE(SameFile(dst + L"\\sub1\\a.txt", a)) << c.base;
        EXPECT_TRUE(SameFile(dst + L"\\sub2\\deep\\b.txt", b)) << c.base;
        EXPECT_EQ(FolderNames(dst), (std::vector<std::wstring>{L"sub1", L"sub2"}));
    }
    if (letterMade)
        LinkedLetterGone(L'P');
    RemoveUnixLink(linked);
}

TEST_F(BatchEndToEnd, RenameMasks)
{
    std::wstring abc = MakeFile(L"a.b.c"), make = MakeFile(L"Makefile"), prof = MakeFile(L".profile"),
                 a = MakeFile(L"a.txt");
    struct Case { std::wstring item; std::wstring mask; std::wstring name; };
    const Case cases[] = {
        {abc, L"*.*", L"a.b.c"},       {make, L"*.bak", L"Makefile"}, {prof, L"x.*", L"x.profile"},
        {a, L"new.*", L"new.txt"},     {abc, L"*_old.*", L"a.b_old.c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(L"/q /n " + Q(c.item) + L" " + Q(dst + L"\\" + c.mask)), 0) << c.mask;
        EXPECT_TRUE(SameFile(dst + L"\\" + c.name, c.item)) << c.name;
    }
}

TEST_F(BatchEndToEnd, PlaceholderFolderAndFullLinkName)
{
    std::wstring s = MakeFile(L"sub\\s.txt");
    WriteUtf16File(list, s + L"\r\n" + MakeFile(L"top.txt") + L"\r\n", true);
    EXPECT_EQ(Run(L"/q /n /r=" + Q(src + L"\\") + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\*\\*.*")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\sub\\s.txt", s));
    EXPECT_FALSE(PathExists(dst + L"\\*"));

    EXPECT_EQ(Run(L"/q /n " + Q(s) + L" " + Q(dst + L"\\renamed.log")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\renamed.log", s));
}

TEST_F(BatchEndToEnd, ExitCodes)
{
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"b.txt"), c = MakeFile(L"c.txt");

    // 2: an empty list file.
    WriteUtf16File(list, L"", true);
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 2);

    // 3: a destination without a name part (a drive root loses its
    // backslash, and with /n nothing names the link).
    EXPECT_EQ(Run(L"/q /n " + Q(a) + L" " + Q(root.substr(0, 3))), 3);

    // 3: a drive root given as an item is never linked, not even under a
    // name of its own.
    EXPECT_EQ(Run(L"/q /n " + Q(root.substr(0, 3)) + L" " + Q(dst + L"\\rootlink")), 3);
    EXPECT_FALSE(PathExists(dst + L"\\rootlink"));

    // 3: an item passed over (a lone backslash line), the others linked.
    WriteUtf16File(list, a + L"\r\n\\\r\n" + b + L"\r\n", true);
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 3);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(dst + L"\\b.txt", b));

    // 1: a quiet run meets a failure (b's link exists now): a new link made
    // before it stays, the item after it is untouched.
    RemoveTree(dst + L"\\a.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n" + c + L"\r\n", true);
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 1);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_FALSE(PathExists(dst + L"\\c.txt"));

    // 90: the last item skipped (its failure lies below the resume count).
    EXPECT_EQ(Run(L"/q /~1=2 /~2=1" + ListBindingOptions(list) + HeldFolderOption(dst) + L" " + Q(L"@" + list) + L" " + Q(dst)), 0); // c is linked
    EXPECT_TRUE(SameFile(dst + L"\\c.txt", c));
    EXPECT_EQ(Run(L"/q /~1=2 /~2=1" + ListBindingOptions(list) + HeldFolderOption(dst) + L" " + Q(L"@" + list) + L" " + Q(dst)), 90); // now c fails, skipped

    // 0: a start index at the end of the list leaves nothing to do.
    EXPECT_EQ(Run(L"/q /~1=3" + ListBindingOptions(list) + HeldFolderOption(dst) + L" " + Q(L"@" + list) + L" " + Q(dst)), 0);
}

// ".." above the drive's root stays at the root: the links land where the
// full paths say, never below the program's current folder.
TEST_F(BatchEndToEnd, DotDotAboveTheRootStaysOnTheDrive)
{
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"b.txt");
    std::wstring drive = root.substr(0, 3); // "Z:\"
    std::wstring climbed = drive + L"..\\..\\";
    WriteUtf16File(list, climbed + a.substr(3) + L"\r\n" + drive + L"..\\" + b.substr(3) + L"\r\n", true);
    // The child runs in a folder of its own, where a relative path would land.
    std::wstring cwd = root + L"\\cwd";
    CreateDirectoryW(cwd.c_str(), nullptr);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(cwd.c_str());
    int code = Run(L"/q " + Q(L"@" + list) + L" " + Q(climbed + dst.substr(3) + L"\\.\\sub\\..\\"));
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(dst + L"\\b.txt", b));
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((cwd + L"\\*").c_str(), &found);
    int entries = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do
            entries += lstrcmpW(found.cFileName, L".") != 0 && lstrcmpW(found.cFileName, L"..") != 0;
        while (FindNextFileW(h, &found));
        FindClose(h);
    }
    EXPECT_EQ(entries, 0) << "something was made below the current folder";
}

// A U+0000 inside the list file ends one line, not the list: every item
// after it is linked and the run ends with 0.
TEST_F(BatchEndToEnd, NulCharacterInListEndsOnlyItsLine)
{
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"with space\\b c.txt"), c = MakeFile(L"c.txt");
    const std::wstring nul(1, L'\0');
    WriteUtf16File(list, a + L"\r\n" + nul + b + nul + L"\r\n" + c, true);
    EXPECT_EQ(Run(L"/q " + Q(L"@" + list) + L" " + Q(dst)), 0);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(dst + L"\\b c.txt", b));
    EXPECT_TRUE(SameFile(dst + L"\\c.txt", c));
}

TEST_F(BatchEndToEnd, MissingTargetInQuietRunAborts)
{
    std::wstring missing = src + L"\\missing.txt";
    EXPECT_EQ(Run(L"/q " + Q(missing) + L" " + Q(dst + L"\\sub\\")), 1);
    EXPECT_FALSE(PathExists(dst + L"\\sub"));
}

} // namespace

namespace {

// Folders duplicated into a destination whose folders do not exist yet:
// an empty folder and a tree of folders only have no file whose link would
// make the folders on its way.
TEST_F(BatchEndToEnd, DuplicatedFoldersWithoutFilesReachAMissingDestination)
{
    std::wstring empty = src + L"\\E", tree = src + L"\\T";
    for (const std::wstring& f : {empty, tree, tree + L"\\x", tree + L"\\x\\y", tree + L"\\z"})
        CreateDirectoryW(f.c_str(), nullptr);
    struct Case {
        std::wstring item;
        const wchar_t* levels;
        std::vector<const wchar_t*> folders;   // below dst\new\deeper
    };
    // One level of the tree would link its folders as junctions, which Wine
    // refuses; every level duplicates them.
    const Case cases[] = {
        {empty, L"/l=1", {L"\\E"}},
        {empty, L"/l=-1", {L"\\E"}},
        {tree, L"/l=-1", {L"\\T", L"\\T\\x", L"\\T\\x\\y", L"\\T\\z"}},
    };
    for (const Case& c : cases) {
        RemoveTree(dst);
        std::wstring target = dst + L"\\new\\deeper";
        SCOPED_TRACE(c.item + L" " + c.levels);
        EXPECT_EQ(Run(L"/q " + std::wstring(c.levels) + L" " + Q(c.item) + L" " + Q(target + L"\\")), 0);
        for (const wchar_t* f : c.folders)
            EXPECT_TRUE(IsFolder(target + f)) << f;
    }

    // Kept below its partial path, next to a file item.
    RemoveTree(dst);
    std::wstring sub = src + L"\\sub", a = MakeFile(L"a.txt");
    CreateDirectoryW(sub.c_str(), nullptr);
    CreateDirectoryW((sub + L"\\E").c_str(), nullptr);
    WriteUtf16File(list, a + L"\r\n" + sub + L"\\E\r\n");
    EXPECT_EQ(Run(L"/q /l=1 /r=" + Q(src + L"\\") + L" " + Q(L"@" + list) + L" " + Q(dst + L"\\")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(IsFolder(dst + L"\\sub\\E"));
}

// Wine refuses every junction: the refused link leaves no empty folder
// that would stand in the way of the next run.
TEST_F(BatchEndToEnd, RefusedJunctionLeavesNothingBehind)
{
    SKIP_UNLESS_WINE("Wine refuses every junction; ReparseTier.RefusedLinkLeavesNothingBehind makes Windows refuse "
                     "a symbolic link");
    std::wstring folder = src + L"\\F";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Run(L"/q /sd- " + Q(folder) + L" " + Q(dst + L"\\")), 1) << run;
        EXPECT_FALSE(PathExists(dst + L"\\F")) << run;
    }
}

} // namespace
