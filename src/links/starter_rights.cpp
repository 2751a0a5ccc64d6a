#include "starter_rights.h"
#include "held_folder.h"
#include "../base/system_calls.h"
#include "../base/wide_string.h"
#include "../config/ui_strings.h"
#include "../run/copy_drives.h"
#include "../run/run_state.h"

enum Answer { AnswerNotAsked, AnswerAgreed, AnswerRefused };

struct Starter {
    bool checked;
    HANDLE token;
    Answer answers[QuestionCount];
};

static Starter gStarter;

void KeepStarterToken(HANDLE token)
{
    ForgetStarter();
    gStarter.checked = true;
    gStarter.token = token;
}

bool StarterChecked()
{
    return gStarter.checked;
}

void ForgetStarter()
{
    if (gStarter.token != nullptr)
        CloseHandle(gStarter.token);
    gStarter = Starter();
}

// The account of the token; false when it cannot be read. user holds
// SECURITY_MAX_SID_SIZE bytes.
static bool ReadTokenUser(HANDLE token, BYTE* user)
{
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!gSys.GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
        return false;
    PSID sid = ((TOKEN_USER*)buffer)->User.Sid;
    return IsValidSid(sid) && CopySid(SECURITY_MAX_SID_SIZE, user, sid);
}

bool StarterIsThisAccount()
{
    BYTE starter[SECURITY_MAX_SID_SIZE];
    BYTE own[SECURITY_MAX_SID_SIZE];
    HANDLE token = nullptr;
    bool same = false;
    if (gStarter.token != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        same = ReadTokenUser(gStarter.token, starter) && ReadTokenUser(token, own) && EqualSid(starter, own);
        CloseHandle(token);
    }
    return same;
}

bool StarterGranted(HANDLE object, DWORD needed)
{
    if (gStarter.token == nullptr)
        return false;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                       DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION;
    DWORD size = 0;
    gSys.GetKernelObjectSecurity(object, parts, nullptr, 0, &size);
    if (size == 0)
        return false;
    PSECURITY_DESCRIPTOR security = (PSECURITY_DESCRIPTOR)MemAlloc(size);
    BOOL granted = FALSE;
    if (gSys.GetKernelObjectSecurity(object, parts, security, size, &size)) {
        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        // A set of a few privileges, of which the check writes those it used.
        DWORD privileges[16];
        DWORD privilegesSize = sizeof(privileges);
        DWORD access = 0;
        if (!gSys.AccessCheck(security, gStarter.token, needed, &mapping, (PPRIVILEGE_SET)privileges,
                              &privilegesSize, &access, &granted))
            granted = FALSE;
    }
    MemFree(security);
    return granted != FALSE;
}

bool AgreedToUseOwnRights(RightsQuestion question, int textId, const wchar_t* what)
{
    Answer* answer = &gStarter.answers[question];
    if (*answer == AnswerNotAsked && !gQuiet) {
        int chosen = ShowTextAbout(textId, what, MB_ICONWARNING | MB_OKCANCEL | MB_DEFBUTTON2);
        *answer = chosen == IDOK ? AnswerAgreed : AnswerRefused;
    }
    return *answer == AnswerAgreed;
}

bool AlreadyAgreed(RightsQuestion question)
{
    return gStarter.answers[question] == AnswerAgreed;
}

bool MayUseSource(HANDLE object, DWORD needed)
{
    if (!gStarter.checked || AlreadyAgreed(QuestionSource))
        return true;
    bool theirs = LiesOnAnotherMachine(object) ? StarterIsThisAccount() : StarterGranted(object, needed);
    if (theirs)
        return true;
    WideString name = {nullptr, 0, 0};
    OpenedObjectName(object, &name);
    bool agreed = AgreedToUseOwnRights(QuestionSource, UiCopySourceNotTheUsers, TextOf(&name));
    MemFree(name.data);
    return agreed;
}
