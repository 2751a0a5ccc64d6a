// The 32-bit exe on 64-bit Windows: the file calls on the items' paths are
// made with the file-system redirection of WOW64 off around each call only;
// everything else (the dialog, the box, the network question, which may
// load DLLs) with it on. Wine runs the tests outside WOW64, so the seam
// answers as 64-bit Windows does.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "run/entry.h"
#include "run/run_state.h"
#include "test_support.h"

namespace {

bool gWow64;
bool gRedirectionOff;
int gTurnedOff;
int gTurnedOn;
void* const Kept = (void*)0x7E57;
void* gHandedBack;
// Each call of the run that the test sees, with the redirection's state.
std::vector<std::string> gCalls;

void See(const char* call)
{
    gCalls.push_back(std::string(call) + (gRedirectionOff ? " off" : " on"));
}

BOOL WINAPI FakeIsWow64(HANDLE, PBOOL wow64)
{
    *wow64 = gWow64;
    return TRUE;
}

BOOL WINAPI FakeDisable(PVOID* kept)
{
    gCalls.push_back("off");
    gRedirectionOff = true;
    ++gTurnedOff;
    *kept = Kept;
    return TRUE;
}

BOOL WINAPI FakeRevert(PVOID kept)
{
    gCalls.push_back("on");
    gRedirectionOff = false;
    ++gTurnedOn;
    gHandedBack = kept;
    return TRUE;
}

BOOL WINAPI SeenFileSize(HANDLE file, PLARGE_INTEGER size)
{
    See("list");
    return GetFileSizeEx(file, size);
}

INT_PTR WINAPI SeenDialog(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM)
{
    See("dialog");
    return IDOK;
}

// The network question may load the system's network DLLs, which a 32-bit
// process finds only with the redirection on.
DWORD WINAPI SeenConnection(LPCWSTR name, LPWSTR remote, LPDWORD chars)
{
    See("network");
    return ERROR_NOT_CONNECTED;
}

DWORD WINAPI SeenAttributes(LPCWSTR path)
{
    See("attributes");
    return GetFileAttributesW(path);
}

// The first link is refused, so that the error box shows.
int gLinks;
BOOL WINAPI SeenHardLink(LPCWSTR link, LPCWSTR target, LPSECURITY_ATTRIBUTES security)
{
    See("link");
    if (++gLinks == 1) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return CreateHardLinkW(link, target, security);
}

int WINAPI SeenBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    See("box");
    return IDIGNORE;
}

// The dialog sorts the items into files and folders with the redirection
// off around each read only; the batch reads each target's kind with it off
// (the pair with no seam call between), and it is on again for the network
// question that follows, before it is off for the link.
TEST(FileRedirection, OffAroundEachFileCallOnlyOnForEverythingElse)
{
    std::wstring dir = MakeTempDir(L"redirection");
    WriteAnsiFile(dir + L"\\a.txt", "a");
    WriteAnsiFile(dir + L"\\b.txt", "b");
    CreateDirectoryW((dir + L"\\dst").c_str(), nullptr);
    WriteUtf16File(dir + L"\\list.txt", dir + L"\\a.txt\r\n" + dir + L"\\b.txt\r\n");
    HMODULE image = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);

    const std::vector<std::string> off = {
        "off", "list off", "on",                                          // the list
        "off", "attributes off", "on", "off", "attributes off", "on",     // the dialog's kinds
        "dialog on",
        "off", "on", "network on", "off", "link off", "on", "box on",     // a.txt, refused
        "off", "on", "off", "link off", "on"};                            // b.txt
    const std::vector<std::string> on = {"list on", "attributes on", "attributes on", "dialog on", "network on",
                                         "link on", "box on", "link on"};
    const struct {
        const char* name;
        bool wow64, functions;
        std::vector<std::string> calls;
    } cases[] = {
        {"32-bit exe on 64-bit Windows", true, true, off},
        {"not under WOW64", false, true, on},
        {"32-bit Windows XP: no such functions", true, false, on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        gWow64 = c.wow64;
        gRedirectionOff = false;
        gTurnedOff = gTurnedOn = 0;
        gHandedBack = nullptr;
        gCalls.clear();
        gLinks = 0;
        DeleteFileW((dir + L"\\dst\\a.txt").c_str());
        DeleteFileW((dir + L"\\dst\\b.txt").c_str());
        gSys.IsWow64Process = c.functions ? FakeIsWow64 : nullptr;
        gSys.Wow64DisableWow64FsRedirection = c.functions ? FakeDisable : nullptr;
        gSys.Wow64RevertWow64FsRedirection = c.functions ? FakeRevert : nullptr;
        gSys.GetFileSizeEx = SeenFileSize;
        gSys.DialogBoxIndirectParamW = SeenDialog;
        gSys.CreateHardLinkW = SeenHardLink;
        gSys.GetFileAttributesW = SeenAttributes;
        gSys.MessageBoxW = SeenBox;
        gSys.WNetGetConnectionW = SeenConnection;

        std::wstring line = L"prog.exe \"@" + dir + L"\\list.txt\" \"" + dir + L"\\dst\\\"";
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        RunPhases(image, buffer.data());
        EXPECT_EQ(gCalls, c.calls);
        EXPECT_TRUE(PathExists(dir + L"\\dst\\b.txt"));
        // Every time it was turned off it was turned on again, with what
        // turning it off handed back.
        EXPECT_FALSE(gRedirectionOff);
        EXPECT_EQ(gTurnedOn, gTurnedOff);
        if (gTurnedOff > 0)
            EXPECT_EQ(gHandedBack, Kept);
    }
    ResetRunState();
    FreeLibrary(image);
}

} // namespace
