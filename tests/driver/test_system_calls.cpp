#include "test_support.h"
#include "base/system_calls.h"
#include "config/ui_strings.h"

static LCID WINAPI EnglishRegionalFormat()
{
    return MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
}

void UseTestSystemCalls()
{
    InitSystemCalls();
    gSys.GetUserDefaultLCID = EnglishRegionalFormat;
}

std::wstring ProgramText(int id)
{
    LCID(WINAPI * forced)(void) = gSys.GetUserDefaultLCID;
    gSys.GetUserDefaultLCID = GetUserDefaultLCID;
    LoadUiStrings(L"");
    std::wstring text = GetUiString(id);
    gSys.GetUserDefaultLCID = forced;
    LoadUiStrings(L"");
    return text;
}

std::wstring CountText(int objects)
{
    wchar_t text[1024];
    wsprintfW(text, ProgramText(UiObjectCount).c_str(), objects);
    return text;
}

std::wstring LinkErrorText(const std::wstring& link, const std::wstring& target)
{
    wchar_t text[1024];
    wsprintfW(text, ProgramText(UiLinkError).c_str(), link.c_str(), target.c_str());
    return text;
}
