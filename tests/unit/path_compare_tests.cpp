// A folder's identity as the file system gives it: one folder by any of its
// names is one identity, two folders are two, also where the 64-bit file
// index cannot tell them apart (ReFS), which Wine cannot show: the seam
// gives every folder the same index there.
#include <gtest/gtest.h>
#include <string>
#include "base/path_compare.h"
#include "base/system_calls.h"
#include "test_support.h"

namespace {

BOOL WINAPI OneIndexForAll(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    if (!GetFileInformationByHandle(handle, info))
        return FALSE;
    info->nFileIndexHigh = 0;
    info->nFileIndexLow = 7;
    return TRUE;
}

class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = MakeTempDir(L"identity");
        a = root + L"\\LongFolderNameA";
        b = root + L"\\LongFolderNameB";
        CreateDirectoryW(a.c_str(), nullptr);
        CreateDirectoryW(b.c_str(), nullptr);
    }
    void TearDown() override { UseTestSystemCalls(); }
    bool Same(const std::wstring& x, const std::wstring& y)
    {
        struct FileIdentity ix, iy; // the record, not the test helper of that name
        bool read = ReadFileIdentity(x.c_str(), &ix) && ReadFileIdentity(y.c_str(), &iy);
        EXPECT_TRUE(read) << x << L" " << y;
        return read && SameIdentity(&ix, &iy);
    }
    std::wstring root, a, b;
};

// With the 128-bit id (Windows 8 and later) and without it (older
// systems, where only the 64-bit index is there): one folder by another
// case, its 8.3 name or the long-path form is the same, the other folder
// is not. Where every 64-bit index is the same, only the 128-bit id keeps
// the two folders apart.
TEST_F(FileIdentityTest, OneFolderByEveryNameAndTwoFoldersWhateverTheirIndex)
{
    std::wstring shortName = ShortPathOf(a);
    ASSERT_FALSE(shortName.empty()) << GetLastError();
    std::wstring upper = root + L"\\LONGFOLDERNAMEA";
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "128-bit id" : "64-bit index only");
        UseTestSystemCalls();
        if (!full)
            gSys.GetFileInformationByHandleEx = nullptr;
        ASSERT_TRUE(!full || gSys.GetFileInformationByHandleEx != nullptr);
        EXPECT_TRUE(Same(a, upper));
        EXPECT_TRUE(Same(a, shortName));
        EXPECT_TRUE(Same(a, L"\\\\?\\" + a));
        EXPECT_FALSE(Same(a, b));
    }
    // ReFS: one 64-bit index for both folders.
    UseTestSystemCalls();
    gSys.GetFileInformationByHandle = OneIndexForAll;
    EXPECT_FALSE(Same(a, b));
    EXPECT_TRUE(Same(a, upper));
}

} // namespace
