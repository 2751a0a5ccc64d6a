// The reparse-point tier: junctions and symbolic links made for real by the
// real program on real trees, read back from disk and compared byte for
// byte with the record that the program's own builder makes, and used to
// open files through them. It runs wherever the platform writes reparse
// points (found once per run by writing one junction in a temporary
// folder); elsewhere every test here is skipped with that reason.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "links/reparse_writer.h"
#include "platform.h"
#include "reparse_cases.h"
#include "tree_fixture.h"

namespace {

const char kNeedsSymlinkRight[] =
    "symbolic links need the symbolic-link privilege, which this token does not hold (an unelevated run: "
    "ReparseTier.QuietSymbolicLinkRunFollowsTheToken covers it)";

class ReparseTier : public TreeFixture {
protected:
    ReparseTier() : TreeFixture(L"tier_") {}
    void SetUp() override
    {
        const std::string& refused = ReparsePointsRefusedReason();
        if (!refused.empty())
            GTEST_SKIP() << refused;
        TreeFixture::SetUp();
        exe = ProductExe();
    }
    int Run(const std::wstring& arguments) { return RunProgram(exe, arguments); }
    // A copy of the program next to a settings file of its own.
    void UseSettings(const std::string& ini)
    {
        std::wstring folder = root + L"\\app";
        CreateDirectoryW(folder.c_str(), nullptr);
        exe = folder + L"\\Quorvane.exe";
        ASSERT_TRUE(CopyFileW(ProductExe().c_str(), exe.c_str(), FALSE));
        WriteAnsiFile(folder + L"\\Quorvane.ini", "[Quorvane]\r\n" + ini);
    }
    void EmptyDestination()
    {
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
    }
    static DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }
    static bool IsReparsePoint(const std::wstring& path)
    {
        DWORD a = Attributes(path);
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    std::wstring exe;
};

TEST_F(ReparseTier, JunctionForAFolder)
{
    std::wstring folder = src + L"\\D";
    MakeFile(L"D\\f.txt", "through the junction");
    EXPECT_EQ(Run(L"/q /sd- " + Q(folder) + L" " + Q(dst + L"\\")), 0);

    std::wstring link = dst + L"\\D";
    ASSERT_TRUE(IsReparsePoint(link));
    EXPECT_NE(Attributes(link) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    std::vector<BYTE> record = ReadReparseRecord(link);
    EXPECT_EQ(record, BuiltRecord(LongForm(folder), folder, LinkFlagJunction));
    EXPECT_EQ(ReadStoredRecord(record).substitute, L"\\??\\" + folder);
    EXPECT_EQ(ReadAnsiFile(link + L"\\f.txt"), "through the junction");
    // Written through the junction, found in the folder.
    WriteAnsiFile(link + L"\\new.txt", "new");
    EXPECT_EQ(ReadAnsiFile(folder + L"\\new.txt"), "new");
}

// The symbolic links of the table shared with the NTFS volume tier.
TEST_F(ReparseTier, AbsoluteAndRelativeSymbolicLinksForFilesAndFolders)
{
    if (!TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << kNeedsSymlinkRight;
    for (const ReparseCaseFile& f : kReparseCaseFiles)
        MakeFile(f.path, f.content);
    for (const ReparseCase& c : kReparseCases) {
        if (c.flags == LinkFlagJunction)
            continue;   // JunctionForAFolder
        std::wstring target = root + L"\\" + c.target, link = root + L"\\" + c.link;
        ASSERT_EQ(Run(L"/q " + std::wstring(c.options) + L" " + Q(target) + L" " + Q(root + L"\\" + c.destination)), 0)
            << c.name;
        ASSERT_TRUE(IsReparsePoint(link)) << c.name;
        EXPECT_EQ((Attributes(link) & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder) << c.name;
        EXPECT_EQ(ReadReparseRecord(link), CaseRecord(c, target)) << c.name;
        EXPECT_EQ(ReadAnsiFile(link + CaseInnerFile(c)), CaseContent(c)) << c.name;
    }
}

// A relative link resolves from its own folder: moving the link's folder and
// its target's folder together keeps it working, while an absolute link to
// the same file is left pointing at the old place.
TEST_F(ReparseTier, RelativeLinksStillResolveAfterTheirTreeIsMoved)
{
    if (!TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << kNeedsSymlinkRight;
    std::wstring file = MakeFile(L"a.txt", "moved along");
    MakeFile(L"D\\f.txt", "moved folder");
    WriteUtf16File(list, file + L"\r\n" + src + L"\\D\r\n");
    ASSERT_EQ(Run(L"/q /sr " + Q(L"@" + list) + L" " + Q(dst + L"\\")), 0);
    ASSERT_EQ(Run(L"/q /s " + Q(file) + L" " + Q(dst + L"\\absolute\\")), 0);

    std::wstring moved = root + L"-moved";
    RemoveTree(moved);
    ASSERT_TRUE(MoveFileW(root.c_str(), moved.c_str())) << GetLastError();
    EXPECT_EQ(ReadAnsiFile(moved + L"\\dst\\a.txt"), "moved along");
    EXPECT_EQ(ReadAnsiFile(moved + L"\\dst\\D\\f.txt"), "moved folder");
    EXPECT_TRUE(IsReparsePoint(moved + L"\\dst\\absolute\\a.txt"));
    EXPECT_EQ(ReadAnsiFile(moved + L"\\dst\\absolute\\a.txt"), "");
    RemoveTree(moved);
}

// Read-only, hidden and system bits of the target go to the link on request;
// the link keeps its own bits (folder, reparse point).
TEST_F(ReparseTier, CopyAttributesToLinksMarksJunctions)
{
    std::wstring folder = src + L"\\H";
    MakeFile(L"H\\f.txt");
    const DWORD copied = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    struct Case { const char* setting; DWORD bits; };
    const Case cases[] = {
        {"CopyAttributesToLinks=1\r\n", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
        {"CopyAttributesToLinks=0\r\n", 0},
    };
    for (const Case& c : cases) {
        EmptyDestination();
        UseSettings(c.setting);
        ASSERT_EQ(Run(L"/q /sd- " + Q(folder) + L" " + Q(dst + L"\\")), 0) << c.setting;
        DWORD a = Attributes(dst + L"\\H");
        EXPECT_EQ(a & copied, c.bits) << c.setting;
        EXPECT_EQ(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
                  (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            << c.setting;
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ReparseTier, CopyAttributesToLinksMarksSymbolicLinks)
{
    if (!TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << kNeedsSymlinkRight;
    std::wstring file = MakeFile(L"a.txt");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    UseSettings("CopyAttributesToLinks=1\r\n");
    ASSERT_EQ(Run(L"/q /sf " + Q(file) + L" " + Q(dst + L"\\")), 0);
    DWORD a = Attributes(dst + L"\\a.txt");
    EXPECT_EQ(a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
              (DWORD)(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_NE(a & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(a & FILE_ATTRIBUTE_DIRECTORY, 0u);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((dst + L"\\a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A junction inside a duplicated tree: entered and duplicated with the
// switch on, linked as one entry (a junction to the junction) with it off.
TEST_F(ReparseTier, FollowLinkDirLevelsThroughAJunction)
{
    std::wstring f = MakeFile(L"tree\\f.txt");
    std::wstring elsewhere = root + L"\\elsewhere";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    WriteAnsiFile(elsewhere + L"\\g.txt", "g");
    std::wstring inner = src + L"\\tree\\linked";
    ASSERT_EQ(MakeJunction(inner, elsewhere), 0u);

    UseSettings("FollowLinkDirLevels=1\r\n");
    ASSERT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\tree") + L" " + Q(dst + L"\\")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\tree\\f.txt", f));
    EXPECT_TRUE(IsFolder(dst + L"\\tree\\linked"));
    EXPECT_FALSE(IsReparsePoint(dst + L"\\tree\\linked"));
    EXPECT_TRUE(SameFile(dst + L"\\tree\\linked\\g.txt", elsewhere + L"\\g.txt"));

    EmptyDestination();
    UseSettings("FollowLinkDirLevels=0\r\n");
    ASSERT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\tree") + L" " + Q(dst + L"\\")), 0);
    EXPECT_TRUE(SameFile(dst + L"\\tree\\f.txt", f));
    std::wstring link = dst + L"\\tree\\linked";
    ASSERT_TRUE(IsReparsePoint(link));
    EXPECT_EQ(ReadReparseRecord(link), BuiltRecord(LongForm(inner), inner, LinkFlagJunction));
    EXPECT_EQ(ReadAnsiFile(link + L"\\g.txt"), "g");
}

// A reparse point already at the link path is reported with 183 and left
// exactly as it was.
TEST_F(ReparseTier, ExistingReparsePointIsReportedWith183AndLeftAlone)
{
    MakeFile(L"D\\f.txt");
    std::wstring other = root + L"\\other";
    CreateDirectoryW(other.c_str(), nullptr);
    std::wstring link = dst + L"\\D";
    ASSERT_EQ(MakeJunction(link, other), 0u);
    std::vector<BYTE> before = ReadReparseRecord(link);
    ASSERT_FALSE(before.empty());

    // As the elevated copy: no dialog, but the error box.
    RunningProgram p = StartProgram(exe, L"/~1=0" + HeldFolderOption(dst) + L" /sd- " + Q(src + L"\\D") + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND box = WaitForWindow(p.processId, L"Quorvane", L"#32770");
    if (box == nullptr) {
        FinishProgram(&p, 1000);
        FAIL() << "no error box";
    }
    std::wstring text = MessageBoxText(box);
    EXPECT_NE(text.find(link), std::wstring::npos) << text;
    EXPECT_NE(text.find(SystemErrorText(ERROR_ALREADY_EXISTS)), std::wstring::npos) << text;
    SaveScreenshot(L"tier_existing_reparse_point");
    ClickButton(box, IDIGNORE);
    EXPECT_EQ(FinishProgram(&p), 90);
    EXPECT_EQ(ReadReparseRecord(link), before);
}

// Removes the symbolic-link privilege from this thread's token for its
// lifetime, as an ordinary user's process is without it.
struct WithoutSymlinkPrivilege {
    bool active = false;
    WithoutSymlinkPrivilege()
    {
        if (!ImpersonateSelf(SecurityImpersonation))
            return;
        HANDLE token = nullptr;
        if (OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &token)) {
            TOKEN_PRIVILEGES p = {};
            p.PrivilegeCount = 1;
            p.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
            active = LookupPrivilegeValueW(nullptr, L"SeCreateSymbolicLinkPrivilege", &p.Privileges[0].Luid) &&
                     AdjustTokenPrivileges(token, FALSE, &p, sizeof(p), nullptr, nullptr);
            CloseHandle(token);
        }
    }
    ~WithoutSymlinkPrivilege() { RevertToSelf(); }
};

// The system refuses a symbolic link without the privilege: the writer
// reports the system's code and nothing stays at the link path.
TEST_F(ReparseTier, RefusedLinkLeavesNothingBehind)
{
    MakeFile(L"a.txt");
    MakeFile(L"D\\f.txt");
    struct Case { const wchar_t* name; const wchar_t* relative; DWORD flags; };
    const Case cases[] = {
        {L"a.txt", L"..\\src\\a.txt", LinkFlagSymlink | LinkFlagRelative},
        {L"D", L"..\\src\\D", LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
    };
    for (const Case& c : cases) {
        std::wstring link = dst + L"\\" + c.name;
        BOOL made;
        DWORD error;
        {
            WithoutSymlinkPrivilege unprivileged;
            ASSERT_TRUE(unprivileged.active);
            made = WriteReparseLink(LongForm(link).c_str(), c.relative, c.relative, c.flags);
            error = GetLastError();
        }
        if (made)
            GTEST_SKIP() << "this system made a symbolic link without the privilege (developer mode)";
        EXPECT_EQ(error, (DWORD)ERROR_PRIVILEGE_NOT_HELD) << c.name;
        EXPECT_FALSE(PathExists(link)) << c.name;
    }
}

// Kinds that work across volumes, and those that do not: a hard link cannot
// leave its volume, a junction can.
TEST_F(ReparseTier, NativeKindsAcrossVolumes)
{
    std::wstring other = OtherVolumeDir(L"tier-native");
    if (other.empty())
        GTEST_SKIP() << "needs a second volume: no folder can be made outside the build folder's volume";
    std::wstring file = MakeFile(L"a.txt");
    MakeFile(L"D\\f.txt", "across");
    std::wstring folder = src + L"\\D";

    EXPECT_EQ(Run(L"/q /sf- " + Q(file) + L" " + Q(other + L"\\")), 1);
    EXPECT_FALSE(PathExists(other + L"\\a.txt"));

    EXPECT_EQ(Run(L"/q /sd- " + Q(folder) + L" " + Q(other + L"\\")), 0);
    EXPECT_EQ(ReadReparseRecord(other + L"\\D"), BuiltRecord(LongForm(folder), folder, LinkFlagJunction));
    EXPECT_EQ(ReadAnsiFile(other + L"\\D\\f.txt"), "across");
    RemoveTree(other);
}

// The conditional kinds fall back to an absolute symbolic link where a hard
// link cannot cross the volume or no relative path joins two drives; the
// unconditional relative kind reports it.
TEST_F(ReparseTier, ConditionalKindsFallBackAcrossVolumes)
{
    if (!TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << kNeedsSymlinkRight;
    std::wstring other = OtherVolumeDir(L"tier-fallback");
    if (other.empty())
        GTEST_SKIP() << "needs a second volume: no folder can be made outside the build folder's volume";
    std::wstring file = MakeFile(L"a.txt", "fallback");
    struct Case { const wchar_t* option; int exitCode; };
    const Case cases[] = {{L"/sf?", 0}, {L"/sfr?", 0}, {L"/sfr", 1}};
    for (const Case& c : cases) {
        std::wstring link = other + L"\\a.txt";
        RemoveTree(link);
        EXPECT_EQ(Run(L"/q " + std::wstring(c.option) + L" " + Q(file) + L" " + Q(other + L"\\")), c.exitCode)
            << c.option;
        if (c.exitCode != 0) {
            EXPECT_FALSE(PathExists(link)) << c.option;
            continue;
        }
        EXPECT_EQ(ReadReparseRecord(link), BuiltRecord(LongForm(file), file, LinkFlagSymlink)) << c.option;
        EXPECT_EQ(ReadAnsiFile(link), "fallback") << c.option;
    }
    RemoveTree(other);
}

// The build folder through the administrative share of its drive, where the
// system offers one to this user.
std::wstring ReachableShareOf(const std::wstring& path)
{
    if (path.size() < 3 || path[1] != L':')
        return L"";
    std::wstring unc = L"\\\\localhost\\" + path.substr(0, 1) + L"$" + path.substr(2);
    return PathExists(unc) ? unc : L"";
}

TEST_F(ReparseTier, NativeKindsRefuseANetworkShare)
{
    MakeFile(L"a.txt");
    MakeFile(L"D\\f.txt");
    std::wstring share = ReachableShareOf(src);
    if (share.empty())
        GTEST_SKIP() << "needs a network share: the drive's administrative share cannot be reached";
    // 665: neither a hard link nor a junction can reach a share.
    for (const wchar_t* item : {L"\\a.txt", L"\\D"}) {
        EmptyDestination();
        EXPECT_EQ(Run(L"/q /s- " + Q(share + item) + L" " + Q(dst + L"\\")), 1) << item;
        EXPECT_FALSE(PathExists(dst + item)) << item;
    }
}

TEST_F(ReparseTier, FolderOnANetworkShareBecomesAFolderSymbolicLink)
{
    if (!TokenHoldsSymlinkPrivilege())
        GTEST_SKIP() << kNeedsSymlinkRight;
    MakeFile(L"D\\f.txt", "over the share");
    std::wstring share = ReachableShareOf(src);
    if (share.empty())
        GTEST_SKIP() << "needs a network share: the drive's administrative share cannot be reached";
    std::wstring folder = share + L"\\D";
    ASSERT_EQ(Run(L"/q /sd? " + Q(folder) + L" " + Q(dst + L"\\")), 0);
    std::wstring link = dst + L"\\D";
    std::vector<BYTE> record = ReadReparseRecord(link);
    EXPECT_EQ(record, BuiltRecord(LongForm(folder), folder, LinkFlagSymlink | LinkFlagFolder));
    EXPECT_EQ(ReadStoredRecord(record).substitute, L"\\??\\UNC\\" + folder.substr(2));
    EXPECT_EQ(ReadAnsiFile(link + L"\\f.txt"), "over the share");
}

// A quiet run that asks for symbolic links: made where the token holds the
// right; without it the run ends at once with 1 and makes nothing (a run that
// is not quiet would relaunch itself elevated and the system would ask).
TEST_F(ReparseTier, QuietSymbolicLinkRunFollowsTheToken)
{
    std::wstring file = MakeFile(L"a.txt", "right");
    std::wstring link = dst + L"\\a.txt";
    if (TokenHoldsSymlinkPrivilege()) {
        EXPECT_EQ(Run(L"/q /sf " + Q(file) + L" " + Q(dst + L"\\")), 0);
        EXPECT_TRUE(IsReparsePoint(link));
        EXPECT_EQ(ReadAnsiFile(link), "right");
    } else {
        EXPECT_EQ(Run(L"/q /sf " + Q(file) + L" " + Q(dst + L"\\")), 1);
        EXPECT_FALSE(PathExists(link));
    }
}

} // namespace
