// A whole run driven in this process through the platform seam, as on a
// Windows machine with an unelevated user: the token is not elevated, the
// options dialog is confirmed and the error boxes answered by the seam, and
// the elevated start runs the written line with the real program.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <set>
#include <functional>
#include "base/system_calls.h"
#include "run/entry.h"
#include "run/run_state.h"
#include "platform.h"
#include "tree_fixture.h"
#include "nested_copy.h"
#include "held_calls.h"
#include "elevated_copy_host.h"
#include "session_drives.h"
#include "config/ui_strings.h"

namespace {

struct Seam {
    std::vector<int> answers;          // error-box answers, in order
    std::vector<std::wstring> boxTexts;
    int dialogs;
    int starts;
    std::wstring verb, file, parameters, directory;
    std::wstring folder;               // destination folder of the entries that can be retried
    std::wstring retried;              // the entry answered with Retry, freed before the copy starts
    bool copyTimedOut;
    std::wstring watched;              // a path looked at when the copy starts
    bool watchedPresentAtStart;
    RunningProgram copy;
    // Drives of the first process: letter, and what WNetGetConnectionW or
    // QueryDosDeviceW answers for it as on Windows.
    std::vector<std::pair<wchar_t, std::wstring>> networkDrives, substitutedDrives;
    // A list rewritten while the consent prompt is up: path and new text.
    std::wstring rewrittenList, rewrittenText;
};

Seam gSeam;

// An unelevated user's token does not hold the symbolic-link privilege: the
// name is known, the adjustment succeeds but assigns nothing.
BOOL WINAPI NothingAssigned(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD)
{
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

DWORD WINAPI Windows10()
{
    return 0x47BB0A00u | 10;  // major 10, minor 0
}

INT_PTR WINAPI ConfirmDialog(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM)
{
    ++gSeam.dialogs;
    return IDOK;
}

int WINAPI AnswerBox(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    gSeam.boxTexts.push_back(text);
    if (gSeam.boxTexts.size() > gSeam.answers.size())
        return IDABORT;
    return gSeam.answers[gSeam.boxTexts.size() - 1];
}

// The elevated start: the written line goes to the real program.
BOOL WINAPI StartCopy(SHELLEXECUTEINFOW* info)
{
    ++gSeam.starts;
    gSeam.verb = info->lpVerb;
    gSeam.file = info->lpFile;
    gSeam.parameters = info->lpParameters;
    gSeam.directory = info->lpDirectory != nullptr ? info->lpDirectory : L"<none>";
    // What the user fixed before answering Retry: the link's place is free.
    if (!gSeam.folder.empty() && !gSeam.boxTexts.empty()) {
        bool first = gSeam.boxTexts.back().find(L"f1.txt") != std::wstring::npos;
        gSeam.retried = first ? L"f1.txt" : L"f2.txt";
        DeleteFileW((gSeam.folder + L"\\" + gSeam.retried).c_str());
    }
    if (!gSeam.watched.empty())
        gSeam.watchedPresentAtStart = PathExists(gSeam.watched);
    gSeam.copy = StartProgram(info->lpFile, info->lpParameters);
    info->hProcess = gSeam.copy.process;
    return gSeam.copy.process != nullptr;
}

// The first process waits without a limit; here a copy that shows a box
// would never end, so the wait is bounded and such a copy ended.
DWORD WINAPI BoundedWait(HANDLE process, DWORD)
{
    DWORD result = WaitForSingleObject(process, 30000);
    if (result != WAIT_OBJECT_0) {
        gSeam.copyTimedOut = true;
        TerminateProcess(process, 255);
        result = WaitForSingleObject(process, 5000);
    }
    return result;
}

const std::wstring* AnswerFor(const std::vector<std::pair<wchar_t, std::wstring>>& drives, LPCWSTR name)
{
    for (const auto& drive : drives)
        if ((name[0] | 0x20) == (drive.first | 0x20) && name[1] == L':' && name[2] == 0)
            return &drive.second;
    return nullptr;
}

DWORD WINAPI MappedConnection(LPCWSTR name, LPWSTR remote, LPDWORD chars)
{
    const std::wstring* target = AnswerFor(gSeam.networkDrives, name);
    if (target == nullptr)
        return ERROR_NOT_CONNECTED;
    if (target->size() + 1 > *chars)
        return ERROR_MORE_DATA;
    lstrcpyW(remote, target->c_str());
    return NO_ERROR;
}

DWORD WINAPI SubstitutedDevice(LPCWSTR name, LPWSTR device, DWORD chars)
{
    const std::wstring* target = AnswerFor(gSeam.substitutedDrives, name);
    if (target == nullptr)
        return QueryDosDeviceW(name, device, chars);
    std::wstring multi = L"\\??\\" + *target + L'\0' + L'\0';
    if (multi.size() > chars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    CopyMemory(device, multi.data(), multi.size() * sizeof(wchar_t));
    return (DWORD)multi.size();
}

// Takes a drive of the first process away: in Wine's mount manager, or the
// substitution made with DefineDosDeviceW on Windows.
void RemoveTestDrive(wchar_t letter)
{
    if (UnderWine()) {
        RemoveWineDrive(letter);
        return;
    }
    wchar_t name[3] = {letter, L':', 0};
    while (DefineDosDeviceW(DDD_REMOVE_DEFINITION, name, nullptr)) {
    }
}

// The elevated start in another logon session: the first process's drives
// are not there. Under Wine the test executable stands in for the copy,
// making its drives in Wine's mount manager; on Windows the real program
// makes them with DefineDosDeviceW.
BOOL WINAPI StartCopyWithoutTheDrives(SHELLEXECUTEINFOW* info)
{
    ++gSeam.starts;
    gSeam.parameters = info->lpParameters;
    gSeam.directory = info->lpDirectory != nullptr ? info->lpDirectory : L"<none>";
    // The copy starts in the folder given, and its environment holds none
    // of this process's drive folders.
    if (info->lpDirectory != nullptr)
        SetCurrentDirectoryW(info->lpDirectory);
    ForgetDriveFolders();
    for (const auto& drive : gSeam.networkDrives)
        RemoveTestDrive(drive.first);
    for (const auto& drive : gSeam.substitutedDrives)
        RemoveTestDrive(drive.first);
    if (UnderWine()) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        gSeam.copy = StartProgram(self, std::wstring(kElevatedCopyFlag) + L" " + info->lpParameters);
    } else {
        gSeam.copy = StartProgram(info->lpFile, info->lpParameters);
    }
    info->hProcess = gSeam.copy.process;
    return gSeam.copy.process != nullptr;
}

// The elevated start with the test executable standing in for the copy
// (on Windows too), after the list was rewritten as another program of the
// user could while the consent prompt is up.
BOOL WINAPI StartHostedCopy(SHELLEXECUTEINFOW* info)
{
    ++gSeam.starts;
    gSeam.parameters = info->lpParameters;
    if (!gSeam.rewrittenList.empty())
        WriteUtf16File(gSeam.rewrittenList, gSeam.rewrittenText);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    gSeam.copy = StartProgram(self, std::wstring(kElevatedCopyFlag) + L" " + info->lpParameters);
    info->hProcess = gSeam.copy.process;
    return gSeam.copy.process != nullptr;
}

// Takes a drive letter for a folder for one test: in Wine's mount manager,
// answered for by the seam as a substituted drive; on Windows substituted
// for real. The letters go when the holder goes.
struct TestDrives {
    std::vector<wchar_t> letters;
    ~TestDrives()
    {
        for (wchar_t letter : letters)
            RemoveTestDrive(letter);
    }
    bool Substitute(wchar_t letter, const std::wstring& folder)
    {
        letters.push_back(letter);
        gSeam.substitutedDrives.push_back({letter, folder});
        if (!UnderWine()) {
            wchar_t name[] = {letter, L':', 0};
            return DefineDosDeviceW(0, name, folder.c_str()) != FALSE;
        }
        gSys.QueryDosDeviceW = SubstitutedDevice;
        return DefineWineDrive((wchar_t)(letter | 0x20), DRIVE_FIXED, UnixPath(folder));
    }
};

class RelaunchEndToEnd : public TreeFixture {
protected:
    RelaunchEndToEnd() : TreeFixture(L"relaunch_") {}
    void SetUp() override
    {
        TreeFixture::SetUp();
        ResetRunState();
        gSeam = Seam();
        gSys.GetTokenInformation = NotElevatedToken;
        gSys.LookupPrivilegeValueW = KnownSymlinkPrivilege;
        gSys.AdjustTokenPrivileges = NothingAssigned;
        gSys.GetVersion = Windows10;
        gSys.DialogBoxIndirectParamW = ConfirmDialog;
        gSys.MessageBoxW = AnswerBox;
        gSys.ShellExecuteExW = StartCopy;
        gSys.WaitForSingleObject = BoundedWait;
        gSys.GetModuleFileNameW = ProgramModuleFileName;
        // The program's own resources, for the dialog template.
        image = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(image, nullptr);
        GetCurrentDirectoryW(MAX_PATH, current);
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(current);
        InitSystemCalls();
        ResetRunState();
        if (image != nullptr)
            FreeLibrary(image);
    }
    UINT Run(const std::wstring& arguments) { return RunLine(Q(ProductExe()) + L" " + arguments); }
    // The whole command line, its first token included.
    UINT RunLine(const std::wstring& line)
    {
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        return RunPhases(image, buffer.data());
    }
    HMODULE image = nullptr;
    wchar_t current[MAX_PATH];
};

// Retry at the second link of a folder item: the batch stops on that item,
// the line names it and the one link handled before, the real program
// resumes there, and the caller sees the status of the whole run.
TEST_F(RelaunchEndToEnd, RetryInTheBatchRelaunchesAtThatItem)
{
    std::wstring a = MakeFile(L"a.txt");
    MakeFile(L"F\\f1.txt");
    MakeFile(L"F\\f2.txt");
    std::wstring c = MakeFile(L"c.txt");
    // Item 0 is the base folder itself: passed over. Item 2 is the folder F,
    // whose two entries are both in the way at the destination.
    WriteUtf16File(list, src + L"\r\n" + a + L"\r\n" + src + L"\\F\r\n" + c + L"\r\n");
    Occupy(L"F\\f1.txt");
    Occupy(L"F\\f2.txt");
    gSeam.answers = {IDIGNORE, IDRETRY};
    gSeam.folder = dst + L"\\F";

    UINT code = Run(L"/r=" + Q(src) + L" /l=1 /s- " + Q(L"@" + list) + L" " + Q(dst + L"\\"));

    EXPECT_EQ(gSeam.dialogs, 1);
    ASSERT_EQ(gSeam.boxTexts.size(), 2u);
    ASSERT_EQ(gSeam.starts, 1);
    EXPECT_FALSE(gSeam.copyTimedOut) << "the copy asked something";
    EXPECT_EQ(gSeam.verb, L"runas");
    EXPECT_EQ(gSeam.file, ProductExe());
    // Handled before the Retry: the folder F itself and the entry ignored.
    EXPECT_EQ(gSeam.parameters, L"/~1=2 /~2=2 /~h=0 /~a=0 /~k=0" + ListBindingOptions(list) + HeldFolderOption(dst) + L" /l=1 /r=" + Q(src) + L" /sf- /sd- /q- /n+ " + Q(L"@" + list) +
                                    L" " + Q(dst + L"\\*.*"));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(gSeam.directory, current);
    // The base folder item passed over before the relaunch: 3, not the copy's 0.
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    // The copy passed silently over the entry answered with Ignore and made
    // the one answered with Retry.
    ASSERT_FALSE(gSeam.retried.empty());
    std::wstring ignored = gSeam.retried == L"f1.txt" ? L"f2.txt" : L"f1.txt";
    EXPECT_TRUE(SameFile(dst + L"\\F\\" + gSeam.retried, src + L"\\F\\" + gSeam.retried));
    EXPECT_EQ(ReadAnsiFile(dst + L"\\F\\" + ignored), "in the way");
    EXPECT_TRUE(SameFile(dst + L"\\c.txt", c));
    EXPECT_FALSE(PathExists(dst + L"\\src"));
}

// Symbolic links needed and the privilege cannot be enabled: the check's
// decision to relaunch is carried out before any link, from the first item,
// and the real program makes the run (hard links where it may).
TEST_F(RelaunchEndToEnd, CapabilityCheckRelaunchesBeforeTheBatch)
{
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"sub\\b.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n");
    gSeam.watched = dst + L"\\a.txt";

    UINT code = Run(L"/sf? /sd- " + Q(L"@" + list) + L" " + Q(dst));

    EXPECT_EQ(gSeam.dialogs, 1);
    EXPECT_TRUE(gSeam.boxTexts.empty());
    ASSERT_EQ(gSeam.starts, 1);
    EXPECT_FALSE(gSeam.watchedPresentAtStart) << "a link was made before the relaunch";
    EXPECT_FALSE(gSeam.copyTimedOut) << "the copy asked something";
    EXPECT_EQ(gSeam.parameters, L"/~1=0 /~2=0 /~h=0 /~a=0 /~k=0" + ListBindingOptions(list) + HeldFolderOption(dst) + L" /l=0 /r=\"-\" /sf? /sd- /q- /n+ " + Q(L"@" + list) + L" " +
                                    Q(dst + L"\\*.*"));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(dst + L"\\b.txt", b));
}

// Started by its bare name (a shell that found it on the search path), the
// program starts its copy from its own module file: a start by name would
// look in the current folder first, where a program of that name may lie.
TEST_F(RelaunchEndToEnd, CopyStartsFromTheProgramsOwnFileNotByName)
{
    std::wstring a = MakeFile(L"a.txt");
    WriteAnsiFile(src + L"\\Quorvane.exe", "not the program");
    SetCurrentDirectoryW(src.c_str());

    UINT code = RunLine(L"Quorvane.exe /sf? /sd- " + Q(a) + L" " + Q(dst + L"\\"));

    ASSERT_EQ(gSeam.starts, 1);
    EXPECT_EQ(gSeam.file, ProductExe());
    EXPECT_FALSE(gSeam.copyTimedOut) << "the copy asked something";
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(SameFile(dst + L"\\a.txt", a));
}

// The copy runs in this process too, through the seam, so that failures
// the platform here cannot give (access denied) are given in both.
struct NestedSeam {
    std::vector<std::wstring> boxes;      // the box texts, in order
    std::vector<size_t> boxesAtStart;     // boxes shown when the copy started
    std::set<std::wstring> refusedFolders, refusedLinks; // names refused with 5
    bool copyRefusesFolders;              // the folders are refused in the copy as well
    bool retryFirstBox;                   // Retry for the first process's first box
};
NestedSeam gNested;

bool Refused(const std::set<std::wstring>& names, LPCWSTR path)
{
    std::wstring p = path;
    return names.count(p.substr(p.rfind(L'\\') + 1)) != 0;
}

BOOL WINAPI RefusingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    if ((!gNestedCopy.running || gNested.copyRefusesFolders) && Refused(gNested.refusedFolders, path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return CreateDirectoryW(path, security);
}

BOOL WINAPI RefusingHardLink(LPCWSTR link, LPCWSTR target, LPSECURITY_ATTRIBUTES security)
{
    if (Refused(gNested.refusedLinks, link)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return CreateHardLinkW(link, target, security);
}

// Ignore for a folder's box; Retry for the box of f once a
// folder's box was answered; Ignore after that.
int WINAPI AnswerByName(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    gNested.boxes.push_back(text);
    if (gNested.retryFirstBox && !gNestedCopy.running && gNested.boxes.size() == 1)
        return IDRETRY;
    std::wstring t = text;
    bool folder = t.find(L"\\B\n") != std::wstring::npos || t.find(L"\\C\n") != std::wstring::npos;
    if (folder)
        return IDIGNORE;
    if (!gNestedCopy.running && gNested.boxesAtStart.empty() && gNested.boxes.size() > 1 && t.find(L"\\f\n") != std::wstring::npos)
        return IDRETRY;
    return IDIGNORE;
}

class ResumeInProcess : public RelaunchEndToEnd {
protected:
    void SetUp() override
    {
        RelaunchEndToEnd::SetUp();
        gNested = NestedSeam();
        UseNestedCopy(image);
        gNestedCopy.atStart = [] { gNested.boxesAtStart.push_back(gNested.boxes.size()); };
        gSys.MessageBoxW = AnswerByName;
        gSys.CreateDirectoryW = RefusingCreateDirectory;
        gSys.CreateHardLinkW = RefusingHardLink;
        // The copy makes its folders and links by name in the folder it
        // holds: the same refusals reach it there.
        UseHeldCallFakes();
        gHeldCallFakes.refuseFolder = [](const std::wstring& path) {
            return gNested.copyRefusesFolders && Refused(gNested.refusedFolders, path.c_str());
        };
        gHeldCallFakes.refuseHardLink = [](const std::wstring& path) {
            return Refused(gNested.refusedLinks, path.c_str());
        };
    }
    // A holds the empty folders given and the files f and g.
    void MakeTree(std::initializer_list<const wchar_t*> folders)
    {
        MakeFile(L"A\\f");
        MakeFile(L"A\\g");
        for (const wchar_t* folder : folders)
            CreateDirectoryW((src + L"\\A\\" + folder).c_str(), nullptr);
    }
    size_t BoxesFor(const std::wstring& name, size_t from = 0)
    {
        size_t n = 0;
        for (size_t i = from; i < gNested.boxes.size(); ++i)
            n += gNested.boxes[i].find(L"\\" + name + L"\n") != std::wstring::npos;
        return n;
    }
};

// A holds an empty folder B and files f and g. B is refused and ignored,
// the file after it is refused and retried: the copy, which can make B,
// must still ask about that file (it is refused there too), not pass it
// over because of a count that means something else in the copy.
TEST_F(ResumeInProcess, ARetriedLinkIsMadeOrAskedAboutAgain)
{
    MakeTree({L"B"});
    gNested.refusedFolders = {L"B"};
    gNested.refusedLinks = {L"f", L"g"};

    UINT code = Run(L"/l=2 /s- " + Q(src + L"\\A") + L" " + Q(dst));

    std::wstring all;
    for (const std::wstring& b : gNested.boxes)
        for (wchar_t c : b)
            all += c == L'\n' ? L'/' : c;
    ASSERT_EQ(gNested.boxesAtStart.size(), 1u) << "no relaunch: " << all << " code " << code;
    size_t atStart = gNested.boxesAtStart[0];
    // The first process: B ignored, then one file retried.
    ASSERT_EQ(BoxesFor(L"B", 0), 1u);
    std::wstring retried = BoxesFor(L"f", 0) == 1 && BoxesFor(L"f", atStart) == 0 ? L"g" : L"f";
    for (const wchar_t* name : {L"f", L"g"}) {
        SCOPED_TRACE(name);
        // Every refused link was asked about in one of the two processes,
        // and the retried one in the copy again.
        EXPECT_GE(BoxesFor(name), 1u);
    }
    std::wstring first = gNested.boxes[atStart - 1];
    std::wstring asked = first.find(L"\\f\n") != std::wstring::npos ? L"f" : L"g";
    EXPECT_EQ(BoxesFor(asked, atStart), 1u) << "the retried link was passed over in the copy";
    EXPECT_TRUE(IsFolder(dst + L"\\A\\B"));
    EXPECT_FALSE(PathExists(dst + L"\\A\\f"));
    // The last entry was ignored in the copy: the run ends as skipped.
    EXPECT_EQ(code, gNestedCopy.code);
    (void)retried;
}

// Refused in both processes, B is asked about again in the copy (its
// failure is no taken name); the count carried over covers it and the
// retried file, which are not passed over because of it.
TEST_F(ResumeInProcess, FailuresOtherThanATakenNameAreAskedAgain)
{
    MakeTree({L"B"});
    gNested.refusedFolders = {L"B"};
    gNested.refusedLinks = {L"f", L"g"};
    gNested.copyRefusesFolders = true;

    Run(L"/l=2 /s- " + Q(src + L"\\A") + L" " + Q(dst));

    ASSERT_EQ(gNested.boxesAtStart.size(), 1u);
    size_t atStart = gNested.boxesAtStart[0];
    EXPECT_EQ(BoxesFor(L"B", atStart), 1u);
    EXPECT_EQ(BoxesFor(L"f", atStart) + BoxesFor(L"g", atStart), 2u);
}

// Two empty folders refused and ignored before the retried file: the copy
// makes both, and the count it carries covers them there too, so a link
// the first process never reached (g, whose name is taken) is asked about,
// not passed over as one handled before.
TEST_F(ResumeInProcess, ALinkNeverReachedBeforeIsNotPassedOver)
{
    MakeTree({L"B", L"C"});
    Occupy(L"A\\g");
    gNested.refusedFolders = {L"B", L"C"};
    gNested.refusedLinks = {L"f"};

    Run(L"/l=2 /s- " + Q(src + L"\\A") + L" " + Q(dst));

    ASSERT_EQ(gNested.boxesAtStart.size(), 1u);
    size_t atStart = gNested.boxesAtStart[0];
    ASSERT_EQ(BoxesFor(L"B", 0) + BoxesFor(L"C", 0), 2u);
    if (BoxesFor(L"g", 0) == BoxesFor(L"g", atStart)) // g came after the retried f
        EXPECT_EQ(BoxesFor(L"g", atStart), 1u) << "g was passed over silently";
    EXPECT_TRUE(IsFolder(dst + L"\\A\\B"));
    EXPECT_TRUE(IsFolder(dst + L"\\A\\C"));
}

// The destination lies in the duplicated tree, below folders the first
// process made on the way to it; its first link is refused and retried.
// The copy, which made none of those folders, passes over them as the first
// process does: no duplicate of A\new inside the destination.
TEST_F(ResumeInProcess, CopyPassesOverTheFoldersMadeOnTheWayToTheDestination)
{
    MakeTree({});
    gNested.refusedLinks = {L"f"};
    gNested.retryFirstBox = true;

    Run(L"/sf- /sd- /l=-1 " + Q(src + L"\\A") + L" " + Q(src + L"\\A\\new\\deep"));

    ASSERT_EQ(gNested.boxesAtStart.size(), 1u) << "no relaunch";
    std::wstring made = src + L"\\A\\new\\deep\\A";
    EXPECT_EQ(FolderNames(made), std::vector<std::wstring>{L"g"});
    EXPECT_EQ(FolderNames(src + L"\\A\\new"), std::vector<std::wstring>{L"deep"});
    EXPECT_EQ(FolderNames(src + L"\\A\\new\\deep"), std::vector<std::wstring>{L"A"});
}

// While the first process waits on the user (its error box, then the
// consent prompt), another program of the user tries to put another folder
// where the destination is, to have the copy link into a folder only
// administrators may write. The folder is held from the moment the
// destination was final: it cannot be renamed, and the copy links into the
// folder the user chose.
int WINAPI SwapWhileAsked(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
std::function<void()> gWhileAsked;

int WINAPI SwapWhileAsked(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if (gWhileAsked && !gNestedCopy.running)
        gWhileAsked();
    return AnswerByName(owner, text, caption, type);
}

TEST_F(ResumeInProcess, TheDestinationCannotBeReplacedWhileTheUserIsAsked)
{
    MakeTree({});
    gNested.refusedLinks = {L"f"};
    gNested.retryFirstBox = true;
    RemoveTree(dst + L"_seen");
    std::vector<DWORD> refusals;
    auto trySwap = [&] {
        BOOL moved = MoveFileW(dst.c_str(), (dst + L"_seen").c_str());
        refusals.push_back(moved ? 0 : GetLastError());
        if (moved)
            CreateDirectoryW(dst.c_str(), nullptr);
    };
    gWhileAsked = trySwap;
    gSys.MessageBoxW = SwapWhileAsked;
    gNestedCopy.atStart = [&] {
        gNested.boxesAtStart.push_back(gNested.boxes.size());
        trySwap();
    };

    Run(L"/l=-1 /s- " + Q(src + L"\\A") + L" " + Q(dst));
    gWhileAsked = nullptr;

    ASSERT_EQ(gNested.boxesAtStart.size(), 1u) << "no relaunch";
    EXPECT_EQ(refusals, (std::vector<DWORD>{ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION}));
    EXPECT_NE(gNestedCopy.code, 4u);
    EXPECT_TRUE(SameFile(dst + L"\\A\\g", src + L"\\A\\g"));
    EXPECT_FALSE(PathExists(dst + L"_seen"));
}

// The starter may read and link every source, and add to no folder.
BOOL WINAPI StarterCannotWrite(PSECURITY_DESCRIPTOR, HANDLE, DWORD desired, PGENERIC_MAPPING, PPRIVILEGE_SET,
                               LPDWORD, LPDWORD granted, LPBOOL status)
{
    *status = (desired & (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY)) == 0;
    *granted = *status ? desired : 0;
    return TRUE;
}
// The copy's own question and its answer; every other box is answered by
// name.
int gCopyQuestion;
int gCopyQuestionAnswer;
int WINAPI AnswerCopyQuestion(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    std::wstring question = GetUiString(gCopyQuestion);
    if (gNestedCopy.running && std::wstring(text).compare(0, question.size(), question) == 0) {
        gNested.boxes.push_back(text);
        return gCopyQuestionAnswer;
    }
    return AnswerByName(owner, text, caption, type);
}

// Retry at a link refused with "Access is denied": the copy, whose
// administrator rights are for that, first names what it would use them
// on where the user's own would not do, and asks. A folder the user could
// not write: declined, the run ends with 1 and nothing is made. A file the
// user may not change, hard-linked (refused by the file's own security in
// the copy): declined, it stays refused as in the first process, and the
// other file is linked; the run ends as its last link did.
TEST_F(ResumeInProcess, CopyAsksBeforeUsingItsRightsWhereTheUsersWouldNotDo)
{
    MakeTree({});
    gNested.refusedLinks = {L"f"};
    gNested.retryFirstBox = true;
    gHeldCallFakes.refuseHardLink = [](const std::wstring&) { return false; };
    gSys.MessageBoxW = AnswerCopyQuestion;
    const struct {
        const char* name;
        int question;
        int answer;
        UINT code;
        bool fLinked, gLinked;
    } cases[] = {
        {"a folder the user cannot write, declined", UiCopyFolderNotTheUsers, IDCANCEL, 1, false, false},
        {"a folder the user cannot write, agreed", UiCopyFolderNotTheUsers, IDOK, 0, true, true},
        {"a file the user cannot change, agreed", UiCopySourceNotTheUsers, IDOK, 0, true, true},
        {"a file the user cannot change, declined", UiCopySourceNotTheUsers, IDCANCEL, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        gNested.boxes.clear();
        gNested.boxesAtStart.clear();
        gCopyQuestion = c.question;
        gCopyQuestionAnswer = c.answer;
        bool folder = c.question == UiCopyFolderNotTheUsers;
        std::wstring named = folder ? dst : src + L"\\A\\f";
        gOthersObjects = {FileIdentity(named)};
        gNestedCopy.atStart = [] {
            gNested.boxesAtStart.push_back(gNested.boxes.size());
            gSys.GetKernelObjectSecurity = OthersSecurity;
        };
        Run(L"/l=-1 /s- " + Q(src + L"\\A") + L" " + Q(dst));
        ASSERT_EQ(gNested.boxesAtStart.size(), 1u) << "no relaunch";
        std::wstring question = GetUiString(c.question);
        ASSERT_GT(gNested.boxes.size(), gNested.boxesAtStart[0]);
        std::wstring asked = gNested.boxes[gNested.boxesAtStart[0]];
        ASSERT_EQ(asked.compare(0, question.size(), question), 0) << Narrow(asked);
        EXPECT_EQ(FileIdentity(asked.substr(question.size() + 2)), FileIdentity(named)) << Narrow(asked);
        EXPECT_EQ(gNestedCopy.code, c.code);
        EXPECT_EQ(SameFile(dst + L"\\A\\f", src + L"\\A\\f"), c.fLinked);
        EXPECT_EQ(SameFile(dst + L"\\A\\g", src + L"\\A\\g"), c.gLinked);
        // A file declined is reported as the first process reported it.
        if (!folder)
            EXPECT_EQ(BoxesFor(L"f", gNested.boxesAtStart[0] + 1), c.fLinked ? 0u : 1u);
    }
    gOthersObjects.clear();
}

// The copy's answer to a folder the starting account cannot write is its
// exit code: Cancel ends the run with 1, and a quiet copy, which cannot
// ask, with 4; nothing is made unless the user agreed.
TEST_F(RelaunchEndToEnd, CopysQuestionAboutTheFolderGivesTheExitCode)
{
    std::wstring a = MakeFile(L"a.txt");
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    gSys.AccessCheck = StarterCannotWrite;
    const struct {
        const char* name;
        const wchar_t* quiet;
        int answer;
        UINT code;
        size_t boxes;
    } cases[] = {
        {"quiet: nobody to ask", L" /q", IDOK, 4, 0},
        {"declined", L"", IDCANCEL, 1, 1},
        {"agreed", L"", IDOK, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        DeleteFileW((dst + L"\\a.txt").c_str());
        gSeam.boxTexts.clear();
        gSeam.answers = {c.answer};
        UINT code = Run(L"/~1=0" + HeldFolderOption(dst) + c.quiet + L" " + Q(a) + L" " + Q(dst + L"\\"));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(gSeam.boxTexts.size(), c.boxes);
        EXPECT_EQ(SameFile(dst + L"\\a.txt", a), c.code == 0);
    }
}

// A run whose list file, lines, destination and base folder all lie on a
// network drive or a substituted drive, with lines relative to the current
// folder and to a drive's own folder: the elevated copy, which has neither
// those drives nor those folders, makes the drives again for its run, sets
// the folders, and every line names the same item; the drives are gone
// when it ends. Under Wine N: is a network drive and S: and
// T: drives of Wine's mount manager that the seam answers for as
// substituted ones; on Windows S: and T: are substituted for real and the
// network drive is left out (it needs a share).
TEST_F(RelaunchEndToEnd, CopyMakesTheFirstProcesssDrivesAgainForItsRun)
{
    bool wine = UnderWine();
    for (const wchar_t* drive : {L"N:\\", L"S:\\", L"T:\\"})
        if (GetDriveTypeW(drive) != DRIVE_NO_ROOT_DIR)
            GTEST_SKIP() << "needs the drive letters N:, S: and T: free; this machine has "
                         << std::string(1, (char)drive[0]) << ":";
    std::wstring prefix = wine ? WinePrefixDir() : L"";
    if (wine && prefix.empty())
        GTEST_SKIP() << "not under a known Wine prefix";
    std::wstring server = wine ? prefix + L"\\dosdevices\\unc\\quorvane-relaunch" : L"";
    std::wstring share = wine ? server + L"\\share" : root;
    struct Drives {
        std::wstring server;
        ~Drives()
        {
            for (wchar_t letter : {L'N', L'S', L'T'})
                RemoveTestDrive(letter);
            if (!server.empty())
                RemoveTree(server);
        }
    } drives = {server};
    // S: substituted for this test's folder, T: for S:\src, a drive
    // substituted on another; N: the network drive of \\quorvane-relaunch\share.
    gSeam.substitutedDrives = {{L'S', root}, {L'T', L"S:\\src"}};
    if (wine) {
        CreateDirectoryW((prefix + L"\\dosdevices\\unc").c_str(), nullptr);
        RemoveTree(server);
        CreateDirectoryW(server.c_str(), nullptr);
        CreateDirectoryW(share.c_str(), nullptr);
        ASSERT_TRUE(DefineWineDrive(L'n', DRIVE_REMOTE, UnixPath(share)));
        ASSERT_TRUE(DefineWineDrive(L's', DRIVE_FIXED, UnixPath(root)));
        ASSERT_TRUE(DefineWineDrive(L't', DRIVE_FIXED, UnixPath(src)));
        gSeam.networkDrives = {{L'N', L"\\\\quorvane-relaunch\\share"}};
        gSys.WNetGetConnectionW = MappedConnection;
        gSys.QueryDosDeviceW = SubstitutedDevice;
    } else {
        ASSERT_TRUE(DefineDosDeviceW(0, L"S:", root.c_str())) << GetLastError();
        ASSERT_TRUE(DefineDosDeviceW(0, L"T:", L"S:\\src")) << GetLastError();
    }
    gSys.ShellExecuteExW = StartCopyWithoutTheDrives;

    // The lines: a full one, one relative to the current folder S:\src,
    // and one relative to T:'s own folder T:\deep, which the copy's session
    // and environment do not have.
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"sub\\b.txt"), c = MakeFile(L"deep\\c.txt");
    MakeFile(L"c.txt", "not the item");
    // Under Wine a folder takes the volume serial of the nearest drive
    // letter above it, and a letter the copy makes has none: the copy would
    // not find the destination's folder again by its identity below one of
    // these letters, where Windows gives a drive the serial of its volume.
    // Under Wine the list lies on N: and the links go to a folder no letter
    // of the test stands above.
    std::wstring out = wine ? MakeTempDir(L"relaunch-drives-out") : share + L"\\dst";
    std::wstring listFolder = wine ? share : src;
    WriteUtf16File(listFolder + L"\\list.txt", L"S:\\src\\a.txt\r\nsub\\b.txt\r\nT:c.txt\r\n");
    ASSERT_TRUE(SetCurrentDirectoryW(L"S:\\src"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"=T:", L"T:\\deep"));
    std::wstring destination = wine ? Q(out) : L"S:\\dst";
    std::wstring listFile = wine ? L"N:\\list.txt" : L"T:\\list.txt";
    UINT code = Run(L"/r=\"S:\\src\\\" /sf? /sd- \"@" + listFile + L"\" " + destination);
    SetEnvironmentVariableW(L"=T:", nullptr);

    ASSERT_EQ(gSeam.starts, 1);
    EXPECT_FALSE(gSeam.copyTimedOut) << "the copy asked something";
    if (wine)
        EXPECT_NE(gSeam.parameters.find(L"/~d=\"N:\\\\quorvane-relaunch\\share\""), std::wstring::npos)
            << gSeam.parameters;
    EXPECT_NE(gSeam.parameters.find(L"/~d=" + Q(L"S:" + root)), std::wstring::npos) << gSeam.parameters;
    EXPECT_NE(gSeam.parameters.find(L"/~d=\"T:S:\\src\""), std::wstring::npos) << gSeam.parameters;
    EXPECT_NE(gSeam.parameters.find(L"/~c=\"S:\\src\" /~f=\"T:\\deep\""), std::wstring::npos) << gSeam.parameters;
    // It starts in a folder of its session: the current folder's target.
    EXPECT_EQ(gSeam.directory, src);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(SameFile(out + L"\\a.txt", a));
    EXPECT_TRUE(SameFile(out + L"\\sub\\b.txt", b));
    // T:\deep is S:\src\deep by another letter: below the base folder, so
    // it keeps its partial path.
    EXPECT_TRUE(SameFile(out + L"\\deep\\c.txt", c));
    // Made for the copy's run only.
    for (const wchar_t* drive : {L"N:\\", L"S:\\", L"T:\\"})
        EXPECT_EQ(GetDriveTypeW(drive), (UINT)DRIVE_NO_ROOT_DIR) << drive;
}

// The real program as a copy given a line no first process writes: a
// letter its session has for another folder (Y: here means B, the line says
// A), a letter every session has (C:), a number in another spelling. It
// ends with 4 before it reads anything, makes nothing, and
// leaves the letters as they were.
TEST_F(RelaunchEndToEnd, CopyGivenALineNoFirstProcessWritesEndsWith4)
{
    if (GetDriveTypeW(L"Y:\\") != DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "needs the drive letter Y: free";
    std::wstring a = MakeFile(L"A\\a.txt", "A's"), b = MakeFile(L"B\\a.txt", "B's");
    struct YDrive {
        ~YDrive() { RemoveTestDrive(L'Y'); }
    } yDrive;
    if (UnderWine())
        ASSERT_TRUE(DefineWineDrive(L'y', DRIVE_FIXED, UnixPath(src + L"\\B")));
    else
        ASSERT_TRUE(DefineDosDeviceW(0, L"Y:", (src + L"\\B").c_str())) << GetLastError();
    // Quiet: a copy that refuses its drives says so in a box otherwise.
    const std::wstring rest = HeldFolderOption(dst) + L" /q+ /s- \"Y:\\a.txt\" " + Q(dst + L"\\");
    const std::wstring lines[] = {
        L"/~1=0 /~d=" + Q(L"Y:" + src + L"\\A") + rest,
        L"/~1=0 /~d=\"C:\\\\host\\share\"" + rest,
        L"/~1=00" + rest,
        L"/~1=0 /~c=\"relative\"" + rest,
    };
    for (const std::wstring& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(RunProgram(ProductExe(), line, 20000), 4);
        EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
        EXPECT_EQ(ReadAnsiFile(L"Y:\\a.txt"), "B's");
        EXPECT_TRUE(PathExists(L"C:\\"));
    }
    // The same letter noted with the folder it means here is trusted. Under
    // Wine a drive of its mount manager reads back as no folder at all.
    if (!UnderWine()) {
        EXPECT_EQ(RunProgram(ProductExe(), L"/~1=0 /~d=" + Q(L"Y:" + src + L"\\B") + rest, 20000), 0);
        EXPECT_TRUE(SameFile(dst + L"\\a.txt", b));
    }
    (void)a;
}

// The list held a.txt and c.txt when the first process read it; while the
// consent prompt was up it was rewritten, to other lines or to lines of as
// many bytes. The copy makes nothing, ends with 4 and says which list it
// refused.
TEST_F(RelaunchEndToEnd, CopyRefusesAListRewrittenWhileTheConsentIsUp)
{
    std::wstring a = MakeFile(L"a.txt"), b = MakeFile(L"b.txt"), c = MakeFile(L"c.txt");
    std::wstring boxes = root + L"\\boxes.txt";
    const struct {
        const char* name;
        std::wstring text;
    } cases[] = {
        {"another line", b + L"\r\n"},
        {"as many bytes", b + L"\r\n" + c + L"\r\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        DeleteFileW(boxes.c_str());
        WriteUtf16File(list, a + L"\r\n" + c + L"\r\n");
        gSeam.rewrittenList = list;
        gSeam.rewrittenText = k.text;
        gSys.ShellExecuteExW = StartHostedCopy;
        SetEnvironmentVariableW(kCopyBoxesVariable, boxes.c_str());
        UINT code = Run(L"/sf? /sd- " + Q(L"@" + list) + L" " + Q(dst));
        SetEnvironmentVariableW(kCopyBoxesVariable, nullptr);

        ASSERT_EQ(gSeam.starts, 1);
        EXPECT_EQ(code, 4u);
        EXPECT_TRUE(FolderNames(dst).empty());
        std::string shown = ReadAnsiFile(boxes);
        EXPECT_NE(shown.find("the list file changed"), std::string::npos) << shown;
        EXPECT_NE(shown.find(Narrow(list)), std::string::npos) << shown;
    }
}

// The list's only line is drive-relative ("X:a.txt", X the drive of the
// test's folder, whose own folder is zdir in the first process) and the
// current folder lies on Y:, substituted for a folder on X:. The copy has no
// relative line to read against the current folder, starts in Y:'s target
// on X: (X: is its current drive, where the system reads "X:name" against
// the current folder, not against "=X:"), and still links zdir\a.txt.
TEST_F(RelaunchEndToEnd, CopyReadsADriveRelativeLineAsTheFirstProcessDid)
{
    if (GetDriveTypeW(L"Y:\\") != DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "needs the drive letter Y: free";
    std::wstring item = WriteBelow(root, L"zdir\\a.txt", "the item");
    WriteBelow(root, L"work\\a.txt", "another file of the name");
    TestDrives drives;
    ASSERT_TRUE(drives.Substitute(L'Y', root));
    gSys.ShellExecuteExW = StartCopyWithoutTheDrives;
    wchar_t drive = (wchar_t)(root[0] & ~0x20);
    const wchar_t variable[] = {L'=', drive, L':', 0};
    WriteUtf16File(list, std::wstring(1, drive) + L":a.txt\r\n");
    ASSERT_TRUE(SetCurrentDirectoryW(L"Y:\\work"));
    ASSERT_TRUE(SetEnvironmentVariableW(variable, (root + L"\\zdir").c_str()));
    // Not below Y: (Wine's volume serials: see CopyMakesTheFirstProcesssDrivesAgainForItsRun).
    std::wstring out = MakeTempDir(L"relaunch-drive-relative-out");
    UINT code = Run(L"/sf? /sd- " + Q(L"@" + list) + L" " + Q(out));
    SetEnvironmentVariableW(variable, nullptr);

    ASSERT_EQ(gSeam.starts, 1);
    EXPECT_FALSE(gSeam.copyTimedOut) << "the copy asked something";
    EXPECT_NE(gSeam.parameters.find(L"/~f=" + Q(root + L"\\zdir")), std::wstring::npos) << gSeam.parameters;
    EXPECT_EQ(gSeam.parameters.find(L"/~c="), std::wstring::npos) << gSeam.parameters;
    EXPECT_EQ(gSeam.directory, root + L"\\work");
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(SameFile(out + L"\\a.txt", item));
}

// The current folder (S:\\src) and a drive's own folder (T:\\deep) that
// relative lines still to link were read against lie on drives that no
// other path of the run names (those lines have no full form and are passed
// over; the list and the other line lie on the test folder's own drive):
// the copy still gets those drives with the folders, sets them, and links
// the rest instead of refusing the run.
TEST_F(RelaunchEndToEnd, CopyGetsTheDrivesOfThePassedFolders)
{
    for (const wchar_t* letter : {L"S:\\", L"T:\\"})
        if (GetDriveTypeW(letter) != DRIVE_NO_ROOT_DIR)
            GTEST_SKIP() << "needs the drive letters S: and T: free";
    std::wstring a = MakeFile(L"a.txt");
    CreateDirectoryW((src + L"\\deep").c_str(), nullptr);
    TestDrives drives;
    ASSERT_TRUE(drives.Substitute(L'S', root));
    ASSERT_TRUE(drives.Substitute(L'T', src));
    gSys.ShellExecuteExW = StartCopyWithoutTheDrives;
    const std::wstring tooLong(1100, L'x');
    WriteUtf16File(list, a + L"\r\n" + tooLong + L"\r\nT:" + tooLong + L"\r\n");
    ASSERT_TRUE(SetCurrentDirectoryW(L"S:\\src"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"=T:", L"T:\\deep"));
    // Not below S: (Wine's volume serials: see CopyMakesTheFirstProcesssDrivesAgainForItsRun).
    std::wstring out = MakeTempDir(L"relaunch-passed-out");
    UINT code = Run(L"/sf? /sd- " + Q(L"@" + list) + L" " + Q(out));
    SetEnvironmentVariableW(L"=T:", nullptr);

    ASSERT_EQ(gSeam.starts, 1);
    EXPECT_FALSE(gSeam.copyTimedOut) << "the copy asked something";
    EXPECT_NE(gSeam.parameters.find(L"/~d=" + Q(L"S:" + root)), std::wstring::npos) << gSeam.parameters;
    EXPECT_NE(gSeam.parameters.find(L"/~d=" + Q(L"T:" + src)), std::wstring::npos) << gSeam.parameters;
    EXPECT_NE(gSeam.parameters.find(L"/~c=\"S:\\src\" /~f=\"T:\\deep\""), std::wstring::npos) << gSeam.parameters;
    // The two lines without a full form are passed over.
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(SameFile(out + L"\\a.txt", a));
}

// What the copy refuses before it makes anything, it says in a box unless
// quiet: the letter and the folder it was told, the list file, the folder
// it cannot set.
TEST_F(RelaunchEndToEnd, CopyRefusalShowsWhatWasRefused)
{
    std::wstring a = MakeFile(L"a.txt");
    WriteUtf16File(list, a + L"\r\n");
    std::wstring bound = ListBindingOptions(list);
    WriteUtf16File(list, a + L"\r\n" + a + L"\r\n");
    gSeam.substitutedDrives = {{L'Y', L"E:\\x"}};
    gSys.QueryDosDeviceW = SubstitutedDevice;
    const std::wstring rest = L" /s- /n+ " + Q(L"@" + list) + L" " + Q(dst + L"\\*.*");
    // The destination the first process saw, replaced by another folder of
    // that name since.
    std::wstring seen = HeldFolderOption(dst);
    RemoveTree(dst + L"_seen");
    ASSERT_TRUE(MoveFileW(dst.c_str(), (dst + L"_seen").c_str()));
    ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
    const struct {
        const char* name;
        std::wstring options;
        int text;
        std::wstring what;
    } cases[] = {
        {"a letter for another folder", L"/~1=0 /~d=" + Q(L"Y:" + src) + bound, UiCopyDriveRefused, L"Y: " + src},
        {"a changed list", L"/~1=0" + bound, UiCopyListRefused, list},
        {"a folder it cannot set", L"/~1=0 /~c=" + Q(root + L"\\missing") + bound, UiCopyFolderRefused,
         root + L"\\missing"},
        {"another destination folder", L"/~1=0" + seen + ListBindingOptions(list), UiCopyDestinationRefused, dst},
        {"no destination folder noted", L"/~1=0" + ListBindingOptions(list), UiCopyDestinationRefused, dst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool quiet : {false, true}) {
            gSeam.boxTexts.clear();
            ResetRunState();
            EXPECT_EQ(Run(c.options + (quiet ? L" /q+" : L" /q-") + rest), 4u);
            if (quiet) {
                EXPECT_TRUE(gSeam.boxTexts.empty());
                continue;
            }
            ASSERT_EQ(gSeam.boxTexts.size(), 1u);
            EXPECT_EQ(gSeam.boxTexts[0], std::wstring(GetUiString(c.text)) + L"\n\n" + c.what);
        }
    }
    EXPECT_TRUE(FolderNames(dst).empty());
}

// Under Wine a letter kept as a link in the prefix's dosdevices folder is
// invisible to QueryDosDeviceW, and a definition for it "succeeds" and
// reads back as defined while file calls still go through the link. Told
// that Y: means A while its files are B's, the copy must not trust the
// text: the folder's identity differs, and it ends with 4 without a link.
TEST_F(RelaunchEndToEnd, CopyRefusesALetterWhoseFilesAreAnotherFolders)
{
    SKIP_UNLESS_WINE("a drive letter the object manager does not show");
    if (GetDriveTypeW(L"Y:\\") != DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "needs the drive letter Y: free";
    std::wstring prefix = WinePrefixDir();
    if (prefix.empty())
        GTEST_SKIP() << "not under a known Wine prefix";
    std::wstring a = MakeFile(L"A\\a.txt", "A's"), b = MakeFile(L"B\\a.txt", "B's");
    std::string link = Narrow(UnixPath(prefix + L"\\dosdevices")) + "/y:";
    ASSERT_EQ(RunUnixScript("ln -sfn " + ShellQuoted(UnixPath(src + L"\\B")) + " '" + link + "'"), 0);
    struct Unlink {
        std::string link;
        ~Unlink() { RunUnixScript("rm -f '" + link + "'"); }
    } unlink = {link};
    ASSERT_EQ(ReadAnsiFile(L"Y:\\a.txt"), "B's");
    std::wstring line = L"/~1=0 /~d=" + Q(L"Y:" + src + L"\\A") + L" /q+ /s- \"Y:\\a.txt\" " + Q(dst + L"\\");
    EXPECT_EQ(RunProgram(ProductExe(), line, 20000), 4);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
    (void)a;
    (void)b;
}

} // namespace
