// The elevated copy must compute what the first process computed: the
// relaunch line is read back with the copy's own command-line reading,
// item loading and destination split, and every folder, mask and link path
// must come out the same.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/path_helpers.h"
#include "base/rename_mask.h"
#include "run/batch.h"
#include "run/command_line.h"
#include "run/elevation.h"
#include "run/items.h"
#include "run/run_state.h"
#include "test_support.h"

namespace {

const wchar_t kProgram[] = L"C:\\Tools\\Quorvane.exe";

// What one process works with once its destination is split.
struct RunView {
    std::wstring folder, nameMask, extMask, baseFolder;
    bool useBase;
    int levels;
    LinkKind fileKind, folderKind;
    std::vector<std::wstring> links; // "<passed over>" for an item without one
};

// Parses the line, loads the items and splits the destination as RunMain
// does; dialogDestination stands for a destination the user typed.
RunView RunUpToTheBatch(const std::wstring& line, const wchar_t* dialogDestination = nullptr)
{
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    CommandArgs args = {};
    RunView view = {};
    EXPECT_EQ(ParseCommandLine(buffer.data(), &args), 0) << line;
    EXPECT_GT(LoadItems(args.source, args.destination, args.nameInDestination), 0) << line;
    // The dialog brings what was typed into the full form.
    static wchar_t typed[PathBufferChars];
    if (dialogDestination != nullptr && ToFullPath(typed, dialogDestination) != 0)
        WideString::Assign(&gDestination, typed, WholeText);
    EXPECT_TRUE(SplitDestination()) << line;
    view.folder = TextOf(&gDestination);
    view.nameMask = TextOf(&gNameMask);
    view.extMask = TextOf(&gExtMask);
    view.useBase = gUseBaseFolder;
    view.baseFolder = gUseBaseFolder ? TextOf(&gBaseFolder) : L"";
    view.levels = gLevels;
    view.fileKind = gFileKind;
    view.folderKind = gFolderKind;
    static wchar_t item[PathBufferChars], work[PathBufferChars], link[PathBufferChars];
    static wchar_t name[LinkNameChars];
    BatchBuffers b = {item, work, link, name};
    for (SIZE_T i = 0; i < gItems.count; ++i)
        view.links.push_back(ComposeLinkPath(gItems.data[i], &b) ? std::wstring(link) : L"<passed over>");
    return view;
}

class RelaunchRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState();
        dir = MakeTempDir(L"relaunch_round_trip");
        list = dir + L"\\list.txt";
        WriteUtf16File(list, L"C:\\src\\a.txt\r\nC:\\src\\sub\\b.tar.gz\r\nC:\\src\\sub\\deep\\Makefile\r\n"
                             L"C:\\My Files\\c d.txt\r\nC:\\src\r\n");
    }
    void TearDown() override { ResetRunState(); }
    std::wstring dir, list;
};

TEST_F(RelaunchRoundTrip, CopyGetsBackTheSameFoldersMasksAndLinkPaths)
{
    struct Case {
        const char* name;
        std::wstring options;       // before the two arguments
        std::wstring source;        // "" for the list file
        std::wstring destination;
        const wchar_t* dialog;      // destination typed in the dialog, or null
    };
    const Case cases[] = {
        {"several items, base folder on", L"/r=\"C:\\src\\\" /s", L"", L"D:\\dst", nullptr},
        {"placeholder folder", L"/n /r=\"C:\\src\\\" /sf- /sdr", L"", L"D:\\dst\\*\\*.*", nullptr},
        {"placeholder with a mask", L"/n /r=\"C:\\src\" /sr?", L"", L"D:\\dst\\*\\*_old.*", nullptr},
        {"placeholder at the drive root", L"/n /r=\"C:\\src\\\" /s", L"", L"D:\\*\\*.*", nullptr},
        {"placeholders on a share", L"/n /r=\"C:\\\" /sd", L"", L"\\\\srv\\sh\\*\\*.lnk", nullptr},
        {"empty extension mask", L"/n /l=2 /sf", L"", L"D:\\dst\\*.", nullptr},
        {"empty name mask", L"/n /r=- /s", L"", L"D:\\dst\\.cfg", nullptr},
        {"split at the first dot", L"/n /r=\"C:\\src\\\" /s", L"", L"D:\\dst\\x.tar.gz", nullptr},
        {"base folder off", L"/r=- /l=-1 /sr", L"", L"D:\\a b\\links\\", nullptr},
        {"base folder with spaces", L"/r=\"C:\\My Files\" /s", L"", L"D:\\dst", nullptr},
        {"dots typed in the dialog", L"/r=\"C:\\src\\\" /s", L"", L"D:\\dst",
         L"D:\\a\\*\\..\\*\\.\\*.*"},
        {"placeholders typed in the dialog", L"/r=\"C:\\src\\\" /s", L"", L"D:\\dst",
         L"D:\\dst\\*\\*.*"},
        {"above the root in the dialog", L"/r=\"C:\\src\\\" /s", L"", L"D:\\dst", L"D:\\..\\..\\x\\*\\*.*"},
        {"single item", L"/r=\"C:\\src\\\" /s", L"C:\\src\\sub\\one.txt", L"D:\\dst\\", nullptr},
        {"single item, placeholder", L"/n /r=\"C:\\src\\\" /s", L"C:\\src\\sub\\one.txt",
         L"D:\\dst\\*\\*.bak", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        std::wstring source = c.source.empty() ? L"@" + list : c.source;
        std::wstring first = std::wstring(L"\"") + kProgram + L"\" " + c.options + L" \"" + source + L"\" \"" +
                             c.destination + L"\"";
        RunView before = RunUpToTheBatch(first, c.dialog);

        // The batch stopped at the second item after two of its links.
        gStartIndex = 1;
        gDoneCount = 2;
        WideString parameters = {nullptr, 0, 0};
        ASSERT_TRUE(FormatRelaunchParameters(&parameters));
        std::wstring relaunch = std::wstring(L"\"") + kProgram + L"\" " + TextOf(&parameters);

        ResetRunState();
        RunView after = RunUpToTheBatch(relaunch);
        SCOPED_TRACE(relaunch);
        EXPECT_TRUE(gElevatedChild);
        EXPECT_EQ(gStartIndex, 1);
        EXPECT_EQ(gDoneCount, 2);
        EXPECT_EQ(after.folder, before.folder);
        EXPECT_EQ(after.nameMask, before.nameMask);
        EXPECT_EQ(after.extMask, before.extMask);
        EXPECT_EQ(after.useBase, before.useBase);
        EXPECT_EQ(after.baseFolder, before.baseFolder);
        EXPECT_EQ(after.levels, before.levels);
        EXPECT_EQ(after.fileKind, before.fileKind);
        EXPECT_EQ(after.folderKind, before.folderKind);
        EXPECT_EQ(after.links, before.links);
    }
}

// One "*" level marks the place of the partial paths and is dropped; a
// second would be a folder named "*", which no folder may be named: such a
// destination ends the run before any link, in either process.
TEST_F(RelaunchRoundTrip, OnlyOnePlaceholderLevelMarksThePartialPaths)
{
    for (const wchar_t* destination : {L"D:\\dst\\*\\*\\*.*", L"D:\\dst\\*\\*\\*\\*_old.*"}) {
        SCOPED_TRACE(destination);
        ResetRunState();
        std::wstring line = std::wstring(L"\"") + kProgram + L"\" /n /r=\"C:\\src\\\" \"@" + list + L"\" \"" +
                            destination + L"\"";
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        CommandArgs args = {};
        ASSERT_EQ(ParseCommandLine(buffer.data(), &args), 0);
        EXPECT_EQ(LoadItems(args.source, args.destination, args.nameInDestination), 0);
        EXPECT_EQ(gRunStatus, ExitPassedOver);
    }
}

} // namespace
