#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "links/item_link.h"
#include "links/error_prompt.h"
#include "links/reparse_writer.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/run_state.h"
#include "link_test_helpers.h"
#include "test_support.h"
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
    // A target longer than the shell's relative-path helper can take whole.
    std::wstring deep = Folder(src + L"\\" + std::wstring(200, L'd'));
    std::wstring longTarget = File(deep + L"\\" + std::wstring(60, L'f') + L".txt");
    ASSERT_GE(longTarget.size(), (size_t)MAX_PATH);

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
    EXPECT_EQ(job.handledCount, 3); // f, .hidden and B; never "." or ".."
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
    EXPECT_EQ(job.handledCount, 4);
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
            EXPECT_EQ(job.handledCount, 3);
        } else {
            EXPECT_EQ(outcome, OutcomeAbort);
            EXPECT_FALSE(PathExists(link + L"\\" + order[2]));
            EXPECT_EQ(job.handledCount, 2);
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
    EXPECT_EQ(job.handledCount, 3);
    ASSERT_EQ(gShownBoxes.size(), 2u);
    for (const ShownBox& box : gShownBoxes) {
        wchar_t description[256];
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 ERROR_FILENAME_EXCED_RANGE, 0, description, 256, nullptr);
        EXPECT_NE(box.text.find(std::wstring(description, n)), std::wstring::npos);
    }

    std::wstring linkFolder = l + folder.substr(t.size());
    std::vector<std::wstring> made;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((L"\\\\?\\" + linkFolder + L"\\*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..")
            made.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    EXPECT_EQ(made, std::vector<std::wstring>{fits});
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
    EXPECT_EQ(job.handledCount, 1);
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
