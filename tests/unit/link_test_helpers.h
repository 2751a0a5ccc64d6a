// Helpers of the link engine's tests: a DeviceIoControl that records the
// reparse data it is sent, a MessageBoxW that answers from a script and
// records every message it was asked to show, and a real folder link cycle.
#pragma once
#include <windows.h>
#include <winioctl.h>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "test_support.h"
#include "platform.h"

struct SentRecord {
    HANDLE device;
    DWORD control;
    std::vector<BYTE> bytes;
};

struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT style;
};

inline std::vector<SentRecord> gSentRecords;
inline BOOL gFakeControlResult = TRUE;
inline DWORD gFakeControlError = 0;
// Codes for the next control calls, front first (0: success); once it is
// empty, gFakeControlResult and gFakeControlError answer.
inline std::vector<DWORD> gControlErrors;
inline std::vector<int> gBoxAnswers;   // answered front first; 3 (Abort) when empty
inline std::vector<ShownBox> gShownBoxes;

inline BOOL WINAPI FakeDeviceIoControl(HANDLE device, DWORD control, LPVOID in, DWORD inSize, LPVOID, DWORD,
                                       LPDWORD returned, LPOVERLAPPED)
{
    const BYTE* b = (const BYTE*)in;
    gSentRecords.push_back({device, control, std::vector<BYTE>(b, b + inSize)});
    if (returned != nullptr)
        *returned = 0;
    if (!gControlErrors.empty()) {
        DWORD error = gControlErrors.front();
        gControlErrors.erase(gControlErrors.begin());
        SetLastError(error);
        return error == 0;
    }
    SetLastError(gFakeControlError);
    return gFakeControlResult;
}

inline int WINAPI FakeMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    gShownBoxes.push_back({owner, text, caption, style});
    if (gBoxAnswers.empty())
        return IDABORT;
    int answer = gBoxAnswers.front();
    gBoxAnswers.erase(gBoxAnswers.begin());
    return answer;
}

// Puts both fakes into the seam with a successful control call and an
// empty script.
inline void UseLinkFakes()
{
    gSentRecords.clear();
    gShownBoxes.clear();
    gBoxAnswers.clear();
    gFakeControlResult = TRUE;
    gFakeControlError = 0;
    gControlErrors.clear();
    gSys.DeviceIoControl = FakeDeviceIoControl;
    gSys.MessageBoxW = FakeMessageBoxW;
}

// A real link cycle: root\A\<loopName> -> root. Under Wine a Unix symbolic
// link, which Wine shows as a folder reparse point and follows, made and
// removed with the system's ln and rm (not Windows processes: their results
// are awaited on disk); on Windows a junction.
inline bool MakeFolderLinkCycle(const std::wstring& root, const std::wstring& loopName)
{
    CreateDirectoryW((root + L"\\A").c_str(), nullptr);
    if (!UnderWine())
        return MakeJunction(root + L"\\A\\" + loopName, root) == 0;
    return MakeUnixFolderLink(root + L"\\A\\" + loopName, L"..");
}

inline void RemoveFolderLinkCycle(const std::wstring& root, const std::wstring& loopName)
{
    if (UnderWine()) {
        StartUnixProgram(L"/bin/rm", L"-f " + UnixPath(root) + L"/A/" + loopName);
        AwaitPresence(root + L"\\A\\" + loopName, false);
    }
    RemoveTree(root);
}
