#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <shlwapi.h>
#include "links/item_link.h"
#include "links/error_prompt.h"
#include "links/reparse_writer.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/run_state.h"
#include "link_test_helpers.h"
#include "test_support.h"
#include "run/copy_drives.h"
#include "platform.h"

namespace {

// The fields of a sent reparse record that tell what was asked for.
struct Decoded {
    DWORD tag;
    DWORD flags;   // the symbolic link's flags field; 0 for a junction
    std::wstring substitute;
    std::wstring print;
};

Decoded Decode(const std::vector<BYTE>& r)
{
    auto u16 = [&](size_t at) { return (DWORD)(r[at] | r[at + 1] << 8); };
    Decoded d = {u16(0) | u16(2) << 16, 0, L"", L""};
    size_t path = d.tag == 0xA0000003 ? 16 : 20;
    if (path == 20)
        d.flags = u16(16) | u16(18) << 16;
    for (DWORD i = 0; i < u16(10); i += 2)
        d.substitute += (wchar_t)u16(path + u16(8) + i);
    for (DWORD i = 0; i < u16(14); i += 2)
        d.print += (wchar_t)u16(path + u16(12) + i);
    return d;
}

const DWORD TagJunction = 0xA0000003;
const DWORD TagSymlink = 0xA000000C;

class ItemLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState();
        LoadUiStrings(L"");
        UseLinkFakes();
        gCopyAttributesToLinks = false;
        src = MakeTempDir(L"items-src");
        dst = MakeTempDir(L"items-dst");
    }
    void TearDown() override { gCopyAttributesToLinks = false; }

    ItemOutcome Link(const std::wstring& link, const std::wstring& target, int levels = 0)
    {
        return CreateLinkForItem(&job, link.c_str(), target.c_str(), levels);
    }
    std::wstring File(const std::wstring& path, const char* content = "data")
    {
        WriteAnsiFile(path, content);
        return path;
    }
    std::wstring Folder(const std::wstring& path)
    {
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

    JobState job = {0, 0, 0, PromptAsk};
    std::wstring src;
    std::wstring dst;
};

TEST_F(ItemLinkTest, HardLinksShareTheTargetsIdentity)
{
    std::wstring target = File(src + L"\\a.txt");
    const LinkKind kinds[] = {KindNative, KindSymlinkIfNecessary};
    for (LinkKind kind : kinds) {
        gFileKind = kind;
        std::wstring link = dst + L"\\a" + std::to_wstring(kind) + L".txt";
        job.handledCount = 0;
        EXPECT_EQ(Link(link, target), OutcomeDone);
        EXPECT_EQ(FileIdentity(link), FileIdentity(target));
        EXPECT_NE(FileIdentity(link), 0ull);
        EXPECT_EQ(job.lastError, 0u);
        EXPECT_EQ(job.handledCount, 1);
    }
    EXPECT_TRUE(gShownBoxes.empty());
    EXPECT_TRUE(gSentRecords.empty());
}

TEST_F(ItemLinkTest, MissingParentFoldersAreCreatedAndTheLinkCountsOnce)
{
    std::wstring target = File(src + L"\\a.txt");
    std::wstring link = dst + L"\\x\\y\\a.txt";
    EXPECT_EQ(Link(link, target), OutcomeDone);
    EXPECT_TRUE(IsFolder(dst + L"\\x\\y"));
    EXPECT_EQ(FileIdentity(link), FileIdentity(target));
    EXPECT_EQ(job.handledCount, 1);
    EXPECT_TRUE(gShownBoxes.empty());
}

TEST_F(ItemLinkTest, MissingTargetIsReportedAndNoFolderIsMade)
{
    gBoxAnswers = {IDIGNORE};
    std::wstring target = src + L"\\missing.txt";
    std::wstring link = dst + L"\\sub\\m.txt";
    EXPECT_EQ(Link(link, target), OutcomeSkip);
    EXPECT_EQ(job.lastError, (unsigned)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(job.handledCount, 1);
    EXPECT_FALSE(PathExists(dst + L"\\sub"));
    ASSERT_EQ(gShownBoxes.size(), 1u);
    EXPECT_NE(gShownBoxes[0].text.find(link), std::wstring::npos);
    EXPECT_NE(gShownBoxes[0].text.find(target), std::wstring::npos);
}

TEST_F(ItemLinkTest, RetryAsksAgainOrHandsOverToTheElevatedCopy)
{
    std::wstring target = src + L"\\missing.txt";
    gCanElevate = true;
    gBoxAnswers = {IDRETRY};
    EXPECT_EQ(Link(dst + L"\\m.txt", target), OutcomeRetry);
    EXPECT_EQ(job.handledCount, 0);
    EXPECT_EQ(gShownBoxes.size(), 1u);

    gCanElevate = false;
    gShownBoxes.clear();
    gBoxAnswers = {IDRETRY, IDRETRY, IDIGNORE};
    EXPECT_EQ(Link(dst + L"\\m.txt", target), OutcomeSkip);
    EXPECT_EQ(job.handledCount, 1);
    EXPECT_EQ(gShownBoxes.size(), 3u);
}

class CrossFileSystemTest : public ItemLinkTest {
protected:
    void SetUp() override
    {
        ItemLinkTest::SetUp();
        shm = OtherVolumeDir(L"links");
        if (shm.empty())
            GTEST_SKIP() << "needs a second volume: no folder can be made outside the build folder's volume";
        target = File(src + L"\\a.txt");
    }
    void TearDown() override
    {
        RemoveTree(shm);
        ItemLinkTest::TearDown();
    }
    std::wstring shm;
    std::wstring target;
};

TEST_F(CrossFileSystemTest, NativeKindReportsNotSameDevice)
{
    gFileKind = KindNative;
    gBoxAnswers = {IDIGNORE};
    EXPECT_EQ(Link(shm + L"\\a.txt", target), OutcomeSkip);
    EXPECT_EQ(job.lastError, (unsigned)ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(gShownBoxes.size(), 1u);
    EXPECT_FALSE(PathExists(shm + L"\\a.txt"));
}

TEST_F(CrossFileSystemTest, SymlinkIfNecessaryFallsBackToAnAbsoluteSymlink)
{
    gFileKind = KindSymlinkIfNecessary;
    gBoxAnswers = {IDIGNORE};
    EXPECT_EQ(Link(shm + L"\\off.txt", target), OutcomeSkip);
    EXPECT_EQ(job.lastError, (unsigned)ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_FALSE(PathExists(shm + L"\\off.txt"));
    EXPECT_TRUE(gSentRecords.empty());

    gSymlinksAvailable = true;
    gShownBoxes.clear();
    std::wstring link = shm + L"\\on.txt";
    EXPECT_EQ(Link(link, target), OutcomeDone);
    EXPECT_EQ(gShownBoxes.size(), 0u);
    ASSERT_EQ(gSentRecords.size(), 1u);
    Decoded d = Decode(gSentRecords[0].bytes);
    EXPECT_EQ(d.tag, TagSymlink);
    EXPECT_EQ(d.flags, 0u);
    EXPECT_EQ(d.substitute, L"\\??\\" + target);
    EXPECT_EQ(d.print, target);
    EXPECT_TRUE(PathExists(link));
    EXPECT_FALSE(IsFolder(link));
    EXPECT_EQ(job.handledCount, 2);
}

TEST_F(ItemLinkTest, KindTableChoosesTheLinkAndItsNames)
{
    gSymlinksAvailable = true;
    std::wstring file = File(src + L"\\a.txt");
    std::wstring folder = Folder(src + L"\\D");
    struct Case {
        LinkKind kind;
        bool forFolder;
        DWORD tag;            // 0: a hard link
        DWORD flags;
        bool relative;
    };
    const Case cases[] = {
        {KindNative, false, 0, 0, false},
        {KindSymlinkIfNecessary, false, 0, 0, false},
        {KindSymlink, false, TagSymlink, 0, false},
        {KindRelativeSymlink, false, TagSymlink, 1, true},
        {KindRelativeSymlinkIfPossible, false, TagSymlink, 1, true},
        {KindNative, true, TagJunction, 0, false},
        {KindSymlinkIfNecessary, true, TagJunction, 0, false},
        {KindSymlink, true, TagSymlink, 0, false},
        {KindRelativeSymlink, true, TagSymlink, 1, true},
        {KindRelativeSymlinkIfPossible, true, TagSymlink, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        gSentRecords.clear();
        gFileKind = gFolderKind = c.kind;
        std::wstring target = c.forFolder ? folder : file;
        std::wstring link = dst + L"\\link" + std::to_wstring(n++);
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, target), OutcomeDone);
        EXPECT_EQ(IsFolder(link), c.forFolder);
        if (c.tag == 0) {
            EXPECT_TRUE(gSentRecords.empty());
            EXPECT_EQ(FileIdentity(link), FileIdentity(target));
            continue;
        }
        ASSERT_EQ(gSentRecords.size(), 1u);
        Decoded d = Decode(gSentRecords[0].bytes);
        EXPECT_EQ(d.tag, c.tag);
        EXPECT_EQ(d.flags, c.flags);
        std::wstring relative = c.forFolder ? L"..\\items-src\\D" : L"..\\items-src\\a.txt";
        EXPECT_EQ(d.substitute, c.relative ? relative : L"\\??\\" + target);
        EXPECT_EQ(d.print, c.relative ? relative : target);
    }
    EXPECT_TRUE(gShownBoxes.empty());
}

TEST_F(ItemLinkTest, OwnErrorCodesAndRelativeFallbacks)
{
    std::wstring file = File(src + L"\\a.txt");
    // A target on another drive than the link (Wine's C: is the prefix).
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    ASSERT_EQ(temp[1], L':');
    if ((temp[0] | 0x20) == (src[0] | 0x20))
        GTEST_SKIP() << "needs the temporary folder on another drive letter than the build folder";
    std::wstring otherDrive = File(std::wstring(temp) + L"quorvane-item-link.txt");
    // A target longer than the shell's relative-path helper can take whole,
    // made through the long-path prefix: a program without a long-path
    // manifest cannot make it otherwise on Windows.
    const std::wstring prefix = L"\\\\?\\";
    std::wstring deep = src + L"\\" + std::wstring(200, L'd');
    std::wstring longTarget = deep + L"\\" + std::wstring(60, L'f') + L".txt";
    ASSERT_TRUE(CreateDirectoryW((prefix + deep).c_str(), nullptr)) << GetLastError();
    File(prefix + longTarget);
    ASSERT_GE(longTarget.size(), (size_t)MAX_PATH);
    ASSERT_NE(GetFileAttributesW((prefix + longTarget).c_str()), INVALID_FILE_ATTRIBUTES);

    struct Case {
        LinkKind kind;
        bool symlinks;
        const std::wstring& target;
        DWORD error;            // 0: a symbolic link is written
        bool relativeRecord;
    };
    const Case cases[] = {
        {KindSymlink, false, file, ERROR_PRIVILEGE_NOT_HELD, false},
        {KindRelativeSymlink, false, file, ERROR_PRIVILEGE_NOT_HELD, false},
        {KindRelativeSymlinkIfPossible, false, file, ERROR_PRIVILEGE_NOT_HELD, false},
        {KindRelativeSymlink, true, otherDrive, ERROR_BAD_PATHNAME, false},
        {KindRelativeSymlinkIfPossible, true, otherDrive, 0, false},
        {KindRelativeSymlink, true, longTarget, ERROR_BAD_PATHNAME, false},
        {KindRelativeSymlinkIfPossible, true, longTarget, 0, false},
        {KindRelativeSymlinkIfPossible, true, file, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        gSentRecords.clear();
        gShownBoxes.clear();
        gBoxAnswers = {IDIGNORE};
        gFileKind = c.kind;
        gSymlinksAvailable = c.symlinks;
        std::wstring link = dst + L"\\link" + std::to_wstring(n++) + L".txt";
        SCOPED_TRACE(link);
        ItemOutcome outcome = Link(link, c.target);
        EXPECT_EQ(job.lastError, c.error);
        if (c.error != 0) {
            EXPECT_EQ(outcome, OutcomeSkip);
            EXPECT_EQ(gShownBoxes.size(), 1u);
            EXPECT_TRUE(gSentRecords.empty());
            EXPECT_FALSE(PathExists(link));
            continue;
        }
        EXPECT_EQ(outcome, OutcomeDone);
        ASSERT_EQ(gSentRecords.size(), 1u);
        Decoded d = Decode(gSentRecords[0].bytes);
        EXPECT_EQ(d.flags, c.relativeRecord ? 1u : 0u);
        EXPECT_EQ(d.print, c.relativeRecord ? L"..\\items-src\\a.txt" : c.target);
    }
    DeleteFileW(otherDrive.c_str());
    DeleteFileW((prefix + longTarget).c_str());
    RemoveDirectoryW((prefix + deep).c_str());
}

TEST_F(ItemLinkTest, AttributesAreCopiedToSymlinksOnRequest)
{
    gSymlinksAvailable = true;
    gFileKind = KindSymlink;
    std::wstring target = File(src + L"\\hidden.txt");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    DWORD targetAttributes = GetFileAttributesW(target.c_str());
    ASSERT_EQ(targetAttributes & 3, 3u);

    for (bool copy : {false, true}) {
        gCopyAttributesToLinks = copy;
        std::wstring link = dst + (copy ? L"\\copied.txt" : L"\\plain.txt");
        EXPECT_EQ(Link(link, target), OutcomeDone);
        DWORD a = GetFileAttributesW(link.c_str());
        ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(a & 7, copy ? 3u : 0u) << copy;
        EXPECT_EQ(a & FILE_ATTRIBUTE_DIRECTORY, 0u);
        SetFileAttributesW(link.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Tree: A { f, .hidden, B { g, C { h } } }
class DuplicationTest : public ItemLinkTest {
protected:
    void SetUp() override
    {
        ItemLinkTest::SetUp();
        a = Folder(src + L"\\A");
        File(a + L"\\f");
        File(a + L"\\.hidden");
        Folder(a + L"\\B");
        File(a + L"\\B\\g");
        Folder(a + L"\\B\\C");
        File(a + L"\\B\\C\\h");
        link = dst + L"\\A";
    }
    bool SameFile(const std::wstring& rel)
    {
        return PathExists(link + rel) && FileIdentity(link + rel) == FileIdentity(a + rel);
    }
    std::wstring a;
    std::wstring link;
};

TEST_F(DuplicationTest, OneLevelLinksTheEntriesOfARealFolder)
{
    EXPECT_EQ(Link(link, a, 1), OutcomeDone);
    EXPECT_TRUE(IsFolder(link));
    EXPECT_TRUE(SameFile(L"\\f"));
    EXPECT_TRUE(SameFile(L"\\.hidden"));
    // B is linked with the folder kind (a junction) and not entered.
    ASSERT_EQ(gSentRecords.size(), 1u);
    Decoded d = Decode(gSentRecords[0].bytes);
    EXPECT_EQ(d.tag, TagJunction);
    EXPECT_EQ(d.substitute, L"\\??\\" + a + L"\\B");
    EXPECT_FALSE(PathExists(link + L"\\B\\g"));
    EXPECT_EQ(job.handledCount, 4); // A itself, f, .hidden and B; never "." or ".."
    EXPECT_TRUE(gShownBoxes.empty());
}

TEST_F(DuplicationTest, NegativeLevelsDuplicateEveryFolder)
{
    EXPECT_EQ(Link(link, a, -1), OutcomeDone);
    EXPECT_TRUE(IsFolder(link + L"\\B\\C"));
    EXPECT_TRUE(SameFile(L"\\f"));
    EXPECT_TRUE(SameFile(L"\\.hidden"));
    EXPECT_TRUE(SameFile(L"\\B\\g"));
    EXPECT_TRUE(SameFile(L"\\B\\C\\h"));
    EXPECT_TRUE(gSentRecords.empty());
    EXPECT_EQ(job.handledCount, 7); // the four links and the three folders made
}

TEST_F(ItemLinkTest, AnswersOnOneEntryActOnThatEntryOrEndTheItem)
{
    std::wstring a = Folder(src + L"\\A");
    for (const wchar_t* n : {L"x.txt", L"y.txt", L"z.txt"})
        File(a + L"\\" + n);
    // The search's own order decides which entries come after the failing one.
    std::vector<std::wstring> order;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((a + L"\\*").c_str(), &fd);
    do {
        if (fd.cFileName[0] != L'.')
            order.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    ASSERT_EQ(order.size(), 3u);

    for (int answer : {IDIGNORE, IDABORT}) {
        std::wstring link = Folder(MakeTempDir(L"items-dst") + L"\\A");
        File(link + L"\\" + order[1], "already there"); // its hard link fails with 183
        job.handledCount = 0;
        gShownBoxes.clear();
        gBoxAnswers = {answer};
        ItemOutcome outcome = Link(link, a, 1);
        EXPECT_EQ(gShownBoxes.size(), 1u);
        EXPECT_EQ(job.lastError, answer == IDIGNORE ? 0u : (unsigned)ERROR_ALREADY_EXISTS);
        EXPECT_EQ(FileIdentity(link + L"\\" + order[0]), FileIdentity(a + L"\\" + order[0]));
        EXPECT_EQ(ReadAnsiFile(link + L"\\" + order[1]), "already there");
        if (answer == IDIGNORE) {
            EXPECT_EQ(outcome, OutcomeDone);
            EXPECT_EQ(FileIdentity(link + L"\\" + order[2]), FileIdentity(a + L"\\" + order[2]));
            EXPECT_EQ(job.handledCount, 4); // the folder and its three entries
        } else {
            EXPECT_EQ(outcome, OutcomeAbort);
            EXPECT_FALSE(PathExists(link + L"\\" + order[2]));
            EXPECT_EQ(job.handledCount, 3);
        }
    }
}

// Entries whose paths no longer fit their buffers are reported as path
// errors and never linked at a cut path; the others are linked.
TEST_F(ItemLinkTest, EntriesBeyondThePathLimitAreReportedNotCut)
{
    // Both roots have the same length, so link and target entries overflow together.
    std::wstring t = MakeTempDir(L"deep-t");
    std::wstring l = MakeTempDir(L"deep-l");
    std::wstring folder = t;
    for (int i = 0; i < 4; ++i) {
        folder += L"\\" + std::wstring(200, (wchar_t)(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    size_t base = folder.size() + 1;
    ASSERT_LT(base + 20, (size_t)1019);
    ASSERT_GT(base + 200, (size_t)1027);
    std::wstring fits(10, L's');
    std::wstring longFormTooLong(1022 - base, L'm');      // fits the buffer, not the long form
    std::wstring bufferTooSmall(220, L'o');               // would overrun the buffer
    for (const std::wstring& n : {fits, longFormTooLong, bufferTooSmall})
        WriteBytes(L"\\\\?\\" + folder + L"\\" + n, "x", 1);

    gBoxAnswers = {IDIGNORE, IDIGNORE};
    std::wstring top = L"\\" + std::wstring(200, L'a');
    EXPECT_NE(Link(l + top, t + top, -1), OutcomeAbort);
    EXPECT_EQ(job.handledCount, 7); // three entries and the four folders made
    ASSERT_EQ(gShownBoxes.size(), 2u);
    for (const ShownBox& box : gShownBoxes) {
        wchar_t description[256];
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 ERROR_FILENAME_EXCED_RANGE, 0, description, 256, nullptr);
        EXPECT_NE(box.text.find(std::wstring(description, n)), std::wstring::npos);
    }

    std::wstring linkFolder = l + folder.substr(t.size());
    EXPECT_EQ(FolderNames(L"\\\\?\\" + linkFolder), std::vector<std::wstring>{fits});
    RemoveTree(L"\\\\?\\" + t);
    RemoveTree(L"\\\\?\\" + l);
}

TEST_F(ItemLinkTest, ItemPathsBeyondTheLimitAreReported)
{
    std::wstring target = File(src + L"\\a.txt");
    std::wstring link = dst + L"\\" + std::wstring(1100, L'n');
    gBoxAnswers = {IDIGNORE};
    EXPECT_EQ(Link(link, target), OutcomeSkip);
    EXPECT_EQ(job.lastError, (unsigned)ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(job.handledCount, 1);
}

} // namespace

namespace {

TEST_F(ItemLinkTest, FollowedLinkCycleEndsWithAPathError)
{
    std::wstring t = MakeTempDir(L"cycle-t");
    std::wstring l = MakeTempDir(L"cycle-l");
    ASSERT_EQ(t.size(), l.size());
    // A long name makes the paths outgrow their buffers before the system's
    // own limit on followed links is reached.
    std::wstring loop(150, L'L');
    if (!MakeFolderLinkCycle(t, loop))
        GTEST_SKIP() << "no folder link cycle can be made here";
    std::wstring link = t + L"\\A\\" + loop;
    ASSERT_EQ(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, (DWORD)FILE_ATTRIBUTE_REPARSE_POINT);

    // Not followed: the cycle's link is linked as an entry.
    EXPECT_EQ(Link(l + L"\\A", t + L"\\A", -1), OutcomeDone);
    ASSERT_EQ(gSentRecords.size(), 1u);
    EXPECT_EQ(Decode(gSentRecords[0].bytes).substitute, L"\\??\\" + link);
    EXPECT_TRUE(gShownBoxes.empty());

    // Followed without a level limit: the paths grow until an entry no
    // longer fits, which is reported once; nothing is linked at a cut path.
    gFollowLinkDirs = true;
    gSentRecords.clear();
    job.handledCount = 0;
    gBoxAnswers = {IDIGNORE};
    std::wstring followed = l + L"\\F";
    EXPECT_EQ(Link(followed, t + L"\\A", -1), OutcomeSkip);
    EXPECT_EQ(job.lastError, (unsigned)ERROR_FILENAME_EXCED_RANGE);
    EXPECT_GT(job.handledCount, 1); // the folders made, then the one path error
    EXPECT_EQ(gShownBoxes.size(), 1u);
    EXPECT_TRUE(gSentRecords.empty());
    std::wstring deepest = followed;
    std::wstring step = L"\\" + loop + L"\\A";
    while (IsFolder(L"\\\\?\\" + deepest + step))
        deepest += step;
    EXPECT_GT(deepest.size() + 2 * step.size(), (size_t)1019);
    EXPECT_LE(deepest.size(), (size_t)1019);

    RemoveTree(L"\\\\?\\" + l);
    RemoveFolderLinkCycle(t, loop);
    EXPECT_FALSE(PathExists(t));
}

} // namespace

namespace {

// Tags of the records sent so far, in order.
std::vector<DWORD> SentTags()
{
    std::vector<DWORD> tags;
    for (const SentRecord& r : gSentRecords)
        tags.push_back(Decode(r.bytes).tag);
    return tags;
}

// An empty folder and a tree that holds folders only, duplicated into a
// link folder whose parents do not exist yet.
TEST_F(ItemLinkTest, DuplicationIntoAMissingFolderMakesItsParents)
{
    std::wstring empty = Folder(src + L"\\E");
    std::wstring tree = Folder(src + L"\\T");
    Folder(tree + L"\\x");
    Folder(tree + L"\\x\\y");
    Folder(tree + L"\\z");
    struct Case {
        const std::wstring& target;
        int levels;
        std::vector<const wchar_t*> folders;   // below the link folder
        int links;                             // junctions made for entries
        int handled;                           // links and folders made
    };
    const Case cases[] = {
        {empty, 1, {}, 0, 1},
        {empty, -1, {}, 0, 1},
        {tree, 1, {L"\\x", L"\\z"}, 2, 3},
        {tree, -1, {L"\\x", L"\\x\\y", L"\\z"}, 0, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        gSentRecords.clear();
        job.handledCount = 0;
        std::wstring link = dst + L"\\new" + std::to_wstring(n++) + L"\\deeper\\F";
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, c.target, c.levels), OutcomeDone);
        EXPECT_TRUE(IsFolder(link));
        for (const wchar_t* f : c.folders)
            EXPECT_TRUE(IsFolder(link + f)) << f;
        EXPECT_EQ((int)gSentRecords.size(), c.links);
        EXPECT_EQ(job.handledCount, c.handled);
    }
    EXPECT_TRUE(gShownBoxes.empty());
}

// A link folder that cannot be made (a file stands where its parent
// should be) is reported like any failed link, also when the folder has no
// entry whose own failure would show it, and its entries are not visited.
TEST_F(ItemLinkTest, LinkFolderThatCannotBeMadeIsReported)
{
    std::wstring a = Folder(src + L"\\A");
    File(a + L"\\f");
    std::wstring empty = Folder(src + L"\\E");
    std::wstring blocker = File(dst + L"\\blocker", "mine");
    struct Case {
        bool canElevate;
        std::vector<int> answers;
        ItemOutcome outcome;
        int boxes;
        int handled;
    };
    const Case cases[] = {
        {false, {IDIGNORE}, OutcomeSkip, 1, 1},
        {false, {IDABORT}, OutcomeAbort, 1, 1},
        {false, {IDRETRY, IDIGNORE}, OutcomeSkip, 2, 1},
        {true, {IDRETRY}, OutcomeRetry, 1, 0},
    };
    for (const Case& c : cases) {
        gCanElevate = c.canElevate;
        for (const std::wstring& target : {a, empty}) {
            for (int levels : {1, -1}) {
                std::wstring link = blocker + target.substr(src.size());
                SCOPED_TRACE(link + L" " + std::to_wstring(levels));
                gBoxAnswers = c.answers;
                gShownBoxes.clear();
                job.handledCount = 0;
                EXPECT_EQ(Link(link, target, levels), c.outcome);
                EXPECT_NE(job.lastError, 0u);
                EXPECT_EQ((int)gShownBoxes.size(), c.boxes);
                EXPECT_EQ(job.handledCount, c.handled);
                ASSERT_FALSE(gShownBoxes.empty());
                EXPECT_NE(gShownBoxes[0].text.find(link), std::wstring::npos);
            }
        }
    }
    EXPECT_EQ(ReadAnsiFile(blocker), "mine");
}

// A junction or symbolic link the system refused leaves nothing in the way:
// Retry in the same process makes it.
TEST_F(ItemLinkTest, RefusedLinkCanBeRetriedAtOnce)
{
    gSymlinksAvailable = true;
    std::wstring file = File(src + L"\\a.txt");
    std::wstring folder = Folder(src + L"\\D");
    struct Case {
        LinkKind kind;
        const std::wstring& target;
        DWORD tag;
    };
    const Case cases[] = {
        {KindSymlink, file, TagSymlink},
        {KindRelativeSymlink, file, TagSymlink},
        {KindNative, folder, TagJunction},
        {KindSymlink, folder, TagSymlink},
    };
    int n = 0;
    for (const Case& c : cases) {
        gFileKind = gFolderKind = c.kind;
        gSentRecords.clear();
        gShownBoxes.clear();
        job.handledCount = 0;
        gControlErrors = {ERROR_PRIVILEGE_NOT_HELD};
        gBoxAnswers = {IDRETRY};
        std::wstring link = dst + L"\\retried" + std::to_wstring(n++);
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, c.target), OutcomeDone);
        EXPECT_EQ(gShownBoxes.size(), 1u);
        EXPECT_EQ(SentTags(), std::vector<DWORD>(2, c.tag));
        EXPECT_EQ(IsFolder(link), &c.target == &folder);
        EXPECT_EQ(job.handledCount, 1);
    }
}

// Error 5 is a reason to fall back only where no elevated copy can try
// the first choice again.
TEST_F(ItemLinkTest, AccessDeniedFallsBackOnlyWithoutElevation)
{
    gSymlinksAvailable = true;
    std::wstring folder = Folder(src + L"\\D");
    struct Case {
        LinkKind kind;
        bool canElevate;
        std::vector<DWORD> tags;    // records sent, in order
        std::vector<DWORD> flags;   // their symbolic-link flags fields
        bool asked;
    };
    const Case cases[] = {
        {KindSymlinkIfNecessary, false, {TagJunction, TagSymlink}, {0, 0}, false},
        {KindSymlinkIfNecessary, true, {TagJunction}, {0}, true},
        {KindRelativeSymlinkIfPossible, false, {TagSymlink, TagSymlink}, {1, 0}, false},
        {KindRelativeSymlinkIfPossible, true, {TagSymlink}, {1}, true},
        {KindNative, false, {TagJunction}, {0}, true},
        {KindRelativeSymlink, false, {TagSymlink}, {1}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        gFolderKind = c.kind;
        gCanElevate = c.canElevate;
        gSentRecords.clear();
        gShownBoxes.clear();
        gControlErrors = {ERROR_ACCESS_DENIED};
        gBoxAnswers = {IDIGNORE};
        std::wstring link = dst + L"\\denied" + std::to_wstring(n++);
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, folder), c.asked ? OutcomeSkip : OutcomeDone);
        EXPECT_EQ(gShownBoxes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(job.lastError, c.asked ? (DWORD)ERROR_ACCESS_DENIED : 0u);
        EXPECT_EQ(SentTags(), c.tags);
        for (size_t i = 0; i < gSentRecords.size() && i < c.flags.size(); ++i)
            EXPECT_EQ(Decode(gSentRecords[i].bytes).flags, c.flags[i]) << i;
        EXPECT_EQ(IsFolder(link), !c.asked);
    }
}

// Retry without an elevated copy goes on with the kind a fallback chose:
// the junction refused with error 5 is not tried again.
TEST_F(ItemLinkTest, RetryWithoutElevationKeepsTheFallbackKind)
{
    gSymlinksAvailable = true;
    gFolderKind = KindSymlinkIfNecessary;
    std::wstring folder = Folder(src + L"\\D");
    gControlErrors = {ERROR_ACCESS_DENIED, ERROR_PRIVILEGE_NOT_HELD, 0};
    gBoxAnswers = {IDRETRY};
    std::wstring link = dst + L"\\D";
    EXPECT_EQ(Link(link, folder), OutcomeDone);
    EXPECT_EQ(SentTags(), (std::vector<DWORD>{TagJunction, TagSymlink, TagSymlink}));
    EXPECT_EQ(gShownBoxes.size(), 1u);
    EXPECT_TRUE(IsFolder(link));
    EXPECT_EQ(job.handledCount, 1);
}

// A folder held open without sharing cannot be searched, here and on
// Windows; its attributes can still be read.
class HeldFolder {
public:
    explicit HeldFolder(const std::wstring& path)
        : handle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                             nullptr))
    {
    }
    ~HeldFolder()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle;
};

TEST_F(ItemLinkTest, FolderThatCannotBeSearchedIsSkippedSilently)
{
    std::wstring a = Folder(src + L"\\A");
    File(a + L"\\f");
    std::wstring b = Folder(a + L"\\B");
    File(b + L"\\g");
    {
        HeldFolder held(a);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(IsFolder(a));
        EXPECT_EQ(Link(dst + L"\\A", a, 1), OutcomeSkip);
        EXPECT_FALSE(PathExists(dst + L"\\A"));
        EXPECT_EQ(job.handledCount, 0);
    }
    // Inside a duplicated folder only that entry is passed over.
    {
        HeldFolder held(b);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        ItemOutcome outcome = Link(dst + L"\\A", a, -1);
        EXPECT_TRUE(outcome == OutcomeSkip || outcome == OutcomeDone) << outcome;
        EXPECT_EQ(FileIdentity(dst + L"\\A\\f"), FileIdentity(a + L"\\f"));
        EXPECT_FALSE(PathExists(dst + L"\\A\\B"));
        EXPECT_EQ(job.handledCount, 2); // A itself and f
    }
    EXPECT_TRUE(gShownBoxes.empty());
    EXPECT_TRUE(gSentRecords.empty());
}

// Wine keeps no attribute bits of a link but read-only, hidden and system,
// so the value handed to the system is what shows whether the link's own
// bits were kept.
struct AttributeSet {
    std::wstring path;
    DWORD before;
    DWORD value;
};
std::vector<AttributeSet> gAttributeSets;

BOOL WINAPI RecordingSetFileAttributes(LPCWSTR path, DWORD value)
{
    gAttributeSets.push_back({path, GetFileAttributesW(path), value});
    return SetFileAttributesW(path, value);
}

TEST_F(ItemLinkTest, AttributeCopyKeepsTheLinksOtherBits)
{
    gSys.SetFileAttributesW = RecordingSetFileAttributes;
    gCopyAttributesToLinks = true;
    gSymlinksAvailable = true;
    gFileKind = gFolderKind = KindSymlink;
    std::wstring file = File(src + L"\\a.txt");
    std::wstring folder = Folder(src + L"\\D");
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const std::wstring& target : {file, folder}) {
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), hiddenSystem));
        gAttributeSets.clear();
        std::wstring link = dst + (target == file ? L"\\a.txt" : L"\\D");
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, target), OutcomeDone);
        ASSERT_EQ(gAttributeSets.size(), 1u);
        const AttributeSet& set = gAttributeSets[0];
        EXPECT_EQ(set.path, L"\\\\?\\" + link);
        EXPECT_NE(set.before & ~7u, 0u);   // the link has bits of its own to keep
        EXPECT_EQ(set.value & ~7u, set.before & ~7u);
        EXPECT_EQ(set.value & 7u, hiddenSystem);
        EXPECT_EQ(GetFileAttributesW(link.c_str()) & 7u, hiddenSystem);
        SetFileAttributesW(link.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Only the entries named exactly "." and ".." are passed over.
TEST_F(ItemLinkTest, OnlyTheDotEntriesArePassedOver)
{
    std::wstring a = Folder(src + L"\\A");
    for (const wchar_t* name : {L".hidden", L"..x", L".x.y"})
        File(a + L"\\" + name);
    Folder(a + L"\\..d");
    std::wstring link = dst + L"\\A";
    EXPECT_EQ(Link(link, a, 1), OutcomeDone);
    for (const wchar_t* name : {L"\\.hidden", L"\\..x", L"\\.x.y"})
        EXPECT_EQ(FileIdentity(link + name), FileIdentity(a + name)) << name;
    ASSERT_EQ(gSentRecords.size(), 1u);
    EXPECT_EQ(Decode(gSentRecords[0].bytes).substitute, L"\\??\\" + a + L"\\..d");
    EXPECT_EQ(job.handledCount, 5);
}

// Opens of new link objects that fail with error 3 as often as asked,
// then go to the system.
int gOpensFailingWith3 = 0;

HANDLE WINAPI OpenFailingWith3(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (gOpensFailingWith3 > 0) {
        --gOpensFailingWith3;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

// A link directly below a drive root: there is no parent folder to make,
// so error 3 is reported as it is and nothing is created. Wine reports a
// missing drive root with error 2, so the link's open gives the 3 that
// Windows gives.
TEST_F(ItemLinkTest, LinkBelowADriveRootReports3)
{
    std::wstring root = MakeTempDir(L"drive-root");
    if (!DefineWineDrive(L'm', DRIVE_FIXED, UnixPath(root)))
        GTEST_SKIP() << "needs Wine: a drive letter defined through Wine's mount manager";
    gSys.CreateFileW = OpenFailingWith3;
    gSymlinksAvailable = true;
    gFileKind = KindSymlink;
    std::wstring target = File(src + L"\\a.txt");
    gOpensFailingWith3 = 3;
    gBoxAnswers = {IDIGNORE};
    EXPECT_EQ(Link(L"M:\\a.txt", target), OutcomeSkip);
    EXPECT_EQ(job.lastError, (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(gShownBoxes.size(), 1u);
    EXPECT_EQ(gOpensFailingWith3, 2);
    RemoveWineDrive(L'm');
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((root + L"\\*").c_str(), &fd);
    int entries = 0;
    do {
        entries += wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    EXPECT_EQ(entries, 0);
}

} // namespace

namespace {

// Network targets as Wine shows them: a UNC share is a folder at
// dosdevices\unc\<server>\<share> in the prefix, and a drive defined with
// the type DRIVE_REMOTE is a network drive. Both are made here and removed
// afterwards; the tests are skipped where Wine's prefix cannot be found.
class NetworkLinkTest : public ItemLinkTest {
protected:
    void SetUp() override
    {
        ItemLinkTest::SetUp();
        SKIP_UNLESS_WINE("a UNC share and a network drive made in Wine's prefix; on Windows the reparse-point "
                         "tier links to a real share");
        std::wstring prefixPath = WinePrefixDir();
        if (prefixPath.empty())
            GTEST_SKIP() << "not under a known Wine prefix";
        server = prefixPath + L"\\dosdevices\\unc\\quorvane-tests";
        CreateDirectoryW((server.substr(0, server.size() - 15)).c_str(), nullptr);
        RemoveTree(server);
        CreateDirectoryW(server.c_str(), nullptr);
        CreateDirectoryW((server + L"\\share").c_str(), nullptr);
        unc = L"\\\\quorvane-tests\\share";
        ASSERT_TRUE(IsFolder(unc));
        driveFolder = MakeTempDir(L"network-drive");
        ASSERT_TRUE(DefineWineDrive(L'n', DRIVE_REMOTE, UnixPath(driveFolder)));
        ASSERT_TRUE(PathIsNetworkPathW(L"N:\\"));
    }
    void TearDown() override
    {
        RemoveWineDrive(L'n');
        if (!server.empty())
            RemoveTree(server);
        ItemLinkTest::TearDown();
    }
    std::wstring server;        // the server's folder in the prefix
    std::wstring unc;           // \\quorvane-tests\share
    std::wstring driveFolder;   // what N:\ shows
};

TEST_F(NetworkLinkTest, NativeKindOnANetworkTargetReports665)
{
    gFileKind = gFolderKind = KindNative;
    const std::wstring targets[] = {
        File(unc + L"\\a.txt"), Folder(unc + L"\\D"), File(L"N:\\b.txt"), Folder(L"N:\\E"),
    };
    int n = 0;
    for (const std::wstring& target : targets) {
        gShownBoxes.clear();
        gBoxAnswers = {IDIGNORE};
        std::wstring link = dst + L"\\link" + std::to_wstring(n++);
        SCOPED_TRACE(target);
        EXPECT_EQ(Link(link, target), OutcomeSkip);
        EXPECT_EQ(job.lastError, 665u);
        EXPECT_EQ(gShownBoxes.size(), 1u);
        EXPECT_FALSE(PathExists(link));
    }
    EXPECT_TRUE(gSentRecords.empty());
}

// A folder on a network drive gets a folder symbolic link at once, never a
// junction, also while symbolic links are otherwise not available.
TEST_F(NetworkLinkTest, SymlinkIfNecessaryFolderOnANetworkDriveIsASymbolicLink)
{
    gFolderKind = KindSymlinkIfNecessary;
    std::wstring target = Folder(L"N:\\D");
    for (bool available : {false, true}) {
        gSymlinksAvailable = available;
        gSentRecords.clear();
        std::wstring link = dst + (available ? L"\\on" : L"\\off");
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, target), OutcomeDone);
        ASSERT_EQ(gSentRecords.size(), 1u);
        Decoded d = Decode(gSentRecords[0].bytes);
        EXPECT_EQ(d.tag, TagSymlink);
        EXPECT_EQ(d.flags, 0u);
        EXPECT_EQ(d.substitute, L"\\??\\N:\\D");
        EXPECT_EQ(d.print, L"N:\\D");
        EXPECT_TRUE(IsFolder(link));
    }
    EXPECT_TRUE(gShownBoxes.empty());
}

// In the elevated copy a network drive is one it made again with
// DefineDosDeviceW, which the system shows as a local drive: the noted
// target decides. K: here is such a drive, local to the system, noted as
// the share.
TEST_F(NetworkLinkTest, CopyDriveNotedAsAShareIsANetworkDrive)
{
    std::wstring folder = MakeTempDir(L"copy-drive");
    ASSERT_TRUE(DefineWineDrive(L'k', DRIVE_FIXED, UnixPath(folder)));
    ASSERT_FALSE(PathIsNetworkPathW(L"K:\\"));
    ASSERT_TRUE(NoteCopyDrive(L"K:\\\\quorvane-tests\\share"));
    gFileKind = gFolderKind = KindNative;
    std::wstring target = Folder(L"K:\\E");
    gBoxAnswers = {IDIGNORE};
    EXPECT_EQ(Link(dst + L"\\linkE", target), OutcomeSkip);
    EXPECT_EQ(job.lastError, 665u);
    EXPECT_TRUE(gSentRecords.empty());
    RemoveCopyDrives();
    RemoveWineDrive(L'k');
}

// A target without a drive letter cannot be hard-linked or joined: error
// 161, and the symbolic link instead, without a message.
TEST_F(NetworkLinkTest, UncTargetFallsBackFrom161ToASymbolicLink)
{
    gFileKind = gFolderKind = KindSymlinkIfNecessary;
    gSymlinksAvailable = true;
    struct Case {
        std::wstring target;
        bool folder;
    };
    const Case cases[] = {{File(unc + L"\\a.txt"), false}, {Folder(unc + L"\\D"), true}};
    for (const Case& c : cases) {
        gSentRecords.clear();
        std::wstring link = dst + (c.folder ? L"\\D" : L"\\a.txt");
        SCOPED_TRACE(link);
        EXPECT_EQ(Link(link, c.target), OutcomeDone);
        ASSERT_EQ(gSentRecords.size(), 1u);
        Decoded d = Decode(gSentRecords[0].bytes);
        EXPECT_EQ(d.tag, TagSymlink);
        EXPECT_EQ(d.substitute, L"\\??\\UNC" + c.target.substr(1));
        EXPECT_EQ(d.print, c.target);
        EXPECT_EQ(IsFolder(link), c.folder);
    }
    EXPECT_TRUE(gShownBoxes.empty());

    // Without symbolic links the fallback's own failure is what is reported.
    gSymlinksAvailable = false;
    gBoxAnswers = {IDIGNORE};
    EXPECT_EQ(Link(dst + L"\\b.txt", cases[0].target), OutcomeSkip);
    EXPECT_EQ(job.lastError, (DWORD)ERROR_PRIVILEGE_NOT_HELD);
}

// The server and share of a UNC link path cannot be made; their failures
// are forgotten once the folders below them are made.
TEST_F(NetworkLinkTest, ParentFoldersOfAUncLinkAreMade)
{
    gFileKind = KindNative;
    std::wstring target = File(src + L"\\a.txt");
    std::wstring link = unc + L"\\x\\y\\a.txt";
    EXPECT_EQ(Link(link, target), OutcomeDone);
    EXPECT_TRUE(IsFolder(unc + L"\\x\\y"));
    EXPECT_EQ(FileIdentity(link), FileIdentity(target));
    EXPECT_NE(FileIdentity(target), 0ull);
    EXPECT_EQ(job.handledCount, 1);
    EXPECT_TRUE(gShownBoxes.empty());
}

} // namespace
