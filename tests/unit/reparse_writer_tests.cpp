#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "links/reparse_writer.h"
#include "link_test_helpers.h"
#include "test_support.h"
#include "platform.h"

namespace {

void Put16(std::vector<BYTE>* out, unsigned v)
{
    out->push_back((BYTE)v);
    out->push_back((BYTE)(v >> 8));
}

void PutText(std::vector<BYTE>* out, const std::wstring& text)
{
    for (wchar_t c : text)
        Put16(out, c);
    Put16(out, 0);
}

std::vector<BYTE> Built(const wchar_t* substitute, const wchar_t* print, DWORD flags)
{
    std::vector<BYTE> record(ReparseRecordBytes, 0xCC);
    DWORD size = BuildReparseRecord(record.data(), substitute, print, flags);
    record.resize(size);
    return record;
}

std::wstring LongForm(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

TEST(BuildReparseRecordTest, MatchesTheRecordLayoutByteForByte)
{
    struct Case {
        const wchar_t* substitute;
        const wchar_t* print;
        DWORD flags;
        std::vector<BYTE> header;     // every byte before the path buffer
        const wchar_t* sentSubstitute;
    };
    const Case cases[] = {
        // Junction to C:\Data: data length 2 * (11 + 7) + 12 = 48.
        {L"\\\\?\\C:\\Data", L"C:\\Data", LinkFlagJunction,
         {0x03, 0x00, 0x00, 0xA0, 48, 0, 0, 0, 0, 0, 22, 0, 24, 0, 14, 0},
         L"\\??\\C:\\Data"},
        // Relative file link: flags field 1, data length 2 * (8 + 8) + 16 = 48.
        {L"..\\a.txt", L"..\\a.txt", LinkFlagSymlink | LinkFlagRelative,
         {0x0C, 0x00, 0x00, 0xA0, 48, 0, 0, 0, 0, 0, 16, 0, 18, 0, 16, 0, 1, 0, 0, 0},
         L"..\\a.txt"},
        // UNC folder symbolic link: only the substitute name is rewritten.
        {L"\\\\?\\UNC\\srv\\share\\dir", L"\\\\srv\\share\\dir", LinkFlagSymlink | LinkFlagFolder,
         {0x0C, 0x00, 0x00, 0xA0, 88, 0, 0, 0, 0, 0, 42, 0, 44, 0, 30, 0, 0, 0, 0, 0},
         L"\\??\\UNC\\srv\\share\\dir"},
        // Relative names starting with .\ or ..\ stay as they are.
        {L".\\b", L".\\b", LinkFlagSymlink | LinkFlagRelative | LinkFlagFolder,
         {0x0C, 0x00, 0x00, 0xA0, 28, 0, 0, 0, 0, 0, 6, 0, 8, 0, 6, 0, 1, 0, 0, 0},
         L".\\b"},
        // Any value but exactly 0x001 is a symbolic link.
        {L"\\\\?\\C:\\x", L"C:\\x", LinkFlagJunction | LinkFlagFolder,
         {0x0C, 0x00, 0x00, 0xA0, 40, 0, 0, 0, 0, 0, 16, 0, 18, 0, 8, 0, 0, 0, 0, 0},
         L"\\??\\C:\\x"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> expected = c.header;
        PutText(&expected, c.sentSubstitute);
        PutText(&expected, c.print);
        EXPECT_EQ(Built(c.substitute, c.print, c.flags), expected) << c.substitute;
    }
}

TEST(BuildReparseRecordTest, NamesTheRecordCannotCarryAreRefused)
{
    std::wstring huge(8200, L'x');
    std::vector<BYTE> record(ReparseRecordBytes + 16, 0xCC);
    EXPECT_EQ(BuildReparseRecord(record.data(), huge.c_str(), L"p", LinkFlagSymlink), 0u);
    for (size_t i = ReparseRecordBytes; i < record.size(); ++i)
        ASSERT_EQ(record[i], 0xCC);
    // The largest pair within the path limit fits.
    std::wstring longest(1027, L'y');
    EXPECT_EQ(BuildReparseRecord(record.data(), longest.c_str(), longest.c_str(), LinkFlagSymlink),
              20u + 2 * 1028 * 2);
}

class ReparseWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempDir(L"reparse-writer");
        UseLinkFakes();
    }
    std::wstring dir;
};

TEST_F(ReparseWriterTest, SendsTheBuiltRecordAndLeavesTheLinkObject)
{
    struct Case { const wchar_t* name; DWORD flags; bool folder; };
    const Case cases[] = {
        {L"file-link", LinkFlagSymlink, false},
        {L"rel-file-link", LinkFlagSymlink | LinkFlagRelative, false},
        {L"junction", LinkFlagJunction, true},
        {L"folder-link", LinkFlagSymlink | LinkFlagFolder, true},
        {L"rel-folder-link", LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative, true},
    };
    for (const Case& c : cases) {
        gSentRecords.clear();
        std::wstring link = dir + L"\\" + c.name;
        SetLastError(0);
        EXPECT_TRUE(WriteReparseLink(LongForm(link).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", c.flags)) << c.name;
        ASSERT_EQ(gSentRecords.size(), 1u) << c.name;
        EXPECT_EQ(gSentRecords[0].control, FsctlSetReparsePoint);
        EXPECT_EQ(gSentRecords[0].bytes, Built(L"\\\\?\\C:\\Data", L"C:\\Data", c.flags)) << c.name;
        EXPECT_EQ(IsFolder(link), c.folder) << c.name;
        EXPECT_TRUE(PathExists(link)) << c.name;
    }
}

TEST_F(ReparseWriterTest, WineRefusalLeavesNothingAndReports50)
{
    SKIP_UNLESS_WINE("Wine refuses every reparse point with 50; Windows writes them");
    InitSystemCalls(); // the real control call
    std::wstring file = dir + L"\\file-link";
    std::wstring folder = dir + L"\\junction";
    EXPECT_FALSE(WriteReparseLink(LongForm(file).c_str(), L"..\\a.txt", L"..\\a.txt", 0x202));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(PathExists(file));

    EXPECT_FALSE(WriteReparseLink(LongForm(folder).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", LinkFlagJunction));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(PathExists(folder));
}

// A refused reparse point: the object the writer made is gone, the control
// call's code survives the close and the removal, and the same path can be
// written again at once.
TEST_F(ReparseWriterTest, RefusedLinkIsRemovedAndItsCodeKept)
{
    struct Case { const wchar_t* name; DWORD flags; };
    const Case cases[] = {
        {L"file-link", LinkFlagSymlink},
        {L"rel-file-link", LinkFlagSymlink | LinkFlagRelative},
        {L"junction", LinkFlagJunction},
        {L"folder-link", LinkFlagSymlink | LinkFlagFolder},
        {L"rel-folder-link", LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
    };
    for (const Case& c : cases) {
        std::wstring link = dir + L"\\" + c.name;
        gControlErrors = {ERROR_PRIVILEGE_NOT_HELD};
        SetLastError(0);
        EXPECT_FALSE(WriteReparseLink(LongForm(link).c_str(), L"x", L"x", c.flags)) << c.name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRIVILEGE_NOT_HELD) << c.name;
        EXPECT_FALSE(PathExists(link)) << c.name;

        EXPECT_TRUE(WriteReparseLink(LongForm(link).c_str(), L"x", L"x", c.flags)) << c.name;
        EXPECT_TRUE(PathExists(link)) << c.name;
    }
}

// A control call that fails after another program opened the new object
// without sharing its deletion: the removal fails too and leaves a code of
// its own, which must not replace the control call's.
std::wstring gHoldPath;
HANDLE gHold = INVALID_HANDLE_VALUE;

BOOL WINAPI FailingControlWhileHeld(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    gHold = CreateFileW(gHoldPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

TEST_F(ReparseWriterTest, ControlCallCodeSurvivesAFailedRemoval)
{
    gSys.DeviceIoControl = FailingControlWhileHeld;
    for (DWORD flags : {(DWORD)LinkFlagSymlink, (DWORD)LinkFlagJunction}) {
        gHoldPath = dir + L"\\held-" + std::to_wstring(flags);
        SetLastError(0);
        EXPECT_FALSE(WriteReparseLink(LongForm(gHoldPath).c_str(), L"x", L"x", flags));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRIVILEGE_NOT_HELD) << flags;
        ASSERT_NE(gHold, INVALID_HANDLE_VALUE);
        CloseHandle(gHold);
        gHold = INVALID_HANDLE_VALUE;
    }
}

HANDLE WINAPI FailingOpen(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
}

TEST_F(ReparseWriterTest, FolderItMadeIsRemovedWhenTheOpenFails)
{
    gSys.CreateFileW = FailingOpen;
    std::wstring existing = dir + L"\\existing";
    CreateDirectoryW(existing.c_str(), nullptr);
    for (DWORD flags : {(DWORD)LinkFlagJunction, (DWORD)(LinkFlagSymlink | LinkFlagFolder)}) {
        std::wstring link = dir + L"\\new-" + std::to_wstring(flags);
        SetLastError(0);
        EXPECT_FALSE(WriteReparseLink(LongForm(link).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", flags));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(PathExists(link));
        // A folder that was there before is never the writer's to remove.
        EXPECT_FALSE(WriteReparseLink(LongForm(existing).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", flags));
        EXPECT_TRUE(IsFolder(existing));
    }
    EXPECT_TRUE(gSentRecords.empty());
}

TEST_F(ReparseWriterTest, ExistingObjectsAreLeftUntouched)
{
    std::wstring folder = dir + L"\\existing-folder";
    std::wstring file = dir + L"\\existing-file";
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteAnsiFile(file, "content");
    struct Case { const std::wstring& path; DWORD flags; };
    const Case cases[] = {
        {folder, LinkFlagJunction},
        {folder, LinkFlagSymlink | LinkFlagFolder},
        {file, LinkFlagSymlink},
        {file, LinkFlagJunction},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(WriteReparseLink(LongForm(c.path).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", c.flags));
        DWORD error = GetLastError();
        EXPECT_TRUE(error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) << error;
    }
    EXPECT_TRUE(gSentRecords.empty());
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_EQ(ReadAnsiFile(file), "content");
}

TEST_F(ReparseWriterTest, FolderThatCannotBeCreatedReportsTheSystemCode)
{
    std::wstring link = dir + L"\\missing\\junction";
    EXPECT_FALSE(WriteReparseLink(LongForm(link).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", LinkFlagJunction));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(PathExists(dir + L"\\missing"));
    EXPECT_TRUE(gSentRecords.empty());
}

TEST_F(ReparseWriterTest, FolderLinkOnAnExistingReparsePointFailsWith183)
{
    std::wstring root = MakeTempDir(L"reparse-existing");
    if (!MakeFolderLinkCycle(root, L"loop"))
        GTEST_SKIP() << "no folder link can be made here";
    std::wstring link = root + L"\\A\\loop";
    for (DWORD flags : {(DWORD)LinkFlagJunction, (DWORD)(LinkFlagSymlink | LinkFlagFolder)}) {
        SetLastError(0);
        EXPECT_FALSE(WriteReparseLink(LongForm(link).c_str(), L"\\\\?\\C:\\Data", L"C:\\Data", flags));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    }
    EXPECT_TRUE(gSentRecords.empty());
    EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    RemoveFolderLinkCycle(root, L"loop");
}

} // namespace
