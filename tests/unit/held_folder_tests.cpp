// The elevated copy's hold on the destination: it makes nothing unless the
// folder the first process noted is still that folder, holds it open, and
// makes every folder and link below it by name, never through a path the
// system resolves again nor through a junction on the way.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "links/held_folder.h"
#include "links/starter_rights.h"
#include "base/file_redirection.h"
#include "links/item_link.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "run/copy_drives.h"
#include "run/elevation.h"
#include "run/run_state.h"
#include "link_test_helpers.h"
#include "test_support.h"
#include "platform.h"

namespace {

// The folder whose handles the fakes answer for as a reparse point with
// gMarkedTag (0: its tag cannot be read).
ULONGLONG gMarkedIndex;
DWORD gMarkedVolume;
DWORD gMarkedTag = 0xA0000003;

bool IsMarked(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    ULONGLONG index = ((ULONGLONG)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return index == gMarkedIndex && info.dwVolumeSerialNumber == gMarkedVolume;
}

BOOL WINAPI MarkedAsLink(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    BOOL read = GetFileInformationByHandle(handle, info);
    if (read && IsMarked(handle))
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return read;
}

BOOL WINAPI MarkedTag(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, LPVOID out, DWORD size)
{
    if (which == FileAttributeTagInfo && IsMarked(handle)) {
        if (gMarkedTag == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        FILE_ATTRIBUTE_TAG_INFO* tag = (FILE_ATTRIBUTE_TAG_INFO*)out;
        tag->FileAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        tag->ReparseTag = gMarkedTag;
        return TRUE;
    }
    return GetFileInformationByHandleEx(handle, which, out, size);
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
    gMarkedTag = 0xA0000003;
    gSys.GetFileInformationByHandle = MarkedAsLink;
    gSys.GetFileInformationByHandleEx = MarkedTag;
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
        {"a file above the link", dst + L"\\file\\a.txt", 0, ERROR_ALREADY_EXISTS},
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

    // By its tag: a folder a cloud filter keeps in place holds its own
    // entries and is passed through; a symbolic link, or a reparse point
    // whose tag cannot be read, is not.
    const struct {
        DWORD tag;
        DWORD error;
    } tags[] = {{0xA000000C, ErrorStoppedOnLink}, {0, ErrorStoppedOnLink}, {0x9000001A, 0}};
    for (const auto& t : tags) {
        SCOPED_TRACE(t.tag);
        gMarkedTag = t.tag;
        job.handledCount = 0;
        Link(dst + L"\\J\\t.txt", a);
        EXPECT_EQ(job.lastError, t.error);
        EXPECT_EQ(PathExists(dst + L"\\J\\t.txt"), t.error == 0);
    }
}

// NTFS refuses to rename a folder an open handle holds without delete
// sharing. The first process holds the destination's folder (the deepest
// that exists) from the moment the destination is final: while it waits on
// its error box or the consent prompt, the folder the copy will check
// cannot be swapped for another.
TEST_F(HeldFolderTest, FirstProcessHoldsTheFolderItNotesUntilTheRunEnds)
{
    WriteAnsiFile(dst + L"\\file", "a file");
    const struct {
        const char* name;
        std::wstring destination, noted;
    } cases[] = {
        {"the destination", dst, dst},
        {"its deepest folder that exists", dst + L"\\new\\deeper", dst},
        {"a file where a folder should be", dst + L"\\file\\x", dst + L"\\file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        WideString::Assign(&gDestination, c.destination.c_str(), WholeText);
        HoldDestinationFolder();
        WideString line = {nullptr, 0, 0};
        AppendHeldFolder(&line);
        std::wstring text = TextOf(&line);
        MemFree(line.data);
        EXPECT_EQ(text.substr(0, text.find(L',')), L" /~i=" + std::to_wstring(c.noted.size()));
        if (c.noted == dst) {
            EXPECT_EQ(text, HeldFolderOption(dst));
            EXPECT_FALSE(MoveFileW(dst.c_str(), (dst + L"2").c_str()));
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        }
        // Not the copy: the first process makes its links by path.
        EXPECT_FALSE(FolderIsHeld());
    }
    ReleaseHeldFolder();
    EXPECT_TRUE(MoveFileW(dst.c_str(), (dst + L"2").c_str()));
    MoveFileW((dst + L"2").c_str(), dst.c_str());
}

// The volume a network share's folder lies on, as the fakes tell it.
ULONG gDeviceCharacteristics;
bool gDeviceUnknown;
bool gSerialGiven;
DWORD gShareSerial;

NTSTATUS NTAPI DeviceOfShare(HANDLE, PIO_STATUS_BLOCK, PVOID out, ULONG size, FS_INFORMATION_CLASS which)
{
    if (which != (FS_INFORMATION_CLASS)4 || size < 8 || gDeviceUnknown)
        return (NTSTATUS)0xC000000D;
    ((ULONG*)out)[0] = 7; // FILE_DEVICE_DISK
    ((ULONG*)out)[1] = gDeviceCharacteristics;
    return 0;
}

BOOL WINAPI ShareIdentity(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    BOOL read = GetFileInformationByHandle(handle, info);
    if (read && gSerialGiven)
        info->dwVolumeSerialNumber = gShareSerial;
    return read;
}

// Through a share whose volume is this machine's own (\\localhost\C$), the
// server would resolve every name again with the copy's rights: the copy
// refuses it. A share of another machine, and a local folder, are held.
TEST_F(HeldFolderTest, AShareOfThisMachinesOwnVolumeIsRefused)
{
    DWORD local = 0;
    ASSERT_TRUE(GetVolumeInformationW((dst.substr(0, 3)).c_str(), nullptr, 0, &local, nullptr, nullptr, nullptr, 0));
    gSys.NtQueryVolumeInformationFile = DeviceOfShare;
    gSys.GetFileInformationByHandleEx = nullptr;
    gSys.GetFileInformationByHandle = ShareIdentity;
    const struct {
        const char* name;
        bool unknown;
        ULONG characteristics;
        bool serialGiven;
        DWORD serial;
        bool held;
    } cases[] = {
        {"a local folder", false, 0, false, 0, true},
        {"a share of this machine", false, 0x10, false, 0, false},
        {"a share of another machine", false, 0x10, true, local ^ 0x5A5A5A5A, true},
        {"a share whose volume has no serial", false, 0x10, true, 0, false},
        {"a device that cannot be told", true, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        RemoveCopyDrives();
        gDeviceUnknown = c.unknown;
        gDeviceCharacteristics = c.characteristics;
        gSerialGiven = c.serialGiven;
        gShareSerial = c.serial;
        EXPECT_EQ(Hold(dst), c.held);
    }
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

// What the access check answers for the starter's token on the held folder.
bool gStarterMayWrite;
int gAccessChecks;
DWORD gAccessAsked;
HANDLE gAccessToken;

BOOL WINAPI StarterAccess(PSECURITY_DESCRIPTOR security, HANDLE token, DWORD desired, PGENERIC_MAPPING mapping,
                          PPRIVILEGE_SET privileges, LPDWORD privilegesSize, LPDWORD granted, LPBOOL status)
{
    ++gAccessChecks;
    gAccessAsked = desired;
    gAccessToken = token;
    // The real check runs too: the folder's security and the token it is
    // given must be ones the system takes.
    if (!AccessCheck(security, token, desired, mapping, privileges, privilegesSize, granted, status))
        return FALSE;
    *status = gStarterMayWrite;
    *granted = gStarterMayWrite ? desired : 0;
    return TRUE;
}

// The starter's identification token answers for another account than
// this process's own while gStarterOtherAccount is set.
bool gStarterOtherAccount;
BOOL WINAPI StarterAccount(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID out, DWORD size, PDWORD returned)
{
    if (!GetTokenInformation(token, kind, out, size, returned))
        return FALSE;
    TOKEN_TYPE type = TokenPrimary;
    DWORD typeSize = 0;
    if (kind == TokenUser && gStarterOtherAccount && GetTokenInformation(token, TokenType, &type, sizeof(type), &typeSize) &&
        type == TokenImpersonation) {
        PSID sid = ((TOKEN_USER*)out)->User.Sid;
        *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1) += 1;
    }
    return TRUE;
}

// Every folder answers as one on a share of another machine (a volume
// serial that none of this machine's volumes has), where remote is set;
// the starter's account is told apart by gStarterOtherAccount.
void AnswerAsAnotherMachinesShare(const std::wstring& folder, bool remote)
{
    DWORD local = 0;
    ASSERT_TRUE(GetVolumeInformationW((folder.substr(0, 3)).c_str(), nullptr, 0, &local, nullptr, nullptr, nullptr, 0));
    gSys.NtQueryVolumeInformationFile = DeviceOfShare;
    gSys.GetFileInformationByHandleEx = nullptr;
    gSys.GetFileInformationByHandle = ShareIdentity;
    gSys.GetTokenInformation = StarterAccount;
    gDeviceUnknown = false;
    gDeviceCharacteristics = remote ? 0x10 : 0;
    gSerialGiven = true;
    gShareSerial = local ^ 0x5A5A5A5A;
}

// The copy's administrator rights are for symbolic links: where the account
// that started the run could not add entries to the held folder itself (a
// junction or drive on the way led elsewhere), the user is shown the folder
// and asked first; a starter that cannot be had (gone, or a process that
// started after the copy under its number) counts as one that may not.
TEST_F(HeldFolderTest, CopyAsksBeforeMakingLinksWhereItsStarterCannotWrite)
{
    // A process started after this one, standing for a starter whose number
    // was given again.
    wchar_t selfPath[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, selfPath, MAX_PATH), 0u);
    std::wstring self = selfPath;
    STARTUPINFOW startup = {sizeof(startup)};
    struct Later : PROCESS_INFORMATION {
        // Wine ends a process that never ran only once it is let run.
        ~Later()
        {
            if (hProcess == nullptr)
                return;
            TerminateProcess(hProcess, 0);
            ResumeThread(hThread);
            WaitForSingleObject(hProcess, 10000);
            CloseHandle(hThread);
            CloseHandle(hProcess);
        }
    } later = {};
    std::wstring line = L"\"" + self + L"\" --gtest_list_tests";
    ASSERT_TRUE(CreateProcessW(self.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &later));
    const DWORD own = GetCurrentProcessId();
    const DWORD both = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    const struct {
        const char* name;
        const wchar_t* below;   // the destination below the held folder
        bool remote;            // on another machine's share
        DWORD starter;
        bool mayWrite, quiet;
        int answer;
        bool runs, asked;
        DWORD checked;          // the access asked of the starter; 0: none
    } cases[] = {
        {"the starter may write there", L"", false, own, true, false, IDCANCEL, true, false, both},
        {"it may not, the user agrees", L"", false, own, false, false, IDOK, true, true, both},
        {"it may not, the user declines", L"", false, own, false, false, IDCANCEL, false, true, both},
        {"it may not, nobody to ask", L"", false, own, false, true, IDOK, false, false, both},
        {"a starter that started later", L"", false, later.dwProcessId, true, false, IDCANCEL, false, true, 0},
        {"no such process", L"", false, 0xFFFFFFF0, true, false, IDOK, true, true, 0},
        // Only the folders on the way are made in a folder above a
        // destination that is not there yet.
        {"above a new destination", L"\\new\\deeper", false, own, true, false, IDCANCEL, true, false,
         FILE_ADD_SUBDIRECTORY},
        // Another machine's server decides, by accounts no token here holds,
        // with the copy's account's rights: the user's only when it is theirs.
        {"another machine's share", L"", true, own, false, false, IDCANCEL, true, false, 0},
        {"another machine's share, the copy another account", L"", true, own, true, false, IDCANCEL, false, true, 0},
        {"another machine's share, no starter", L"", true, 0xFFFFFFF0, true, false, IDCANCEL, false, true, 0},
    };
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    gSys.AccessCheck = StarterAccess;
    AnswerAsAnotherMachinesShare(dst, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        gDeviceCharacteristics = c.remote ? 0x10 : 0;
        Note(dst + c.below, HeldFolderOption(dst));
        ASSERT_TRUE(OpenHeldFolder());
        gStarterId = c.starter;
        gStarterOtherAccount = std::string(c.name).find("another account") != std::string::npos;
        gStarterMayWrite = c.mayWrite;
        gQuiet = c.quiet;
        gAccessChecks = 0;
        gAccessAsked = 0;
        gAccessToken = nullptr;
        gShownBoxes.clear();
        gBoxAnswers.assign(1, c.answer);
        EXPECT_EQ(ConfirmHeldFolder(), c.runs);
        EXPECT_EQ(gAccessChecks, c.checked != 0 ? 1 : 0);
        EXPECT_EQ(gAccessAsked, c.checked);
        if (c.checked != 0)
            EXPECT_NE(gAccessToken, nullptr);
        ASSERT_EQ(gShownBoxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            std::wstring text = gShownBoxes[0].text;
            std::wstring question = GetUiString(UiCopyFolderNotTheUsers);
            EXPECT_EQ(text.substr(0, question.size() + 2), question + L"\n\n");
            // The folder as the file system names it: here, the folder itself.
            EXPECT_EQ(FileIdentity(text.substr(question.size() + 2)), FileIdentity(dst)) << text;
            EXPECT_EQ(gShownBoxes[0].style & 0xFFF, (UINT)(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
        }
    }
    gStarterId = 0;
}

// Windows lets a copy that runs as another account open the starting
// process only with the debug privilege, which it turns on for that alone.
bool gDebugOn;
int gDebugTurnedOn;
BOOL WINAPI KnownPrivilege(LPCWSTR, LPCWSTR name, PLUID luid)
{
    luid->LowPart = std::wstring(name) == L"SeDebugPrivilege" ? 20 : 35;
    luid->HighPart = 0;
    return TRUE;
}
BOOL WINAPI RecordedPrivilege(HANDLE, BOOL, PTOKEN_PRIVILEGES state, DWORD, PTOKEN_PRIVILEGES, PDWORD)
{
    if (state->Privileges[0].Luid.LowPart == 20) {
        gDebugOn = state->Privileges[0].Attributes == SE_PRIVILEGE_ENABLED;
        gDebugTurnedOn += gDebugOn;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
HANDLE WINAPI OpenedWithDebugOnly(DWORD access, BOOL inherit, DWORD id)
{
    if (!gDebugOn) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return OpenProcess(access, inherit, id);
}

TEST_F(HeldFolderTest, StarterOfAnotherAccountIsOpenedWithTheDebugPrivilege)
{
    ASSERT_TRUE(Hold(dst));
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    gSys.AccessCheck = StarterAccess;
    gSys.OpenProcess = OpenedWithDebugOnly;
    gSys.LookupPrivilegeValueW = KnownPrivilege;
    gSys.AdjustTokenPrivileges = RecordedPrivilege;
    gDebugOn = false;
    gDebugTurnedOn = 0;
    gStarterMayWrite = true;
    gAccessChecks = 0;
    gAccessToken = nullptr;
    gShownBoxes.clear();
    EXPECT_TRUE(ConfirmHeldFolder());
    EXPECT_EQ(gAccessChecks, 1);
    EXPECT_NE(gAccessToken, nullptr);
    EXPECT_TRUE(gShownBoxes.empty());
    EXPECT_EQ(gDebugTurnedOn, 1);
    EXPECT_FALSE(gDebugOn) << "the debug privilege was left on";
}

// The folder the question names is the folder itself, in its long form,
// whatever name the destination was given by.
TEST_F(HeldFolderTest, QuestionNamesTheHeldFolderWhateverNameReachedIt)
{
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    gSys.AccessCheck = StarterAccess;
    gStarterMayWrite = false;
    std::wstring held = dst + L"\\Long Folder Name";
    ASSERT_TRUE(CreateDirectoryW(held.c_str(), nullptr));
    std::wstring upper = held;
    for (wchar_t& ch : upper)
        ch = (wchar_t)towupper(ch);
    std::wstring shortName = ShortPathOf(held);
    ASSERT_NE(shortName, held);
    const struct {
        const char* name;
        std::wstring destination;
    } cases[] = {{"its 8.3 name", shortName}, {"another case", upper}, {"as it is", held}};
    std::wstring question = GetUiString(UiCopyFolderNotTheUsers);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        ASSERT_TRUE(Hold(c.destination));
        gShownBoxes.clear();
        gBoxAnswers.assign(1, IDCANCEL);
        EXPECT_FALSE(ConfirmHeldFolder());
        ASSERT_EQ(gShownBoxes.size(), 1u);
        std::wstring shown = gShownBoxes[0].text.substr(question.size() + 2);
        EXPECT_EQ(FileIdentity(shown), FileIdentity(held)) << Narrow(shown);
        EXPECT_EQ(shown.find(L'~'), std::wstring::npos) << Narrow(shown);
        EXPECT_NE(shown.compare(0, 4, L"\\\\?\\"), 0) << Narrow(shown);
    }
    // A destination not there yet: the folders below the held one follow it.
    ReleaseHeldFolder();
    Note(held + L"\\new\\deeper", HeldFolderOption(held));
    ASSERT_TRUE(OpenHeldFolder());
    gShownBoxes.clear();
    gBoxAnswers.assign(1, IDCANCEL);
    EXPECT_FALSE(ConfirmHeldFolder());
    ASSERT_EQ(gShownBoxes.size(), 1u);
    std::wstring shown = gShownBoxes[0].text.substr(question.size() + 2);
    const std::wstring below = L"\\new\\deeper";
    ASSERT_GT(shown.size(), below.size());
    EXPECT_EQ(shown.substr(shown.size() - below.size()), below) << Narrow(shown);
    EXPECT_EQ(FileIdentity(shown.substr(0, shown.size() - below.size())), FileIdentity(held)) << Narrow(shown);
}

// A folder whose name only the long-path prefix reaches ("dst." read as a
// plain path is "dst") is named with that prefix: without it the question
// would name another folder.
TEST_F(HeldFolderTest, QuestionKeepsTheLongFormOfAFolderOnlyItReaches)
{
    std::wstring dotted = dst + L"\\dst.";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dotted).c_str(), nullptr));
    if (GetFileAttributesW((L"\\\\?\\" + dst + L"\\dst").c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this platform drops the trailing dot behind the long-path prefix";
    std::wstring option = HeldFolderOption(L"\\\\?\\" + dotted);
    size_t equals = option.find(L'='), comma = option.find(L',');
    option = option.substr(0, equals + 1) + std::to_wstring(dotted.size()) + option.substr(comma);
    Note(dotted, option);
    ASSERT_TRUE(OpenHeldFolder());
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    gSys.AccessCheck = StarterAccess;
    gStarterMayWrite = false;
    gShownBoxes.clear();
    gBoxAnswers.assign(1, IDCANCEL);
    EXPECT_FALSE(ConfirmHeldFolder());
    ASSERT_EQ(gShownBoxes.size(), 1u);
    std::wstring question = GetUiString(UiCopyFolderNotTheUsers);
    std::wstring shown = gShownBoxes[0].text.substr(question.size() + 2);
    if (UnderWine() && shown.find(L"\\dst.") == std::wstring::npos)
        GTEST_SKIP() << "Wine's final name of a folder drops its trailing dot";
    EXPECT_EQ(shown.compare(0, 4, L"\\\\?\\"), 0) << Narrow(shown);
    EXPECT_EQ(FileIdentity(shown), FileIdentity(L"\\\\?\\" + dotted)) << Narrow(shown);
}


class StarterRightsTest : public HeldFolderTest {
protected:
    void SetUp() override
    {
        HeldFolderTest::SetUp();
        gOthersObjects.clear();
        gOthersName.clear();
        gFoldersOnlyObjects.clear();
        gSys.NtQueryInformationProcess = StartedByTestStarter;
        gSys.GetKernelObjectSecurity = OthersSecurity;
    }
    void Others(const std::wstring& path)
    {
        unsigned long long identity = FileIdentity(path);
        ASSERT_NE(identity, 0u) << Narrow(path);
        gOthersObjects.push_back(identity);
    }
    // The copy, holding the destination folder, with its starter looked up.
    void StartCopy(const std::wstring& destination, const std::wstring& held)
    {
        ReleaseHeldFolder();
        Note(destination, HeldFolderOption(held));
        ASSERT_TRUE(OpenHeldFolder());
        ASSERT_TRUE(ConfirmHeldFolder());
        gShownBoxes.clear();
    }
    static std::wstring MakeFile(const std::wstring& path)
    {
        WriteAnsiFile(path, "content");
        return path;
    }
    static bool SameFile(const std::wstring& a, const std::wstring& b)
    {
        unsigned long long ia = FileIdentity(a), ib = FileIdentity(b);
        return ia != 0 && ia == ib;
    }
    // The copy again, holding an empty destination folder; no object is
    // another's yet.
    void FreshCopy()
    {
        ReleaseHeldFolder();
        RemoveTree(dst);
        ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
        gOthersObjects.clear();
        gOthersName.clear();
        gFoldersOnlyObjects.clear();
        gQuiet = false;
        StartCopy(dst, dst);
    }
    // The text of shown box i, behind the text id's own; empty when that box
    // is not that question.
    std::wstring Asked(size_t i, int id)
    {
        std::wstring question = std::wstring(GetUiString(id)) + L"\n\n";
        if (i >= gShownBoxes.size() || gShownBoxes[i].text.compare(0, question.size(), question) != 0)
            return L"";
        EXPECT_EQ(gShownBoxes[i].style & 0xFFF, (UINT)(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
        return gShownBoxes[i].text.substr(question.size());
    }
};

// The copy reads and links a source only as its starter could have, by the
// security of what it opened: a folder it lists, a file it hard-links. A
// junction put on the source's path after the consent, leading to a folder
// only administrators may list, or to a file only they may change, then
// brings the question, which names what the copy opened; the first answer
// stands for the rest of the run. Declined, or in a quiet run, the source
// fares as it does in the first process: a folder it cannot list is passed
// over, a file it cannot link is refused with "Access is denied".
TEST_F(StarterRightsTest, CopyUsesItsRightsOnASourceItsStarterCouldNotOnlyIfTheUserAgrees)
{
    ASSERT_TRUE(CreateDirectoryW((src + L"\\tree").c_str(), nullptr));
    std::wstring inTree = MakeFile(src + L"\\tree\\f.txt");
    std::wstring a = MakeFile(src + L"\\a.txt");
    std::wstring b = MakeFile(src + L"\\b.txt");
    const struct {
        const char* name;
        bool othersTree, othersFiles, quiet;
        int answer;
        size_t questions;
        bool treeLinked, filesLinked;
    } cases[] = {
        {"the starter's own", false, false, false, IDCANCEL, 0, true, true},
        {"another's folder, agreed", true, false, false, IDOK, 1, true, true},
        {"another's folder, declined", true, false, false, IDCANCEL, 1, false, true},
        {"another's folder, quiet", true, false, true, IDOK, 0, false, true},
        {"another's files, agreed once", false, true, false, IDOK, 1, true, true},
        {"another's files, declined once", false, true, false, IDCANCEL, 1, true, false},
        {"another's files, quiet", false, true, true, IDOK, 0, true, false},
        {"both, one answer for all", true, true, false, IDOK, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCopy();
        if (c.othersTree)
            Others(src + L"\\tree");
        if (c.othersFiles) {
            Others(a);
            Others(b);
        }
        gQuiet = c.quiet;
        // The question, then an Ignore for every refusal.
        gBoxAnswers.assign(1, c.answer);
        gBoxAnswers.resize(4, IDIGNORE);
        EXPECT_EQ(Link(dst + L"\\tree", src + L"\\tree", -1), c.treeLinked ? OutcomeDone : OutcomeSkip);
        Link(dst + L"\\a.txt", a);
        DWORD error = job.lastError;
        Link(dst + L"\\b.txt", b);
        EXPECT_EQ(PathExists(dst + L"\\tree"), c.treeLinked);
        EXPECT_EQ(SameFile(dst + L"\\tree\\f.txt", inTree), c.treeLinked);
        EXPECT_EQ(SameFile(dst + L"\\a.txt", a), c.filesLinked);
        EXPECT_EQ(SameFile(dst + L"\\b.txt", b), c.filesLinked);
        if (!c.filesLinked)
            EXPECT_EQ(error, (DWORD)ERROR_ACCESS_DENIED);
        size_t questions = 0;
        for (size_t i = 0; i < gShownBoxes.size(); ++i) {
            std::wstring named = Asked(i, UiCopySourceNotTheUsers);
            if (named.empty())
                continue;
            ++questions;
            // What the copy opened, in its long form.
            EXPECT_EQ(FileIdentity(named), FileIdentity(c.othersTree ? src + L"\\tree" : a)) << Narrow(named);
            EXPECT_EQ(named.find(L'~'), std::wstring::npos) << Narrow(named);
        }
        EXPECT_EQ(questions, c.questions);
    }
}

// Outside the copy nothing is asked: the first process reads with the
// user's own rights, and so does a copy's first process.
TEST_F(StarterRightsTest, OnlyTheCopyChecksItsSources)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    Others(a);
    Others(src);
    EXPECT_EQ(Link(dst + L"\\a.txt", a), OutcomeDone) << job.lastError;
    EXPECT_EQ(Link(dst + L"\\src", src, -1), OutcomeDone) << job.lastError;
    EXPECT_TRUE(SameFile(dst + L"\\src\\a.txt", a));
    EXPECT_TRUE(gShownBoxes.empty());
}

// A folder below the held one that the copy finds there already (made while
// the prompt was up, maybe by another account that shut the user out) is
// checked like the held folder before anything is made in it; a folder the
// copy makes itself, or one of the user's, is not asked about, nor is any
// once the user agreed to the held folder itself.
TEST_F(StarterRightsTest, CopyAsksBeforeMakingLinksInAFolderItFindsBelowTheHeldOne)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    const struct {
        const char* name;
        const wchar_t* destination;     // below dst; the held folder is dst
        const wchar_t* link;            // below dst
        const wchar_t* theirs;          // below dst, made before the links; null: none
        bool othersHeld, quiet;
        int answer;
        bool linked;
        const wchar_t* asked;           // the folder named; null: no question
    } cases[] = {
        {"another's folder in the destination, agreed", L"", L"\\theirs\\a.txt", L"\\theirs", false, false, IDOK,
         true, L"\\theirs"},
        {"another's folder in the destination, declined", L"", L"\\theirs\\a.txt", L"\\theirs", false, false,
         IDCANCEL, false, L"\\theirs"},
        {"another's folder in the destination, quiet", L"", L"\\theirs\\a.txt", L"\\theirs", false, true, IDOK,
         false, nullptr},
        {"the destination made by another while asked", L"\\dst", L"\\dst\\a.txt", L"\\dst", false, false,
         IDCANCEL, false, L"\\dst"},
        {"below another's folder, made by the copy", L"", L"\\theirs\\new\\a.txt", L"\\theirs", false, false,
         IDCANCEL, false, L"\\theirs"},
        {"the user's own folder", L"", L"\\mine\\a.txt", nullptr, false, false, IDCANCEL, true, nullptr},
        // Made in a folder of the user's, they may inherit rights that shut
        // the user out (those of C:\\ do): the copy made them, nobody else.
        {"folders the copy makes", L"", L"\\new\\deeper\\a.txt", nullptr, false, false, IDCANCEL, true, nullptr},
        {"agreed to the held folder", L"", L"\\theirs\\a.txt", L"\\theirs", true, false, IDOK, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        RemoveTree(dst);
        ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((dst + L"\\mine").c_str(), nullptr));
        gOthersObjects.clear();
        gOthersName = L"\\deeper";
        gQuiet = c.quiet;
        if (c.othersHeld)
            Others(dst);
        gBoxAnswers.assign(1, c.answer);
        gBoxAnswers.resize(3, IDIGNORE);
        ReleaseHeldFolder();
        Note(dst + c.destination, HeldFolderOption(dst));
        ASSERT_TRUE(OpenHeldFolder());
        ASSERT_TRUE(ConfirmHeldFolder());
        gShownBoxes.clear();
        if (c.theirs != nullptr) {
            ASSERT_TRUE(CreateDirectoryW((dst + c.theirs).c_str(), nullptr));
            Others(dst + c.theirs);
        }
        Link(dst + c.link, a);
        EXPECT_EQ(SameFile(dst + c.link, a), c.linked) << job.lastError;
        if (!c.linked)
            EXPECT_EQ(job.lastError, (DWORD)ERROR_ACCESS_DENIED);
        std::wstring named = Asked(0, UiCopyFolderNotTheUsers);
        if (c.asked == nullptr) {
            EXPECT_EQ(named, L"");
        } else {
            EXPECT_EQ(FileIdentity(named), FileIdentity(dst + c.asked)) << Narrow(named);
            // Declined: nothing made in that folder.
            if (!c.linked)
                EXPECT_TRUE(FolderNames(dst + c.asked).empty());
        }
    }
}


// On another machine's share the server decides by accounts no token here
// holds, and gives the copy its own account's rights there: the starter's
// when the copy runs as the same account, when nothing is asked.
TEST_F(StarterRightsTest, ASourceOnAnotherMachinesShareIsLeftToItsServer)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    AnswerAsAnotherMachinesShare(dst, true);
    for (bool otherAccount : {false, true}) {
        SCOPED_TRACE(otherAccount ? "the copy runs as another account" : "the copy runs as the starter");
        DeleteFileW((dst + L"\\a.txt").c_str());
        gStarterOtherAccount = otherAccount;
        gOthersObjects.clear();
        Others(a);
        // Another account's copy is asked about the held folder too.
        gBoxAnswers.assign(otherAccount ? 1 : 0, IDOK);
        StartCopy(dst, dst);
        gBoxAnswers.assign(1, IDCANCEL);
        gBoxAnswers.resize(2, IDIGNORE);
        Link(dst + L"\\a.txt", a);
        EXPECT_EQ(SameFile(dst + L"\\a.txt", a), !otherAccount);
        EXPECT_EQ(Asked(0, UiCopySourceNotTheUsers).empty(), !otherAccount);
    }
    gStarterOtherAccount = false;
}


// The copy asks about a folder only where something is to be made in it and
// it did not make the folder itself: the link folders of a duplicated tree
// and the folders on the way that it made (however many) are its own, and a
// folder of another's it only passes through gets nothing. One answer
// stands for every such folder of the run, as its text says.
TEST_F(StarterRightsTest, CopyAsksNothingOfFoldersItMadeOrOnlyPassesThrough)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    ASSERT_TRUE(CreateDirectoryW((src + L"\\tree").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((src + L"\\tree\\sub").c_str(), nullptr));
    std::wstring inTree = MakeFile(src + L"\\tree\\sub\\f.txt");
    enum Scenario { DuplicatedTree, ManyFoldersMade, PassedThrough, TwoOthersFolders };
    const struct {
        const char* name;
        Scenario scenario;
        size_t questions;
    } cases[] = {
        // Made in a folder of the user's, they may inherit rights that shut
        // the user out (a creator-owner rule gives them to the copy's owner).
        {"the link folders of a duplicated tree", DuplicatedTree, 0},
        {"folders the copy made, 70 of them", ManyFoldersMade, 0},
        {"another's folder passed through to the user's", PassedThrough, 0},
        {"two folders of another's", TwoOthersFolders, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCopy();
        gBoxAnswers.assign(1, IDOK);
        gBoxAnswers.resize(8, IDIGNORE);
        switch (c.scenario) {
        case DuplicatedTree:
            gOthersName = L"\\sub";
            EXPECT_EQ(Link(dst + L"\\made", src + L"\\tree", -1), OutcomeDone);
            EXPECT_TRUE(SameFile(dst + L"\\made\\sub\\f.txt", inTree));
            break;
        case ManyFoldersMade:
            gOthersName = L"\\deeper";
            for (int i = 0; i < 70; ++i) {
                std::wstring link = dst + L"\\deeper\\f" + std::to_wstring(i) + L"\\a.txt";
                Link(link, a);
                EXPECT_TRUE(SameFile(link, a)) << i;
            }
            Link(dst + L"\\deeper\\last.txt", a);
            EXPECT_TRUE(SameFile(dst + L"\\deeper\\last.txt", a));
            break;
        case PassedThrough:
            ASSERT_TRUE(CreateDirectoryW((dst + L"\\theirs").c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryW((dst + L"\\theirs\\mine").c_str(), nullptr));
            Others(dst + L"\\theirs");
            Link(dst + L"\\theirs\\mine\\new\\a.txt", a);
            EXPECT_TRUE(SameFile(dst + L"\\theirs\\mine\\new\\a.txt", a)) << job.lastError;
            break;
        case TwoOthersFolders:
            ASSERT_TRUE(CreateDirectoryW((dst + L"\\one").c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryW((dst + L"\\two").c_str(), nullptr));
            Others(dst + L"\\one");
            Others(dst + L"\\two");
            Link(dst + L"\\one\\a.txt", a);
            Link(dst + L"\\two\\a.txt", a);
            EXPECT_TRUE(SameFile(dst + L"\\one\\a.txt", a));
            EXPECT_TRUE(SameFile(dst + L"\\two\\a.txt", a));
            break;
        }
        size_t questions = 0;
        for (size_t i = 0; i < gShownBoxes.size(); ++i)
            questions += !Asked(i, UiCopyFolderNotTheUsers).empty();
        EXPECT_EQ(questions, c.questions);
    }
}

// A failure that no account could avoid is reported as it is, without a
// question about rights first: a name that is taken, a file on another
// volume. And a Retry after a declined question asks it again.
TEST_F(StarterRightsTest, CopyAsksAboutASourceOnlyWhereItsRightsWouldHelp)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    // Another volume, where the platform has one.
    std::wstring other = L"Z:\\dev\\shm\\" + std::to_wstring(GetCurrentProcessId()) + L"-other.txt";
    WriteAnsiFile(other, "o");
    bool twoVolumes = !CreateHardLinkW((dst + L"\\probe").c_str(), other.c_str(), nullptr) &&
                      GetLastError() == ERROR_NOT_SAME_DEVICE;
    DeleteFileW((dst + L"\\probe").c_str());
    const struct {
        const char* name;
        bool otherVolume, taken;
        std::vector<int> answers;
        DWORD error;
        size_t questions;
    } cases[] = {
        {"a name that is taken", false, true, {IDOK, IDIGNORE}, ERROR_ALREADY_EXISTS, 0},
        {"a name longer than the volume takes", false, false, {IDOK, IDIGNORE}, ERROR_FILENAME_EXCED_RANGE, 0},
        {"a file on another volume", true, false, {IDOK, IDIGNORE}, ERROR_NOT_SAME_DEVICE, 0},
        {"declined, retried, agreed", false, false, {IDCANCEL, IDRETRY, IDOK}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherVolume && !twoVolumes)
            continue;
        FreshCopy();
        std::wstring target = c.otherVolume ? other : a;
        Others(target);
        if (c.taken)
            WriteAnsiFile(dst + L"\\a.txt", "taken");
        gBoxAnswers = c.answers;
        std::wstring link = dst + L"\\" + (c.error == ERROR_FILENAME_EXCED_RANGE ? std::wstring(300, L'n') : L"a.txt");
        Link(link, target);
        EXPECT_EQ(job.lastError, c.error);
        EXPECT_EQ(SameFile(link, target), c.error == 0);
        size_t questions = 0;
        for (size_t i = 0; i < gShownBoxes.size(); ++i)
            questions += !Asked(i, UiCopySourceNotTheUsers).empty();
        EXPECT_EQ(questions, c.questions);
    }
    DeleteFileW(other.c_str());
}

// A central access policy is enforced by the file system beyond the ACEs
// the access check reads: an object it applies to cannot be told to be the
// starter's, and the copy asks. A system that refuses to be asked for the
// policy (before Windows 8) gives the rest.
bool gScopedPolicy;
DWORD gScopeRefusal;  // the code a read of the policy fails with; 0: none
bool gScopeGrows;     // the read after the measure finds it grown, once
int gScopedReads;
BOOL WINAPI ScopedSecurity(HANDLE object, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR out, DWORD size,
                           LPDWORD needed)
{
    const SECURITY_INFORMATION scope = 0x40;
    if ((parts & scope) != 0 && gScopeRefusal != 0) {
        SetLastError(gScopeRefusal);
        *needed = 0;
        return FALSE;
    }
    if ((parts & scope) != 0 && out != nullptr && gScopeGrows && ++gScopedReads == 1) {
        *needed = size + 16;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if ((parts & scope) == 0 || !gScopedPolicy)
        return GetKernelObjectSecurity(object, parts & ~scope, out, size, needed);
    // Everyone may do anything, under a scoped policy (S-1-17-1).
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY, policyAuthority = {{0, 0, 0, 0, 0, 17}};
    PSID everyone = nullptr, policy = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    AllocateAndInitializeSid(&policyAuthority, 1, 1, 0, 0, 0, 0, 0, 0, 0, &policy);
    BYTE dacl[256], sacl[256];
    InitializeAcl((PACL)dacl, sizeof(dacl), ACL_REVISION);
    AddAccessAllowedAce((PACL)dacl, ACL_REVISION, FILE_ALL_ACCESS, everyone);
    InitializeAcl((PACL)sacl, sizeof(sacl), ACL_REVISION);
    // SYSTEM_SCOPED_POLICY_ID_ACE: a header, a mask and the policy's SID.
    struct {
        ACE_HEADER header;
        DWORD mask;
        BYTE sid[12];
    } ace = {{0x13, 0, (WORD)(8 + GetLengthSid(policy))}, 0, {}};
    CopySid(sizeof(ace.sid), ace.sid, policy);
    AddAce((PACL)sacl, ACL_REVISION, MAXDWORD, &ace, ace.header.AceSize);
    SECURITY_DESCRIPTOR absolute;
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&absolute, everyone, FALSE);
    SetSecurityDescriptorGroup(&absolute, everyone, FALSE);
    SetSecurityDescriptorDacl(&absolute, TRUE, (PACL)dacl, FALSE);
    SetSecurityDescriptorSacl(&absolute, TRUE, (PACL)sacl, FALSE);
    DWORD length = size;
    BOOL made = MakeSelfRelativeSD(&absolute, out, &length);
    *needed = length;
    FreeSid(everyone);
    FreeSid(policy);
    return made;
}

BOOL WINAPI GrantsAll(PSECURITY_DESCRIPTOR, HANDLE, DWORD desired, PGENERIC_MAPPING, PPRIVILEGE_SET, LPDWORD,
                      LPDWORD granted, LPBOOL status)
{
    *granted = desired;
    *status = TRUE;
    return TRUE;
}

TEST_F(StarterRightsTest, ACentralAccessPolicyCannotBeToldAndIsAskedAbout)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    gSys.GetKernelObjectSecurity = ScopedSecurity;
    // The ACEs alone let the starter in (Wine's check takes no scope ACE):
    // only the policy stands in the way.
    gSys.AccessCheck = GrantsAll;
    const struct {
        const char* name;
        bool scoped;
        DWORD refusal;
        bool grows;
        size_t questions;
    } cases[] = {
        {"no policy", false, 0, false, 0},
        {"a policy applies", true, 0, false, 1},
        // Its owner adds an ACE between the call that measures and the read.
        {"security that grows while read", false, 0, true, 0},
        {"a policy whose security grows while read", true, 0, true, 1},
        {"a system that cannot be asked for one", true, ERROR_INVALID_PARAMETER, false, 0},
        {"a policy that cannot be read", true, ERROR_ACCESS_DENIED, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseHeldFolder();
        RemoveTree(dst);
        ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
        gScopedPolicy = false;
        gScopeRefusal = 0;
        gScopeGrows = false;
        StartCopy(dst, dst);
        gScopedPolicy = c.scoped;
        gScopeRefusal = c.refusal;
        gScopeGrows = c.grows;
        gScopedReads = 0;
        gBoxAnswers.assign(1, IDCANCEL);
        gBoxAnswers.resize(2, IDIGNORE);
        Link(dst + L"\\a.txt", a);
        size_t questions = 0;
        for (size_t i = 0; i < gShownBoxes.size(); ++i)
            questions += !Asked(i, UiCopySourceNotTheUsers).empty();
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(SameFile(dst + L"\\a.txt", a), c.questions == 0);
    }
    gScopedPolicy = gScopeGrows = false;
    gScopeRefusal = 0;
}

// The 32-bit copy on 64-bit Windows asks its questions, which may load
// DLLs, with the file-system redirection on, as it shows its error box.
bool gRedirectionOff;
std::vector<bool> gBoxRedirectionOff;
BOOL WINAPI UnderWow64(HANDLE, PBOOL wow64)
{
    *wow64 = TRUE;
    return TRUE;
}
BOOL WINAPI RedirectionTurnedOff(PVOID* kept)
{
    gRedirectionOff = true;
    *kept = (void*)1;
    return TRUE;
}
BOOL WINAPI RedirectionTurnedOn(PVOID)
{
    gRedirectionOff = false;
    return TRUE;
}
int WINAPI BoxNotingRedirection(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    gBoxRedirectionOff.push_back(gRedirectionOff);
    return FakeMessageBoxW(owner, text, caption, style);
}

TEST_F(StarterRightsTest, QuestionsAreAskedWithTheRedirectionOn)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    ASSERT_TRUE(CreateDirectoryW((src + L"\\tree").c_str(), nullptr));
    MakeFile(src + L"\\tree\\f.txt");
    const struct {
        const char* name;
        const wchar_t* others;        // below dst, else below src
        bool inDestination;
        const wchar_t* link;
        const wchar_t* target;
        int levels;
    } cases[] = {
        {"about a folder found below the held one", L"\\theirs", true, L"\\theirs\\a.txt", L"\\a.txt", 0},
        {"about a file to hard-link", L"\\a.txt", false, L"\\a.txt", L"\\a.txt", 0},
        {"about a folder to list", L"\\tree", false, L"\\tree", L"\\tree", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCopy();
        if (c.inDestination)
            ASSERT_TRUE(CreateDirectoryW((dst + c.others).c_str(), nullptr));
        Others((c.inDestination ? dst : src) + c.others);
        gSys.IsWow64Process = UnderWow64;
        gSys.Wow64DisableWow64FsRedirection = RedirectionTurnedOff;
        gSys.Wow64RevertWow64FsRedirection = RedirectionTurnedOn;
        gSys.MessageBoxW = BoxNotingRedirection;
        NoteWow64Process();
        gBoxRedirectionOff.clear();
        gBoxAnswers.assign(1, IDOK);
        gBoxAnswers.resize(3, IDIGNORE);
        Link(dst + c.link, src + c.target, c.levels);
        ASSERT_EQ(gBoxRedirectionOff.size(), 1u);
        EXPECT_FALSE(gBoxRedirectionOff[0]);
        EXPECT_FALSE(gRedirectionOff) << "left off";
        gSys.IsWow64Process = nullptr;
        NoteWow64Process();
    }
}

// A drive's root whose levels are duplicated: its entries are named below
// the root with one backslash, as Windows takes them behind the long-path
// prefix.
std::vector<std::wstring> gHardLinkTargets;
BOOL WINAPI RecordedHardLink(LPCWSTR link, LPCWSTR target, LPSECURITY_ATTRIBUTES attributes)
{
    gHardLinkTargets.push_back(target);
    return CreateHardLinkW(link, target, attributes);
}

TEST_F(HeldFolderTest, EntriesOfADuplicatedRootAreNamedWithOneBackslash)
{
    WriteAnsiFile(src + L"\\f.txt", "f");
    wchar_t letter = ShowFolderAsFreeDrive(src);
    ASSERT_NE(letter, 0);
    std::wstring root = std::wstring(1, letter) + L":\\";
    gHardLinkTargets.clear();
    gSys.CreateHardLinkW = RecordedHardLink;
    Link(dst + L"\\root", root, 1);
    RemoveFolderDrive(letter);
    ASSERT_EQ(gHardLinkTargets.size(), 1u);
    EXPECT_EQ(gHardLinkTargets[0], L"\\\\?\\" + root + L"f.txt");
    EXPECT_TRUE(FileIdentity(dst + L"\\root\\f.txt") == FileIdentity(src + L"\\f.txt"));
}


// A folder checked only for folders (it lay above a destination not there
// yet) is checked again where files are to be made in it: a program of the
// user's may move it to where the links go.
TEST_F(StarterRightsTest, AFolderCheckedForFoldersOnlyIsCheckedAgainWhereFilesAreMade)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    const struct {
        const char* name;
        bool moved;
        size_t questions;
        bool linked;
    } cases[] = {
        {"left above the destination", false, 0, true},
        {"moved to where the links go", true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCopy();
        ReleaseHeldFolder();
        StartCopy(dst + L"\\A\\dest", dst);
        // Made while the prompt was up, by another account: the user may
        // add folders there, not files.
        ASSERT_TRUE(CreateDirectoryW((dst + L"\\A").c_str(), nullptr));
        gFoldersOnlyObjects = {FileIdentity(dst + L"\\A")};
        gBoxAnswers.assign(1, IDCANCEL);
        gBoxAnswers.resize(4, IDIGNORE);
        EXPECT_EQ(Link(dst + L"\\A\\dest\\one.txt", a), OutcomeDone) << job.lastError;
        EXPECT_TRUE(gShownBoxes.empty());
        if (c.moved) {
            ASSERT_TRUE(MoveFileW((dst + L"\\A").c_str(), (dst + L"\\old").c_str()));
            ASSERT_TRUE(CreateDirectoryW((dst + L"\\A").c_str(), nullptr));
            ASSERT_TRUE(MoveFileW((dst + L"\\old").c_str(), (dst + L"\\A\\dest").c_str()));
            ASSERT_EQ(gFoldersOnlyObjects[0], FileIdentity(dst + L"\\A\\dest"));
        }
        Link(dst + L"\\A\\dest\\two.txt", a);
        EXPECT_EQ(SameFile(dst + L"\\A\\dest\\two.txt", a), c.linked) << job.lastError;
        size_t questions = 0;
        for (size_t i = 0; i < gShownBoxes.size(); ++i)
            questions += !Asked(i, UiCopyFolderNotTheUsers).empty();
        EXPECT_EQ(questions, c.questions);
    }
}

// The copy resumes a duplicated tree in which the first process could not
// list one folder and passed it over: where it resumes, it does the same
// without asking, so that what the first process made is passed over
// silently, as on any resume, and the link that asked for the Retry is made.
TEST_F(StarterRightsTest, AResumedTreePassesOverAFolderTheFirstProcessCouldNotList)
{
    std::wstring tree = src + L"\\tree";
    ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((tree + L"\\a-sub").c_str(), nullptr));
    MakeFile(tree + L"\\a-sub\\inner.txt");
    for (int i = 0; i < 30; ++i)
        MakeFile(tree + L"\\f" + std::to_wstring(i) + L".txt");
    // The order the folder lists in, here as for the copy.
    std::vector<std::wstring> order;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((tree + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        if (found.cFileName[0] != L'.')
            order.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    // The first process stopped at the last entry (Retry), having made the
    // link folder and every link before it but for a-sub, which it passed
    // over.
    std::wstring failed = order.back();
    size_t at = std::find(order.begin(), order.end(), L"a-sub") - order.begin();
    if (at + 2 >= order.size())
        GTEST_SKIP() << "a-sub lists too late here to be passed on the way";
    FreshCopy();
    ASSERT_TRUE(CreateDirectoryW((dst + L"\\tree").c_str(), nullptr));
    int handled = 1;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        if (i == at)
            continue;
        ASSERT_TRUE(CreateHardLinkW((dst + L"\\tree\\" + order[i]).c_str(), (tree + L"\\" + order[i]).c_str(), nullptr));
        ++handled;
    }
    Others(tree + L"\\a-sub");
    job.handledCount = 0;
    job.doneThreshold = handled;
    gBoxAnswers.assign(1, IDOK);
    gBoxAnswers.resize(40, IDIGNORE);
    Link(dst + L"\\tree", tree, -1);
    EXPECT_TRUE(SameFile(dst + L"\\tree\\" + failed, tree + L"\\" + failed));
    EXPECT_FALSE(PathExists(dst + L"\\tree\\sub"));
    for (const ShownBox& box : gShownBoxes)
        ADD_FAILURE() << "a box: " << Narrow(box.text);
}


// An object that lets the copy in but not read its security is opened
// without that, and cannot then be told to be the starter's: the copy asks,
// where it would otherwise have failed to open it.
std::wstring gNoSecurityFor;   // the last name whose open with READ_CONTROL is refused
bool EndsWithName(const std::wstring& path)
{
    return path.size() > gNoSecurityFor.size() &&
           path.compare(path.size() - gNoSecurityFor.size(), gNoSecurityFor.size(), gNoSecurityFor) == 0 &&
           path[path.size() - gNoSecurityFor.size() - 1] == L'\\';
}
HANDLE WINAPI OpenedWithoutSecurity(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                                    DWORD how, DWORD flags, HANDLE model)
{
    if ((access & READ_CONTROL) != 0 && EndsWithName(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, share, attributes, how, flags, model);
}
NTSTATUS NTAPI CreatedWithoutSecurity(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                      PIO_STATUS_BLOCK io, PLARGE_INTEGER size, ULONG fileAttributes, ULONG share,
                                      ULONG disposition, ULONG options, PVOID ea, ULONG eaSize)
{
    std::wstring name(attributes->ObjectName->Buffer, attributes->ObjectName->Length / sizeof(wchar_t));
    if ((access & READ_CONTROL) != 0 && name == gNoSecurityFor)
        return (NTSTATUS)0xC0000022;
    return NtCreateFile(file, access, attributes, io, size, fileAttributes, share, disposition, options, ea, eaSize);
}

TEST_F(StarterRightsTest, AnObjectWhoseSecurityCannotBeReadIsOpenedAndAskedAbout)
{
    std::wstring a = MakeFile(src + L"\\a.txt");
    ASSERT_TRUE(CreateDirectoryW((src + L"\\tree").c_str(), nullptr));
    std::wstring inTree = MakeFile(src + L"\\tree\\f.txt");
    const struct {
        const char* name;
        const wchar_t* refused;
        int question;
        const wchar_t* link;
        const wchar_t* target;
        int levels;
        const wchar_t* made;
        const wchar_t* linkedTo;
    } cases[] = {
        {"a folder to list", L"tree", UiCopySourceNotTheUsers, L"\\tree", L"\\tree", -1, L"\\tree\\f.txt",
         L"\\tree\\f.txt"},
        {"a file to hard-link", L"a.txt", UiCopySourceNotTheUsers, L"\\a.txt", L"\\a.txt", 0, L"\\a.txt", L"\\a.txt"},
        {"a folder found below the held one", L"theirs", UiCopyFolderNotTheUsers, L"\\theirs\\a.txt", L"\\a.txt", 0,
         L"\\theirs\\a.txt", L"\\a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCopy();
        ASSERT_TRUE(CreateDirectoryW((dst + L"\\theirs").c_str(), nullptr));
        gNoSecurityFor = c.refused;
        auto open = gSys.CreateFileW;
        auto create = gSys.NtCreateFile;
        gSys.CreateFileW = OpenedWithoutSecurity;
        gSys.NtCreateFile = CreatedWithoutSecurity;
        gBoxAnswers.assign(1, IDOK);
        gBoxAnswers.resize(3, IDIGNORE);
        Link(dst + c.link, src + c.target, c.levels);
        gSys.CreateFileW = open;
        gSys.NtCreateFile = create;
        EXPECT_TRUE(SameFile(dst + c.made, src + c.linkedTo)) << job.lastError;
        ASSERT_FALSE(gShownBoxes.empty());
        EXPECT_FALSE(Asked(0, c.question).empty()) << Narrow(gShownBoxes[0].text);
    }
    gNoSecurityFor.clear();
}

} // namespace
