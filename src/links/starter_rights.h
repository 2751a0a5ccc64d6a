// What the account that started the run may do itself. The elevated copy's
// administrator rights are for the symbolic links it was asked to make.
// While the consent prompt is up, and while the copy runs, any program of
// the user can put a junction where a folder of the run was, leading to a
// folder only administrators may write or read; a copy that went on by
// path would then make links there, list that folder or link its files
// with rights the user does not have. So the copy checks each folder it
// makes something in, and each source it reads or links, against the
// security of the object it has open and the token of the account that
// started it, and where that account could not have done the same it asks
// the user first, naming the object as the file system names it.
#pragma once
#include <windows.h>

// Copy: the identification token of the starter (null when it cannot be
// had: every check then fails) is kept for the checks of the run; from now
// on they are made.
void KeepStarterToken(HANDLE token);

// Whether the copy's checks are made (only in a copy, once its starter was
// looked for).
bool StarterChecked();

// Closes the token; the checks are no longer made, the answers forgotten.
void ForgetStarter();


// Whether the starter's token is granted every right of needed on the open
// object by the object's own security, its integrity label included. The
// handle needs READ_CONTROL. False when it is not, or that cannot be told
// (a central access policy applies to the object).
bool StarterGranted(HANDLE object, DWORD needed);

// Whether the starter could itself have needed on the open object. On
// another machine's share its server decides by accounts and groups no
// token of this machine holds, and gives the copy its own account's
// rights there: the starter's only when that is the copy's account.
// Elsewhere as StarterGranted.
bool StarterMayUse(HANDLE object, DWORD needed, bool onAnotherMachine);

// The questions the copy asks once per run: the first answer stands for
// the rest of it.
enum RightsQuestion { QuestionFolder, QuestionSource, QuestionCount };

// The user's answer to question (its text textId, followed by what) of
// whether the copy may use its own rights where the starter's would not
// do: asked only the first time, remembered after. False in a quiet run,
// where nobody can be asked.
bool AgreedToUseOwnRights(RightsQuestion question, int textId, const wchar_t* what);

// As AgreedToUseOwnRights, the question followed by the name of the open
// object as the file system gives it.
bool AgreedToUseOwnRightsOn(RightsQuestion question, int textId, HANDLE object);

// The user agreed to question already.
bool AlreadyAgreed(RightsQuestion question);

// The user asked to retry what a refusal failed: the questions refused are
// asked again.
void ForgetRefusals();

// Copy: whether the starter could itself read or link the open source
// object (opened with READ_CONTROL) as needed (StarterMayUse), or the user
// agreed already to the copy's rights for sources. True outside a copy,
// or when its checks are not made.
bool StarterMayUseSource(HANDLE object, DWORD needed);
