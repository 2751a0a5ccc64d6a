// The harness's own view of the platform, which decides what runs where.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "links/reparse_writer.h"
#include "platform.h"
#include "test_support.h"

namespace {

// Wine maps the Linux file system to Z:, where a shell lives; Windows has
// no such file there.
TEST(Platform, WineIsDetectedWhereItMapsTheLinuxFileSystem)
{
    EXPECT_EQ(UnderWine(), PathExists(L"Z:\\bin\\sh"));
}

// The junction the harness writes to find out whether reparse points can be
// made must be a valid one: the same bytes as the program's own builder.
TEST(Platform, ProbeJunctionIsTheRecordTheProgramBuilds)
{
    for (const wchar_t* target : {L"C:\\Data", L"D:\\a\\quorvane\\build\\test-tmp\\x"}) {
        std::vector<BYTE> built(ReparseRecordBytes);
        built.resize(BuildReparseRecord(built.data(), (L"\\\\?\\" + std::wstring(target)).c_str(), target,
                                        LinkFlagJunction));
        EXPECT_EQ(JunctionRecord(target), built) << target;
    }
}

// Under Wine the probe fails with 50 and says so; on Windows it succeeds.
TEST(Platform, ReparseProbeNamesWhyItWasRefused)
{
    const std::string& reason = ReparsePointsRefusedReason();
    if (UnderWine())
        EXPECT_NE(reason.find("failed with error 50 "), std::string::npos) << reason;
    else
        EXPECT_EQ(reason, "");
}

// The second volume is really another one: a hard link to it fails with 17.
TEST(Platform, OtherVolumeRefusesAHardLinkFromTheBuildFolder)
{
    std::wstring other = OtherVolumeDir(L"platform");
    if (other.empty())
        GTEST_SKIP() << "needs a second volume: no folder can be made outside the build folder's volume";
    std::wstring here = MakeTempDir(L"platform-volume") + L"\\a.txt";
    WriteAnsiFile(here, "a");
    EXPECT_FALSE(CreateHardLinkW((other + L"\\a.txt").c_str(), here.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SAME_DEVICE);
    RemoveTree(other);
}

} // namespace
