// The real program on a system before Vista: Wine reports Windows XP (5.1)
// to the 32-bit exe and XP x64 / Server 2003 (5.2) to the 64-bit one, for
// a renamed copy of the exe only, so the rest of the prefix keeps its
// version. The symbolic-link driver's device is faked in the prefix.
#include <windows.h>
#include <tlhelp32.h>
#include <gtest/gtest.h>
#include <string>
#include "config/ui_strings.h"
#include "tree_fixture.h"
#include "platform.h"

namespace {

const wchar_t kDriverDevice[] = L"\\\\.\\SymLink";

bool DriverDeviceOpens()
{
    HANDLE device = CreateFileW(kDriverDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(device);
    return true;
}

// Processes running the given exe name (the copy made for the test).
int ProcessesNamed(const std::wstring& name)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, name.c_str()) == 0)
            ++count;
    CloseHandle(snapshot);
    return count;
}

class PreVistaEndToEnd : public TreeFixture {
protected:
    PreVistaEndToEnd() : TreeFixture(L"prevista_") {}

    void SetUp() override
    {
        SKIP_UNLESS_WINE("Wine reports Windows XP to one exe name");
        TreeFixture::SetUp();
        exeName = std::wstring(L"QuorvaneXP") + BuildSuffix() + L".exe";
        exe = root + L"\\" + exeName;
        ASSERT_TRUE(CopyFileW(ProductExe().c_str(), exe.c_str(), FALSE));
        // 5.1 for the 32-bit exe, 5.2 for the 64-bit one: the oldest each
        // build runs on.
        std::wstring key = L"Software\\Wine\\AppDefaults\\" + exeName;
        const wchar_t* version = sizeof(void*) == 4 ? L"winxp" : L"winxp64";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, version,
                                  (DWORD)(lstrlenW(version) + 1) * sizeof(wchar_t)),
                  ERROR_SUCCESS);
        ASSERT_FALSE(DriverDeviceOpens()) << "a driver device left in the prefix";
        a = MakeFile(L"a.txt");
        b = MakeFile(L"sub\\b.txt");
        WriteUtf16File(list, a + L"\r\n" + b + L"\r\n");
    }

    void TearDown() override
    {
        if (driverFaked)
            SetDriverPresent(false);
    }

    // The prefix's device folder maps \\.\SymLink to a Unix file: a link
    // to /dev/null there opens like the driver's device.
    void SetDriverPresent(bool present)
    {
        wchar_t prefix[MAX_PATH] = {0};
        ASSERT_GT(GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH), 0u) << "WINEPREFIX is not set";
        std::wstring link = std::wstring(prefix) + L"/dosdevices/symlink";
        if (present)
            StartUnixProgram(L"/bin/ln", L"-sfn /dev/null \"" + link + L"\"");
        else
            StartUnixProgram(L"/bin/rm", L"-f \"" + link + L"\"");
        driverFaked = present;
        for (int i = 0; i < 200 && DriverDeviceOpens() != present; ++i)
            Sleep(50);
        ASSERT_EQ(DriverDeviceOpens(), present);
    }

    // The next box of the started process, after its options dialog was
    // confirmed where one comes first (a run of the user's); none when a
    // window does not come or go.
    static HWND BoxAfterTheDialog(const RunningProgram& p, bool dialogFirst)
    {
        if (dialogFirst) {
            HWND dialog = WaitForWindow(p.processId, L"Quorvane", L"#32770");
            if (dialog == nullptr)
                return nullptr;
            ClickButton(dialog, IDOK);
            if (!WaitUntilGone(dialog))
                return nullptr;
        }
        return WaitForWindow(p.processId, L"Quorvane", L"#32770");
    }

    // The list into dst; the elevated copy's form (/n+) names the masks.
    std::wstring Line(const std::wstring& options)
    {
        bool copy = options.find(L"/~") != std::wstring::npos;
        // The copy links the list only as the first process read it.
        return options + (copy ? ListBindingOptions(list) + L" /n+ " : L" ") + Q(L"@" + list) + L" " + Q(dst + (copy ? L"\\*.*" : L"\\"));
    }
    bool Linked(const std::wstring& relative, const std::wstring& target) { return SameFile(dst + L"\\" + relative, target); }

    std::wstring exeName, exe, a, b;
    bool driverFaked = false;
};

// No driver: the question of text 12 in the real box. Retry makes hard links
// instead of the symbolic links asked for; any other answer ends the run
// without a link, and so does a quiet run, which cannot ask.
TEST_F(PreVistaEndToEnd, WithoutTheDriverTheQuestionDecides)
{
    LoadUiStrings(L"");
    struct Case { int answer; const char* name; int exitCode; bool linked; };
    const Case cases[] = {
        {IDRETRY, "retry", 0, true},
        {IDCANCEL, "cancel", 1, false},
    };
    // The relaunch options change nothing before Vista: the run still asks.
    for (bool copy : {false, true}) {
        std::wstring options = (copy ? L"/~1=0 /~2=0 /sf /sdr?" : L"/s") + std::wstring(L" /r=") + Q(src + L"\\");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copy ? " in the copy" : ""));
            RemoveTree(dst);
            CreateDirectoryW(dst.c_str(), nullptr);
            RunningProgram p = StartProgram(exe, Line(options + (copy ? HeldFolderOption(dst) : L"")));
            ASSERT_NE(p.process, nullptr);
            HWND box = BoxAfterTheDialog(p, !copy);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(MessageBoxText(box), GetUiString(UiNoSymlinkDriver));
            EXPECT_NE(GetDlgItem(box, IDRETRY), nullptr);
            EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
            if (c.answer == IDRETRY && !copy)
                SaveScreenshot(L"prevista_no_driver_question");
            ClickButton(box, c.answer);
            EXPECT_EQ(FinishProgram(&p), c.exitCode);
            EXPECT_EQ(Linked(L"a.txt", a), c.linked);
            EXPECT_EQ(Linked(L"sub\\b.txt", b), c.linked);
            EXPECT_EQ(PathExists(dst + L"\\a.txt"), c.linked);
        }
    }
    RemoveTree(dst);
    CreateDirectoryW(dst.c_str(), nullptr);
    for (const wchar_t* options : {L"/q /s", L"/q /sf? /sd-"}) {
        EXPECT_EQ(RunProgram(exe, Line(options)), 1) << options;
        EXPECT_FALSE(PathExists(dst + L"\\a.txt")) << options;
    }
}

// The driver answers: no question and no elevated copy; the batch goes on
// to make symbolic links, which Wine refuses as a driver may, and the
// refusal shows in the error box of the process that was started.
TEST_F(PreVistaEndToEnd, WithTheDriverTheBatchMakesSymbolicLinks)
{
    SetDriverPresent(true);
    RunningProgram p = StartProgram(exe, L"/s " + Q(a) + L" " + Q(dst + L"\\"));
    ASSERT_NE(p.process, nullptr);
    HWND box = BoxAfterTheDialog(p, true);
    ASSERT_NE(box, nullptr);
    std::wstring text = MessageBoxText(box);
    EXPECT_NE(text.find(L"Error creating link"), std::wstring::npos) << text;
    EXPECT_NE(text.find(dst + L"\\a.txt"), std::wstring::npos) << text;
    EXPECT_NE(text.find(SystemErrorText(ERROR_NOT_SUPPORTED)), std::wstring::npos) << text;
    EXPECT_NE(GetDlgItem(box, IDABORT), nullptr);
    EXPECT_EQ(ProcessesNamed(exeName), 1);
    SaveScreenshot(L"prevista_driver_symlink_refused");
    ClickButton(box, IDABORT);
    EXPECT_EQ(FinishProgram(&p), 1);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));

    // Quiet: the first refusal ends the run; where a hard link will do it
    // is made, without the question a missing driver would bring.
    struct Case { const wchar_t* options; int exitCode; bool linked; };
    const Case cases[] = {
        {L"/q /s", 1, false},
        {L"/q /sf? /sd-", 0, true},
    };
    for (const Case& c : cases) {
        RemoveTree(dst);
        CreateDirectoryW(dst.c_str(), nullptr);
        EXPECT_EQ(RunProgram(exe, Line(c.options + std::wstring(L" /r=") + Q(src + L"\\"))), c.exitCode) << c.options;
        EXPECT_EQ(Linked(L"a.txt", a), c.linked) << c.options;
        EXPECT_EQ(Linked(L"sub\\b.txt", b), c.linked) << c.options;
    }
}

// Hard links and junctions only: neither the driver nor a question, as on
// later systems; the relaunch options resume the run as they do there.
TEST_F(PreVistaEndToEnd, NativeKindsNeedNeitherDriverNorQuestion)
{
    std::wstring c = MakeFile(L"c.txt");
    WriteUtf16File(list, a + L"\r\n" + b + L"\r\n" + c + L"\r\n");
    EXPECT_EQ(RunProgram(exe, Line(L"/q /s- /r=" + Q(src + L"\\"))), 0);
    for (const wchar_t* name : {L"a.txt", L"sub\\b.txt", L"c.txt"})
        EXPECT_TRUE(PathExists(dst + L"\\" + name)) << name;
    EXPECT_TRUE(Linked(L"c.txt", c));

    // Not quiet and no dialog: the copy's options end the run by themselves,
    // starting at the second item.
    RemoveTree(dst);
    CreateDirectoryW(dst.c_str(), nullptr);
    RunningProgram p = StartProgram(exe, Line(L"/~1=1 /~2=0 /~h=0" + HeldFolderOption(dst) + L" /l=0 /r=" + Q(src + L"\\") + L" /sf- /sd- /q-"));
    ASSERT_NE(p.process, nullptr);
    EXPECT_EQ(FinishProgram(&p, 20000), 0);
    EXPECT_FALSE(PathExists(dst + L"\\a.txt"));
    EXPECT_TRUE(Linked(L"sub\\b.txt", b));
    EXPECT_TRUE(Linked(L"c.txt", c));
}

} // namespace
