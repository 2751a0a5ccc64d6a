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
#include "config/settings.h"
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
        view.links.push_back(ComposeLinkPath(ItemPath(i), &b) ? std::wstring(link) : L"<passed over>");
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
        // A process that may start the copy binds the list it reads.
        gCanElevate = true;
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

// The first process's relaunch line after it read the list (start index 1).
std::wstring FirstProcessLine(const std::wstring& list)
{
    ResetRunState();
    gCanElevate = true;
    std::wstring first = std::wstring(L"\"") + kProgram + L"\" /r=\"C:\\src\\\" \"@" + list + L"\" \"D:\\dst\"";
    RunUpToTheBatch(first);
    gStartIndex = 1;
    WideString parameters = {nullptr, 0, 0};
    EXPECT_TRUE(FormatRelaunchParameters(&parameters));
    std::wstring relaunch = std::wstring(L"\"") + kProgram + L"\" " + TextOf(&parameters);
    MemFree(parameters.data);
    return relaunch;
}

// Reads a copy's line and its list as the copy does; returns the items read.
int CopyLoadsItems(const std::wstring& relaunch)
{
    ResetRunState();
    std::vector<wchar_t> buffer(relaunch.begin(), relaunch.end());
    buffer.push_back(0);
    CommandArgs args = {};
    EXPECT_EQ(ParseCommandLine(buffer.data(), &args), 0) << relaunch;
    return LoadItems(args.source, args.destination, args.nameInDestination);
}

// The copy links the list only as the first process read it: any program
// of the user may rewrite the file while the consent prompt is up. A list
// that changed in any byte, to as many bytes too, gives the copy no items
// and ends it with 4; so does a copy line that binds no list at all.
TEST_F(RelaunchRoundTrip, CopyRefusesAListThatChangedAfterTheFirstProcessReadIt)
{
    const std::wstring original = L"C:\\src\\a.txt\r\nC:\\src\\c.txt\r\n";
    const struct {
        const char* name;
        std::wstring text;
        bool bom;
        bool same;
    } cases[] = {
        {"unchanged", original, true, true},
        {"another line of as many bytes", L"C:\\src\\a.txt\r\nC:\\src\\b.txt\r\n", true, false},
        {"one line left out", L"C:\\src\\c.txt\r\n", true, false},
        {"a line more", original + L"C:\\Windows\\x.dll\r\n", true, false},
        {"the same lines without the byte-order mark", original, false, false},
        {"emptied", L"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteUtf16File(list, original);
        std::wstring relaunch = FirstProcessLine(list);
        WriteUtf16File(list, c.text, c.bom);
        int items = CopyLoadsItems(relaunch);
        EXPECT_EQ(items, c.same ? 2 : 0);
        EXPECT_EQ(gRunStatus, c.same ? 0 : (int)ExitRelaunchFailed);
    }

    // A line without the binding, as no first process writes it.
    WriteUtf16File(list, original);
    std::wstring relaunch = FirstProcessLine(list);
    size_t at = relaunch.find(L" /~b=");
    ASSERT_NE(at, std::wstring::npos);
    std::wstring unbound = relaunch.substr(0, at) + relaunch.substr(relaunch.find(L' ', relaunch.find(L"/~s=")));
    EXPECT_EQ(CopyLoadsItems(unbound), 0);
    EXPECT_EQ(gRunStatus, (int)ExitRelaunchFailed);
}

// The settings that change what is made reach the copy on its line; what
// the copy's own reading of the settings file found (a file that may lie
// where the user can write, and may have changed since) counts for nothing.
TEST_F(RelaunchRoundTrip, CopyTakesTheSettingsThatChangeWhatIsMadeFromItsLine)
{
    for (int bits = 0; bits < 4; ++bits) {
        SCOPED_TRACE(bits);
        ResetRunState();
        gCopyAttributesToLinks = (bits & 1) != 0;
        gFollowLinkDirs = (bits & 2) != 0;
        WideString::Assign(&gSource, L"C:\\src\\a.txt", WholeText);
        WideString::Assign(&gDestination, L"D:\\dst", WholeText);
        WideString::Assign(&gNameMask, L"*", WholeText);
        WideString::Assign(&gExtMask, L"*", WholeText);
        WideString parameters = {nullptr, 0, 0};
        ASSERT_TRUE(FormatRelaunchParameters(&parameters));
        std::wstring relaunch = std::wstring(L"\"") + kProgram + L"\" " + TextOf(&parameters);
        MemFree(parameters.data);

        ResetRunState();
        // The copy's settings file says the opposite.
        gCopyAttributesToLinks = (bits & 1) == 0;
        gFollowLinkDirLevels = (bits & 2) == 0;
        std::vector<wchar_t> buffer(relaunch.begin(), relaunch.end());
        buffer.push_back(0);
        CommandArgs args = {};
        ASSERT_EQ(ParseCommandLine(buffer.data(), &args), 0) << relaunch;
        EXPECT_EQ(gCopyAttributesToLinks, (bits & 1) != 0);
        EXPECT_EQ(gFollowLinkDirLevels, (bits & 2) != 0);
    }
}

} // namespace
