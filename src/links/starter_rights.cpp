#include "starter_rights.h"
#include "held_folder.h"
#include "../base/file_redirection.h"
#include "../base/system_calls.h"
#include "../base/wide_string.h"
#include "../config/ui_strings.h"
#include "../run/copy_drives.h"
#include "../run/run_state.h"

enum Answer { AnswerNotAsked, AnswerAgreed, AnswerRefused };

struct Starter {
    bool checked;
    HANDLE token;
    bool thisAccount;          // the starter runs as this process's account
    Answer answers[QuestionCount];
};

static Starter gStarter;
static bool StarterRunsAsThisAccount();

void KeepStarterToken(HANDLE token)
{
    ForgetStarter();
    gStarter.checked = true;
    gStarter.token = token;
    gStarter.thisAccount = StarterRunsAsThisAccount();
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

static bool StarterRunsAsThisAccount()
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

// SCOPE_SECURITY_INFORMATION (Windows 8 and later) and the type of the ACE
// that names a central access policy.
const SECURITY_INFORMATION ScopeInformation = 0x00000040;
const BYTE ScopedPolicyAceType = 0x13;

// The object's security as asked for parts: null, with the last-error code
// set, when it cannot be read.
static PSECURITY_DESCRIPTOR ReadSecurity(HANDLE object, SECURITY_INFORMATION parts)
{
    DWORD size = 0;
    gSys.GetKernelObjectSecurity(object, parts, nullptr, 0, &size);
    // Measured again where it grew between the two calls.
    for (int tries = 0; size != 0 && tries < 4; ++tries) {
        PSECURITY_DESCRIPTOR security = (PSECURITY_DESCRIPTOR)MemAlloc(size);
        if (gSys.GetKernelObjectSecurity(object, parts, security, size, &size))
            return security;
        DWORD error = GetLastError();
        MemFree(security);
        SetLastError(error);
        if (error != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    return nullptr;
}

// A central access policy applies to the object: the file system enforces
// it beyond the ACEs the access check reads.
static bool HasScopedPolicy(PSECURITY_DESCRIPTOR security)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorSacl(security, &present, &list, &defaulted) || !present || list == nullptr)
        return false;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(list, i, &ace) && ((ACE_HEADER*)ace)->AceType == ScopedPolicyAceType)
            return true;
    }
    return false;
}

bool StarterMayUse(HANDLE object, DWORD needed, bool onAnotherMachine)
{
    return onAnotherMachine ? gStarter.thisAccount : StarterGranted(object, needed);
}

bool StarterGranted(HANDLE object, DWORD needed)
{
    if (gStarter.token == nullptr)
        return false;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                       DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION;
    // Systems before Windows 8 have no central access policies, and refuse
    // to be asked for them.
    PSECURITY_DESCRIPTOR security = ReadSecurity(object, parts | ScopeInformation);
    if (security == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        security = ReadSecurity(object, parts);
    if (security == nullptr)
        return false;
    BOOL granted = FALSE;
    if (!HasScopedPolicy(security)) {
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
        // A box may load DLLs, which the 32-bit copy finds only with the
        // file-system redirection on.
        bool redirectionWasOff = FileRedirectionOn();
        int chosen = ShowTextAbout(textId, what, MB_ICONWARNING | MB_OKCANCEL | MB_DEFBUTTON2);
        if (redirectionWasOff)
            FileRedirectionOff();
        *answer = chosen == IDOK ? AnswerAgreed : AnswerRefused;
    }
    return *answer == AnswerAgreed;
}

bool AgreedToUseOwnRightsOn(RightsQuestion question, int textId, HANDLE object)
{
    if (AlreadyAgreed(question))
        return true;
    WideString name = {nullptr, 0, 0};
    OpenedObjectName(object, &name);
    bool agreed = AgreedToUseOwnRights(question, textId, TextOf(&name));
    MemFree(name.data);
    return agreed;
}

bool AlreadyAgreed(RightsQuestion question)
{
    return gStarter.answers[question] == AnswerAgreed;
}

void ForgetRefusals()
{
    for (int i = 0; i < QuestionCount; ++i)
        if (gStarter.answers[i] == AnswerRefused)
            gStarter.answers[i] = AnswerNotAsked;
}

bool StarterMayUseSource(HANDLE object, DWORD needed)
{
    if (!gStarter.checked || AlreadyAgreed(QuestionSource))
        return true;
    return StarterMayUse(object, needed, LiesOnAnotherMachine(object));
}
