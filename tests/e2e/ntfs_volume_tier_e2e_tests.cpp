// The NTFS volume tier: junctions and symbolic links made by the real batch
// and link engine on a real NTFS volume (a fresh image mounted with ntfs-3g
// and given a drive letter in the prefix). Everything is the program's own
// but the last step, which Wine refuses: the control call that sets the
// reparse point hands the program's exact record to the volume as the
// extended attribute system.ntfs_reparse_data, and the copied attributes
// go to the volume's own attribute bits. After a remount the volume's own
// NTFS code reads the links back, from Linux and through Wine.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "links/reparse_writer.h"
#include "run/entry.h"
#include "run/run_state.h"
#include "platform.h"
#include "reparse_cases.h"
#include "tree_fixture.h"

namespace {

const wchar_t kLetter = L'V';

// A path without the long-path prefix (\\?\) that the link engine works with.
std::wstring WithoutLongPrefix(const std::wstring& path)
{
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
}

// A path as Linux sees it, quoted for the shell; the link engine's long
// form too.
std::string UnixQuoted(const std::wstring& path)
{
    return ShellQuoted(UnixPath(WithoutLongPrefix(path)));
}

struct Volume {
    bool decided = false;
    bool mounted = false;
    std::string unavailable;   // why there is no volume; empty when mounted
    std::string script;        // the mount script, for the shell
    std::string folder;        // image and mount point, for the shell
};

Volume gVolume;

std::string VolumeCommand(const std::string& command)
{
    return "sh " + gVolume.script + " " + command + " " + gVolume.folder;
}

// Mounts the volume once per process, on first use.
const std::string& VolumeUnavailableReason()
{
    if (gVolume.decided)
        return gVolume.unavailable;
    gVolume.decided = true;
    gVolume.script = UnixQuoted(BuildDir() + L"\\..\\scripts\\ntfs-volume.sh");
    gVolume.folder = UnixQuoted(BuildDir() + L"\\ntfs-volume");
    std::string output;
    int code = RunUnixScript(VolumeCommand("mount") + " " + std::string(1, (char)kLetter), &output);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (code == 0)
        gVolume.mounted = true;
    else
        gVolume.unavailable = "no NTFS volume: " + (output.empty() ? "the mount script failed" : output);
    return gVolume.unavailable;
}

// Unmounts at the end of the run, whatever the tests did.
class VolumeUnmount : public ::testing::Environment {
    void TearDown() override
    {
        if (gVolume.mounted)
            RunUnixScript(VolumeCommand("unmount"));
        gVolume.mounted = false;
    }
};
const ::testing::Environment* const gVolumeUnmount = ::testing::AddGlobalTestEnvironment(new VolumeUnmount);

// Makes what was written reach the image, and what is read come from it.
bool Remount()
{
    std::string output;
    int code = RunUnixScript(VolumeCommand("remount"), &output);
    EXPECT_EQ(code, 0) << output;
    return code == 0;
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<BYTE> FromHex(const std::string& text)
{
    std::vector<BYTE> out;
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size() && isxdigit((unsigned char)text[i]) &&
                       isxdigit((unsigned char)text[i + 1]);
         i += 2)
        out.push_back((BYTE)(digit(text[i]) * 16 + digit(text[i + 1])));
    return out;
}

// The Windows code for the reason a Unix tool printed.
DWORD ErrorFromUnixMessage(const std::string& message)
{
    struct Known { const char* text; DWORD code; };
    const Known known[] = {
        {"Permission denied", ERROR_ACCESS_DENIED},  {"Operation not permitted", ERROR_ACCESS_DENIED},
        {"Invalid argument", ERROR_INVALID_PARAMETER}, {"Operation not supported", ERROR_NOT_SUPPORTED},
        {"No space left", ERROR_DISK_FULL},           {"File exists", ERROR_ALREADY_EXISTS},
        {"No such file", ERROR_FILE_NOT_FOUND},       {"Input/output error", ERROR_IO_DEVICE},
    };
    for (const Known& k : known)
        if (message.find(k.text) != std::string::npos)
            return k.code;
    return ERROR_GEN_FAILURE;
}

// The full path of an open object.
std::wstring PathOfHandle(HANDLE handle)
{
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= MAX_PATH * 4)
        return L"";
    std::wstring full = WithoutLongPrefix(std::wstring(path, n));
    // Wine names a Unix path by the first drive it finds it under and
    // refreshes its list of drives only once a second: right after the
    // mount the volume's objects can come back spelled below Z:.
    std::wstring mount = BuildDir() + L"\\ntfs-volume\\mnt\\";
    if (full.size() >= mount.size() && CompareStringOrdinal(full.c_str(), (int)mount.size(), mount.c_str(),
                                                            (int)mount.size(), TRUE) == CSTR_EQUAL)
        full = std::wstring(1, kLetter) + L":\\" + full.substr(mount.size());
    return full;
}

// An extended attribute as the volume gives it; empty when it has none.
std::vector<BYTE> VolumeAttribute(const std::string& unixPath, const char* name)
{
    std::string output;
    if (RunUnixScript(std::string("getfattr -h -e hex -n ") + name + " " + unixPath, &output) != 0)
        return {};
    size_t value = output.find("=0x");
    return value == std::string::npos ? std::vector<BYTE>() : FromHex(output.substr(value + 3));
}

// What reached the volume.
struct HandedRecord {
    std::wstring path;
    std::vector<BYTE> bytes;
};
std::vector<HandedRecord> gHanded;
// Hand the record over as an ordinary user, whom the volume refuses.
bool gHandOverUnprivileged = false;

// The control call as the volume takes it: the program's exact record
// becomes the reparse data of the object that the handle names.
BOOL WINAPI HandToVolume(HANDLE device, DWORD control, LPVOID in, DWORD inSize, LPVOID, DWORD, LPDWORD returned,
                         LPOVERLAPPED)
{
    if (returned != nullptr)
        *returned = 0;
    std::wstring path = PathOfHandle(device);
    if (control != FsctlSetReparsePoint || path.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<BYTE> bytes((const BYTE*)in, (const BYTE*)in + inSize);
    gHanded.push_back({path, bytes});
    std::string output;
    int code = RunUnixScript(std::string(gHandOverUnprivileged ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                                                               : "") +
                                 "setfattr -h -n system.ntfs_reparse_data -v 0x" + Hex(bytes) + " " + UnixQuoted(path),
                             &output);
    if (code == 0)
        return TRUE;
    SetLastError(ErrorFromUnixMessage(output));
    return FALSE;
}

// The copied attributes go to the volume's own bits (Wine would keep them
// beside the file, or on the target of a symbolic link).
BOOL WINAPI MarkOnVolume(LPCWSTR path, DWORD attributes)
{
    std::vector<BYTE> bits = {(BYTE)attributes, (BYTE)(attributes >> 8), (BYTE)(attributes >> 16),
                              (BYTE)(attributes >> 24)};
    std::string output;
    if (RunUnixScript("setfattr -h -n system.ntfs_attrib -v 0x" + Hex(bits) + " " + UnixQuoted(path), &output) == 0)
        return TRUE;
    SetLastError(ErrorFromUnixMessage(output));
    return FALSE;
}

// The link's own attributes as the volume keeps them (Wine would answer
// with its target's).
DWORD WINAPI VolumeAttributesOf(LPCWSTR path)
{
    std::vector<BYTE> b = VolumeAttribute(UnixQuoted(path), "system.ntfs_attrib");
    if (b.size() != 4) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return b[0] | b[1] << 8 | b[2] << 16 | (DWORD)b[3] << 24;
}

// The token holds the symbolic-link privilege.
BOOL WINAPI AllAssigned(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD)
{
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

std::vector<std::wstring> gBoxTexts;

int WINAPI IgnoreBox(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    gBoxTexts.push_back(text);
    return IDIGNORE;
}

class NtfsVolumeTier : public TreeFixture {
protected:
    NtfsVolumeTier() : TreeFixture(L"ntfs_") {}
    void SetUp() override
    {
        SKIP_UNLESS_WINE("the volume is mounted from Linux");
        const std::string& unavailable = VolumeUnavailableReason();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        root = std::wstring(1, kLetter) + L":\\" + prefix + CurrentTestName();
        ASSERT_EQ(RunUnixScript("rm -rf " + UnixQuoted(root)), 0);
        src = root + L"\\src";
        dst = root + L"\\dst";
        list = root + L"\\list.txt";
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr)) << GetLastError();
        CreateDirectoryW(src.c_str(), nullptr);
        CreateDirectoryW(dst.c_str(), nullptr);
        ResetRunState();
        gHanded.clear();
        gBoxTexts.clear();
        gHandOverUnprivileged = false;
        gSys.DeviceIoControl = HandToVolume;
        gSys.SetFileAttributesW = MarkOnVolume;
        gSys.GetFileAttributesW = VolumeAttributesOf;
        gSys.LookupPrivilegeValueW = KnownSymlinkPrivilege;
        gSys.AdjustTokenPrivileges = AllAssigned;
        gSys.MessageBoxW = IgnoreBox;
    }
    void TearDown() override
    {
        InitSystemCalls();
        ResetRunState();
        DeleteFileW(SettingsFile().c_str());
    }
    // The whole program in this process, as its entry routine runs it.
    UINT Run(const std::wstring& arguments)
    {
        std::wstring line = Q(ProductExe()) + L" " + arguments;
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        ResetRunState();
        return RunPhases(GetModuleHandleW(nullptr), buffer.data());
    }
    // The settings file of a program run in this process: next to the test
    // executable, named after it.
    static std::wstring SettingsFile()
    {
        wchar_t module[MAX_PATH];
        std::wstring path(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
        return path.substr(0, path.find_last_of(L'.')) + L".ini";
    }
    static void UseSettings(const std::string& ini) { WriteAnsiFile(SettingsFile(), "[Quorvane]\r\n" + ini); }
    std::wstring At(const wchar_t* below) { return root + L"\\" + below; }
    void MakeCaseSources()
    {
        for (const ReparseCaseFile& f : kReparseCaseFiles)
            MakeFile(f.path, f.content);
    }
    // The record handed to the volume for a link path, as the program built it.
    static std::vector<BYTE> HandedFor(const std::wstring& link)
    {
        for (const HandedRecord& h : gHanded)
            if (lstrcmpiW(h.path.c_str(), link.c_str()) == 0)
                return h.bytes;
        return {};
    }
    // A link as Linux sees it on the volume, read in one go.
    struct LinuxView {
        std::vector<BYTE> stored;              // the record the volume stores
        std::string resolvedLink, resolvedTarget;   // fully resolved paths
        std::string content;                   // of a file opened through the link
    };
    static LinuxView ViewFromLinux(const std::wstring& link, const std::wstring& target, const std::wstring& inner)
    {
        std::string output;
        RunUnixScript("echo \"$(getfattr -h -e hex -n system.ntfs_reparse_data " + UnixQuoted(link) +
                          " 2>/dev/null | sed -n 's/^system.ntfs_reparse_data=0x//p')\"\n"
                          "readlink -f " + UnixQuoted(link) + "\nreadlink -f " + UnixQuoted(target) + "\ncat " +
                          UnixQuoted(link + inner) + " || echo '<unreadable>'",
                      &output);
        LinuxView view;
        std::string* fields[] = {&view.resolvedLink, &view.resolvedTarget};
        size_t at = output.find('\n');
        view.stored = FromHex(output.substr(0, at));
        for (std::string* field : fields) {
            size_t start = at == std::string::npos ? output.size() : at + 1;
            at = output.find('\n', start);
            *field = output.substr(start, at == std::string::npos ? std::string::npos : at - start);
        }
        view.content = at == std::string::npos ? "" : output.substr(at + 1);
        return view;
    }
    static std::vector<BYTE> StoredRecordBytes(const std::wstring& path)
    {
        return VolumeAttribute(UnixQuoted(path), "system.ntfs_reparse_data");
    }
    // Every check of a made link, read from the volume: the stored bytes,
    // the names and flag in them, where Linux resolves it, and one file
    // opened through it from both sides.
    void ExpectLinkOnVolume(const ReparseCase& c, const std::wstring& treeRoot)
    {
        std::wstring link = treeRoot + L"\\" + c.link, target = treeRoot + L"\\" + c.target;
        SCOPED_TRACE(c.name);
        LinuxView view = ViewFromLinux(link, target, CaseInnerFile(c));
        EXPECT_EQ(view.stored, HandedFor(root + L"\\" + c.link)) << "the volume stores what the program handed it";
        StoredRecord names = ReadStoredRecord(view.stored);
        if (c.relative != nullptr) {
            EXPECT_EQ(names.substitute, c.relative);
            EXPECT_EQ(names.print, c.relative);
        } else {
            std::wstring original = root + L"\\" + c.target;
            EXPECT_EQ(names.substitute, L"\\??\\" + original);
            EXPECT_EQ(names.print, original);
        }
        EXPECT_EQ(names.flags, c.relative != nullptr ? 1u : 0u);
        EXPECT_EQ(view.resolvedLink, view.resolvedTarget) << "the link leads to its target";
        EXPECT_EQ(view.content, CaseContent(c)) << "opened from Linux";
        EXPECT_EQ(ReadAnsiFile(link + CaseInnerFile(c)), CaseContent(c)) << "opened through Wine";
        DWORD a = GetFileAttributesW(link.c_str());
        EXPECT_NE(a, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ((a & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder);
    }
};

// Every kind of the shared table, made by the program on the volume: the
// record it built is the record it hands over, and after a remount the
// volume stores exactly it and resolves the link to its target.
TEST_F(NtfsVolumeTier, EveryLinkKindResolvesOnTheVolume)
{
    MakeCaseSources();
    for (const ReparseCase& c : kReparseCases) {
        ASSERT_EQ(Run(L"/q " + std::wstring(c.options) + L" " + Q(At(c.target)) + L" " + Q(At(c.destination))), 0u)
            << c.name;
        EXPECT_EQ(HandedFor(At(c.link)), CaseRecord(c, At(c.target))) << c.name;
    }
    EXPECT_EQ(gHanded.size(), std::size(kReparseCases));
    ASSERT_TRUE(Remount());
    for (const ReparseCase& c : kReparseCases)
        ExpectLinkOnVolume(c, root);
}

// A relative link resolves from its own folder: moving the whole tree keeps
// every relative link working, while an absolute one still names the old
// place, which is gone.
TEST_F(NtfsVolumeTier, RelativeLinksStillResolveAfterTheirTreeIsMoved)
{
    MakeCaseSources();
    std::vector<const ReparseCase*> made;
    for (const ReparseCase& c : kReparseCases) {
        if (c.relative == nullptr && c.flags != LinkFlagSymlink)
            continue;
        ASSERT_EQ(Run(L"/q " + std::wstring(c.options) + L" " + Q(At(c.target)) + L" " + Q(At(c.destination))), 0u)
            << c.name;
        made.push_back(&c);
    }
    ASSERT_TRUE(Remount());
    std::wstring moved = root + L"-moved";
    ASSERT_EQ(RunUnixScript("rm -rf " + UnixQuoted(moved) + " && mv " + UnixQuoted(root) + " " + UnixQuoted(moved)), 0);
    for (const ReparseCase* c : made) {
        if (c->relative != nullptr) {
            ExpectLinkOnVolume(*c, moved);
            continue;
        }
        LinuxView view = ViewFromLinux(moved + L"\\" + c->link, moved + L"\\" + c->target, CaseInnerFile(*c));
        EXPECT_EQ(view.stored, HandedFor(At(c->link))) << c->name;
        EXPECT_NE(view.resolvedLink, view.resolvedTarget) << c->name;
        EXPECT_NE(view.content, CaseContent(*c)) << c->name;
        EXPECT_EQ(ReadAnsiFile(moved + L"\\" + c->link), "") << c->name;
    }
    RunUnixScript("rm -rf " + UnixQuoted(moved));
}

// Read-only, hidden and system bits of the target reach the volume's own
// attributes of the link on request; the link keeps its own bits.
TEST_F(NtfsVolumeTier, CopyAttributesToLinksMarksTheLink)
{
    MakeCaseSources();
    const DWORD copied = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    struct Case {
        const char* setting;
        const wchar_t* options;
        const wchar_t* target;
        const wchar_t* destination;
        DWORD targetBits, linkBits;
        bool folder;
    };
    const DWORD folderBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD fileBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    const Case cases[] = {
        {"CopyAttributesToLinks=1\r\n", L"/sd-", L"src\\D", L"dst\\on\\", folderBits, folderBits, true},
        {"CopyAttributesToLinks=1\r\n", L"/sf", L"src\\a.txt", L"dst\\on\\", fileBits, fileBits, false},
        {"CopyAttributesToLinks=0\r\n", L"/sd-", L"src\\D", L"dst\\off\\", folderBits, 0, true},
        {"CopyAttributesToLinks=0\r\n", L"/sf", L"src\\a.txt", L"dst\\off\\", fileBits, 0, false},
    };
    for (const Case& c : cases) {
        UseSettings(c.setting);
        ASSERT_TRUE(SetFileAttributesW(At(c.target).c_str(), c.targetBits)) << GetLastError();
        ASSERT_EQ(GetFileAttributesW(At(c.target).c_str()) & copied, c.targetBits) << c.setting;
        ASSERT_EQ(Run(L"/q " + std::wstring(c.options) + L" " + Q(At(c.target)) + L" " + Q(At(c.destination))), 0u)
            << c.setting;
        SetFileAttributesW(At(c.target).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    ASSERT_TRUE(Remount());
    for (const Case& c : cases) {
        std::wstring target = At(c.target);
        std::wstring link = At(c.destination) + target.substr(target.find_last_of(L'\\') + 1);
        DWORD a = VolumeAttributesOf(link.c_str());
        ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << c.setting;
        EXPECT_EQ(a & copied, c.linkBits) << c.setting << " " << Narrow(link);
        EXPECT_NE(a & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << c.setting << " " << Narrow(link);
        EXPECT_EQ((a & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder) << c.setting << " " << Narrow(link);
    }
}

// A junction inside a duplicated tree, as the volume shows it after a
// remount: entered and duplicated with the switch on, linked as one entry (a
// junction to the junction) with it off.
TEST_F(NtfsVolumeTier, FollowLinkDirLevelsThroughAJunction)
{
    std::wstring f = MakeFile(L"tree\\f.txt", "f");
    std::wstring elsewhere = WriteBelow(root, L"elsewhere\\g.txt", "g");
    elsewhere = elsewhere.substr(0, elsewhere.find_last_of(L'\\'));
    std::wstring inner = src + L"\\tree\\linked";
    ASSERT_EQ(Run(L"/q /n /sd- " + Q(elsewhere) + L" " + Q(inner)), 0u);
    ASSERT_TRUE(Remount());
    ASSERT_NE(GetFileAttributesW(inner.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    gHanded.clear();

    UseSettings("FollowLinkDirLevels=1\r\n");
    ASSERT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\tree") + L" " + Q(dst + L"\\on\\")), 0u);
    UseSettings("FollowLinkDirLevels=0\r\n");
    ASSERT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\tree") + L" " + Q(dst + L"\\off\\")), 0u);
    ASSERT_EQ(gHanded.size(), 1u) << "only the junction to the junction";
    ASSERT_TRUE(Remount());

    EXPECT_TRUE(SameFile(dst + L"\\on\\tree\\f.txt", f));
    EXPECT_TRUE(StoredRecordBytes(dst + L"\\on\\tree\\linked").empty());
    EXPECT_TRUE(IsFolder(dst + L"\\on\\tree\\linked"));
    EXPECT_TRUE(SameFile(dst + L"\\on\\tree\\linked\\g.txt", elsewhere + L"\\g.txt"));

    EXPECT_TRUE(SameFile(dst + L"\\off\\tree\\f.txt", f));
    std::wstring link = dst + L"\\off\\tree\\linked";
    LinuxView view = ViewFromLinux(link, elsewhere, L"\\g.txt");
    EXPECT_EQ(view.stored, BuiltRecord(LongForm(inner), inner, LinkFlagJunction));
    EXPECT_EQ(view.resolvedLink, view.resolvedTarget);
    EXPECT_EQ(view.content, "g");
    EXPECT_EQ(ReadAnsiFile(link + L"\\g.txt"), "g");
}

// A tree duplicated into a destination inside itself, the destination
// reached through a junction the volume keeps, by its 8.3 name, and in
// another case: the volume's own file identities tell the run's own folder
// whatever name reaches it, so the tree is duplicated once.
TEST_F(NtfsVolumeTier, DestinationInTheTreeByAnotherNameIsDuplicatedOnce)
{
    std::wstring f = MakeFile(L"A\\f.txt", "f"), g = MakeFile(L"A\\B\\g.txt", "g");
    std::wstring longName = src + L"\\A\\LongDestination";
    std::wstring junction = At(L"J");
    ASSERT_EQ(Run(L"/q /n /sd- " + Q(src + L"\\A") + L" " + Q(junction)), 0u);
    ASSERT_TRUE(Remount());
    ASSERT_NE(GetFileAttributesW(junction.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_TRUE(CreateDirectoryW(longName.c_str(), nullptr));
    std::wstring shortName = ShortPathOf(longName);
    ASSERT_FALSE(shortName.empty());
    std::vector<std::pair<const char*, std::wstring>> spellings = {
        {"through the junction", junction + L"\\LongDestination"},
        {"in another case", src + L"\\a\\LONGDESTINATION"},
    };
    if (std::wstring(shortName) != longName)
        spellings.push_back({"by its 8.3 name", shortName});
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.first);
        ASSERT_EQ(RunUnixScript("rm -rf " + UnixQuoted(longName)), 0);
        ASSERT_TRUE(CreateDirectoryW(longName.c_str(), nullptr));
        EXPECT_EQ(Run(L"/q /l=-1 " + Q(src + L"\\A") + L" " + Q(spelling.second)), 0u);
        EXPECT_EQ(FolderNames(longName), std::vector<std::wstring>{L"A"});
        EXPECT_EQ(FolderNames(longName + L"\\A"), (std::vector<std::wstring>{L"B", L"f.txt"}));
        EXPECT_TRUE(SameFile(longName + L"\\A\\f.txt", f));
        EXPECT_TRUE(SameFile(longName + L"\\A\\B\\g.txt", g));
    }
}

// A reparse point already at the link path is reported with 183 and left
// exactly as the volume stores it.
TEST_F(NtfsVolumeTier, ExistingReparsePointIsReportedWith183AndLeftAlone)
{
    MakeCaseSources();
    CreateDirectoryW(At(L"other").c_str(), nullptr);
    ASSERT_EQ(Run(L"/q /n /sd- " + Q(At(L"other")) + L" " + Q(dst + L"\\D")), 0u);
    ASSERT_TRUE(Remount());
    std::wstring link = dst + L"\\D";
    std::vector<BYTE> before = StoredRecordBytes(link);
    ASSERT_FALSE(before.empty());
    gHanded.clear();

    // As the elevated copy: no dialog, but the error box.
    gSys.NtQueryInformationProcess = StartedByTestStarter;
    EXPECT_EQ(Run(L"/~1=0" + HeldFolderOption(dst) + L" /sd- " + Q(src + L"\\D") + L" " + Q(dst + L"\\")), (UINT)ExitSkipped);
    ASSERT_EQ(gBoxTexts.size(), 1u);
    EXPECT_NE(gBoxTexts[0].find(link), std::wstring::npos) << Narrow(gBoxTexts[0]);
    EXPECT_NE(gBoxTexts[0].find(SystemErrorText(ERROR_ALREADY_EXISTS)), std::wstring::npos) << Narrow(gBoxTexts[0]);
    EXPECT_TRUE(gHanded.empty());
    ASSERT_TRUE(Remount());
    EXPECT_EQ(StoredRecordBytes(link), before);
}

// The volume refuses the record (handed over by an ordinary user, whom the
// volume does not let in): the writer reports it and nothing stays at the
// link path.
TEST_F(NtfsVolumeTier, RefusedRecordLeavesNothingBehind)
{
    MakeCaseSources();
    gHandOverUnprivileged = true;
    struct Case { const wchar_t* name; const wchar_t* relative; DWORD flags; };
    const Case cases[] = {
        {L"a.txt", L"..\\src\\a.txt", LinkFlagSymlink | LinkFlagRelative},
        {L"D", L"..\\src\\D", LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
        {L"J", nullptr, LinkFlagJunction},
    };
    for (const Case& c : cases) {
        std::wstring link = dst + L"\\" + c.name;
        std::wstring target = src + L"\\D";
        bool made = c.relative != nullptr ? WriteReparseLink(LongForm(link).c_str(), c.relative, c.relative, c.flags)
                                          : WriteReparseLink(LongForm(link).c_str(), LongForm(target).c_str(),
                                                             target.c_str(), c.flags);
        DWORD error = GetLastError();
        EXPECT_FALSE(made) << Narrow(c.name);
        EXPECT_EQ(error, (DWORD)ERROR_ACCESS_DENIED) << Narrow(c.name);
        EXPECT_EQ(HandedFor(link), c.relative != nullptr ? BuiltRecord(c.relative, c.relative, c.flags)
                                                         : BuiltRecord(LongForm(target), target, c.flags))
            << "the refusal came from the volume";
    }
    ASSERT_TRUE(Remount());
    std::string output;
    EXPECT_EQ(RunUnixScript("ls -A " + UnixQuoted(dst), &output), 0);
    EXPECT_EQ(output, "") << "left behind";
}

// Across volumes: a hard link cannot leave its volume, a junction and an
// absolute symbolic link can (ntfs-3g resolves Z: to /), and no relative path
// joins two drives.
TEST_F(NtfsVolumeTier, KindsAcrossVolumes)
{
    std::wstring other = MakeTempDir(L"ntfs_across");
    std::wstring file = other + L"\\a.txt", folder = other + L"\\D";
    WriteAnsiFile(file, "file content");
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteAnsiFile(folder + L"\\f.txt", "folder content");
    struct Case {
        const wchar_t* options;
        const std::wstring& target;
        const wchar_t* destination;
        UINT exitCode;
        DWORD flags;   // of the link made; 0: none
    };
    const Case cases[] = {
        {L"/sf-", file, L"native", 1, 0},
        {L"/sd-", folder, L"native", 0, LinkFlagJunction},
        {L"/sf?", file, L"if-necessary", 0, LinkFlagSymlink},
        {L"/sfr?", file, L"relative-if-possible", 0, LinkFlagSymlink},
        {L"/sdr?", folder, L"relative-if-possible", 0, LinkFlagSymlink | LinkFlagFolder},
        {L"/sfr", file, L"relative", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(L"/q " + std::wstring(c.options) + L" " + Q(c.target) + L" " + Q(dst + L"\\" + c.destination + L"\\")),
                  c.exitCode)
            << Narrow(c.options);
    ASSERT_TRUE(Remount());
    for (const Case& c : cases) {
        bool isFolder = &c.target == &folder;
        std::wstring link = dst + L"\\" + c.destination + (isFolder ? L"\\D" : L"\\a.txt");
        std::wstring inner = isFolder ? L"\\f.txt" : L"";
        const char* content = isFolder ? "folder content" : "file content";
        LinuxView view = ViewFromLinux(link, c.target, inner);
        if (c.flags == 0) {
            EXPECT_TRUE(view.stored.empty()) << Narrow(c.options);
            EXPECT_FALSE(PathExists(link)) << Narrow(c.options);
            continue;
        }
        EXPECT_EQ(view.stored, BuiltRecord(LongForm(c.target), c.target, c.flags)) << Narrow(c.options);
        EXPECT_EQ(view.resolvedLink, view.resolvedTarget) << Narrow(c.options);
        EXPECT_EQ(view.content, content) << Narrow(c.options);
        EXPECT_EQ(ReadAnsiFile(link + inner), content) << Narrow(c.options);
    }
    RemoveTree(other);
}

} // namespace
