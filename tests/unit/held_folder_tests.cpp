// The elevated copy's hold on the destination: it makes nothing unless the
// folder the first process noted is still that folder, holds it open, and
// makes every folder and link below it by name, never through a path the
// system resolves again nor through a junction on the way.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "links/held_folder.h"
#include "links/item_link.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/copy_drives.h"
#include "run/run_state.h"
#include "link_test_helpers.h"
#include "test_support.h"
#include "platform.h"

namespace {

// The folder whose handles the fake answers for as a junction.
ULONGLONG gMarkedIndex;
DWORD gMarkedVolume;

BOOL WINAPI MarkedAsLink(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    BOOL read = GetFileInformationByHandle(handle, info);
    ULONGLONG index = ((ULONGLONG)info->nFileIndexHigh << 32) | info->nFileIndexLow;
    if (read && index == gMarkedIndex && info->dwVolumeSerialNumber == gMarkedVolume)
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return read;
}

// Windows answers for a junction opened as itself with its own attributes;
// Wine opens what a Unix link points at, so the folder is marked here.
void AnswerAsJunction(const std::wstring& folder)
{
    HANDLE h = CreateFileW(folder.c_str(), 0, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    gMarkedIndex = ((ULONGLONG)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    gMarkedVolume = info.dwVolumeSerialNumber;
    gSys.GetFileInformationByHandle = MarkedAsLink;
}

class HeldFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState();
        LoadUiStrings(L"");
        UseLinkFakes();
        gBoxAnswers.assign(8, IDIGNORE);
        src = MakeTempDir(L"held-src");
        dst = MakeTempDir(L"held-dst");
    }
    void TearDown() override
    {
        ReleaseHeldFolder();
        RemoveCopyDrives();
        ResetRunState();
    }
    // The copy's line as a first process writes it for folder, read back.
    void Note(const std::wstring& destination, const std::wstring& option)
    {
        WideString::Assign(&gDestination, destination.c_str(), WholeText);
        gElevatedChild = true;
        size_t comma = option.find(L',');
        int length = _wtoi(option.c_str() + option.find(L'=') + 1);
        ASSERT_TRUE(NoteHeldFolder(length, comma == std::wstring::npos ? nullptr : option.c_str() + comma + 1));
    }
    bool Hold(const std::wstring& destination)
    {
        Note(destination, HeldFolderOption(destination));
        return OpenHeldFolder();
    }
    ItemOutcome Link(const std::wstring& link, const std::wstring& target, int levels = 0)
    {
        return CreateLinkForItem(&job, link.c_str(), target.c_str(), levels);
    }

    JobState job = {0, 0, 0, PromptAsk};
    std::wstring src, dst;
};

// Below the folder it holds, the copy makes what the first process would:
// missing folders on the way, hard links, duplicated folders, a junction's
// object, and the target's bits on that object.
TEST_F(HeldFolderTest, FoldersAndLinksAreMadeByNameBelowTheHeldFolder)
{
    ASSERT_TRUE(Hold(dst));
    ASSERT_TRUE(FolderIsHeld());
    std::wstring a = src + L"\\a.txt";
    WriteAnsiFile(a, "a");
    EXPECT_EQ(Link(dst + L"\\x\\y\\a.txt", a), OutcomeDone);
    EXPECT_EQ(job.lastError, 0u);
    EXPECT_EQ(FileIdentity(dst + L"\\x\\y\\a.txt"), FileIdentity(a));

    CreateDirectoryW((src + L"\\F").c_str(), nullptr);
    WriteAnsiFile(src + L"\\F\\f.txt", "f");
    EXPECT_EQ(Link(dst + L"\\F", src + L"\\F", 1), OutcomeDone);
    EXPECT_EQ(FileIdentity(dst + L"\\F\\f.txt"), FileIdentity(src + L"\\F\\f.txt"));

    // A junction for a folder: the record goes to an object made by name.
    gCopyAttributesToLinks = true;
    SetFileAttributesW((src + L"\\F").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Link(dst + L"\\J", src + L"\\F"), OutcomeDone);
    SetFileAttributesW((src + L"\\F").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(gSentRecords.size(), 1u);
    EXPECT_TRUE(IsFolder(dst + L"\\J"));
    EXPECT_NE(GetFileAttributesW((dst + L"\\J").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // A refused record leaves nothing behind.
    gControlErrors = {ERROR_NOT_SUPPORTED};
    EXPECT_EQ(Link(dst + L"\\K", src + L"\\F"), OutcomeSkip);
    EXPECT_EQ(job.lastError, (unsigned)ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(PathExists(dst + L"\\K"));
    EXPECT_EQ(gShownBoxes.size(), 1u);
}

// A junction or symbolic link on the way below the held folder could lead
// to a folder only administrators can write: the copy reports it and makes
// nothing there. Something else in the way is reported as in a run by path.
TEST_F(HeldFolderTest, NothingIsMadeThroughAJunctionOrAFileOnTheWay)
{
    std::wstring a = src + L"\\a.txt";
    WriteAnsiFile(a, "a");
    CreateDirectoryW((dst + L"\\J").c_str(), nullptr);
    WriteAnsiFile(dst + L"\\file", "in the way");
    ASSERT_TRUE(Hold(dst));
    AnswerAsJunction(dst + L"\\J");
    const struct {
        const char* name;
        std::wstring link;
        int levels;
        DWORD error;
    } cases[] = {
        {"a junction above the link", dst + L"\\J\\a.txt", 0, ErrorStoppedOnLink},
        {"a junction two levels up", dst + L"\\J\\deeper\\a.txt", 0, ErrorStoppedOnLink},
        {"a junction as the duplicated folder", dst + L"\\J", 1, ERROR_ALREADY_EXISTS},
        {"a file above the link", dst + L"\\file\\a.txt", 0, ERROR_DIRECTORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gShownBoxes.clear();
        job.handledCount = 0;
        std::wstring target = c.levels != 0 ? src : a;
        EXPECT_EQ(Link(c.link, target, c.levels), OutcomeSkip);
        EXPECT_EQ(job.lastError, c.error);
        EXPECT_EQ(gShownBoxes.size(), 1u);
    }
    EXPECT_TRUE(FolderNames(dst + L"\\J").empty());
}

// The held folder is read back by identity: a folder put in its place
// after the first process looked, a noted length that ends no folder of
// the destination, or an identity where the first process read none, and
// the copy makes nothing and says which folder.
TEST_F(HeldFolderTest, AnotherFolderInItsPlaceIsRefused)
{
    std::wstring seen = HeldFolderOption(dst);
    RemoveTree(dst + L"_seen");
    ASSERT_TRUE(MoveFileW(dst.c_str(), (dst + L"_seen").c_str()));
    ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
    const std::wstring length = std::to_wstring(dst.size());
    const struct {
        const char* name;
        std::wstring destination, option;
        bool held;
    } cases[] = {
        {"the folder now there", dst, HeldFolderOption(dst), true},
        {"the folder seen before", dst, seen, false},
        {"no identity noted", dst, L" /~i=" + length, false},
        {"a length inside a name", dst + L"x", L" /~i=" + std::to_wstring(dst.size() - 1), false},
        {"a length past the destination", dst, L" /~i=" + std::to_wstring(dst.size() + 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        RemoveCopyDrives();
        Note(c.destination, c.option);
        EXPECT_EQ(OpenHeldFolder(), c.held);
        EXPECT_EQ(FolderIsHeld(), c.held);
    }
    // The refusal names the folder.
    gShownBoxes.clear();
    ReleaseHeldFolder();
    RemoveCopyDrives();
    Note(dst, seen);
    EXPECT_FALSE(OpenHeldFolder());
    ShowCopyRefusal();
    ASSERT_EQ(gShownBoxes.size(), 1u);
    EXPECT_EQ(gShownBoxes[0].text, std::wstring(GetUiString(UiCopyDestinationRefused)) + L"\n\n" + dst);
}

// While the copy holds its folder nobody can rename it; a folder above it
// renamed (where the system allows it), and another put in its place,
// changes nothing: the links still land in the folder held.
TEST_F(HeldFolderTest, LinksLandInTheHeldFolderWhateverHappensToItsPath)
{
    std::wstring a = src + L"\\a.txt";
    WriteAnsiFile(a, "a");
    std::wstring above = dst + L"\\above";
    std::wstring held = above + L"\\held";
    CreateDirectoryW(above.c_str(), nullptr);
    CreateDirectoryW(held.c_str(), nullptr);
    ASSERT_TRUE(Hold(held));
    EXPECT_FALSE(MoveFileW(held.c_str(), (held + L"2").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);

    if (MoveFileW(above.c_str(), (dst + L"\\moved").c_str())) {
        // Wine finds a name in an open folder again through the path that
        // folder was opened by; Windows, through the folder itself.
        if (UnderWine())
            GTEST_SKIP() << "Wine resolves names in an open folder through the path it was opened by";
        ASSERT_TRUE(CreateDirectoryW(above.c_str(), nullptr) && CreateDirectoryW(held.c_str(), nullptr));
        held = dst + L"\\moved\\held";
    }
    EXPECT_EQ(Link(above + L"\\held\\sub\\a.txt", a), OutcomeDone) << job.lastError;
    EXPECT_EQ(FileIdentity(held + L"\\sub\\a.txt"), FileIdentity(a));
    if (held != above + L"\\held")
        EXPECT_TRUE(FolderNames(above + L"\\held").empty());
}

} // namespace
