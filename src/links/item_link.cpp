#include "item_link.h"
#include <shlwapi.h>
#include "error_prompt.h"
#include "reparse_writer.h"
#include "../base/wide_string.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../config/settings.h"
#include "../run/run_state.h"
#include "../run/copy_drives.h"

const int KindUnchosen = -1;
const DWORD ErrorFileSystemLimitation = 665;
const DWORD CopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// What a pass leaves for the caller: another pass, the prompt, or the
// result of a duplicated folder.
enum PassResult { PassRepeat, PassReport, PassDuplicated };

// The failed call's code; 31 when the system gives none.
static DWORD FailureCode()
{
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

// The link path of the item the batch handed over: a duplicated folder
// never descends into it.
static const wchar_t* gItemLinkPath;
WideString gMadeAboveDestination;

struct ItemPaths {
    const wchar_t* link;    // plain forms, as the caller passed them
    const wchar_t* target;
    wchar_t* longLink;      // long forms
    wchar_t* longTarget;
};

static ItemOutcome LinkItem(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath, int levels,
                            bool pathsFit);

// Appends name behind the folder text of length folderLength in buffer
// (PathBufferChars); false, with as much as fits written, when the whole
// path would not fit.
static bool AppendEntryName(wchar_t* buffer, TextCount folderLength, const wchar_t* name)
{
    TextCount n = TextLength(name);
    bool fits = folderLength + n < (TextCount)PathBufferChars;
    if (!fits)
        n = PathBufferChars - 1 - folderLength;
    CopyChars(buffer + folderLength, name, n);
    buffer[folderLength + n] = 0;
    return fits;
}

// Writes path and a backslash into buffer (PathBufferChars); returns the
// length, or 0 when it does not fit.
static TextCount FolderWithBackslash(wchar_t* buffer, const wchar_t* path)
{
    TextCount n = TextLength(path);
    if (n + 2 > (TextCount)PathBufferChars)
        return 0;
    CopyChars(buffer, path, n);
    buffer[n] = L'\\';
    buffer[n + 1] = 0;
    return n + 1;
}

static bool IsDotEntry(const WIN32_FIND_DATAW* entry)
{
    const wchar_t* n = entry->cFileName;
    return (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && n[0] == L'.' &&
           (n[1] == 0 || (n[1] == L'.' && n[2] == 0));
}

// The same path, letters compared as the file system does, without case.
static bool SamePathText(const wchar_t* a, const wchar_t* b, TextCount n)
{
    for (TextCount i = 0; i < n; ++i)
        if (a[i] != b[i] && CharUpperW((LPWSTR)(ULONG_PTR)a[i]) != CharUpperW((LPWSTR)(ULONG_PTR)b[i]))
            return false;
    return true;
}

static bool IsSamePath(const wchar_t* a, const wchar_t* b)
{
    TextCount n = TextLength(a);
    return n == TextLength(b) && SamePathText(a, b, n);
}

// Creates the link's missing parent folders from the outermost in; each
// attempt overwrites lastError, so the innermost one decides.
static void CreateParentFolders(JobState* job, const ItemPaths* paths)
{
    wchar_t* longLink = paths->longLink;
    // The first eight characters ("\\?\" and the drive, or the UNC
    // prefix) are never cut.
    TextCount n = TextLength(longLink);
    TextCount prefixLength = n - TextLength(paths->link);
    const wchar_t* destination = TextOf(&gDestination);
    for (TextCount i = 8; i < n; ++i) {
        if (longLink[i] != L'\\')
            continue;
        longLink[i] = 0;
        bool made = gSys.CreateDirectoryW(longLink, nullptr) != FALSE;
        job->lastError = made ? 0 : FailureCode();
        longLink[i] = L'\\';
        // A folder made on the way to the destination may lie in a tree
        // that is being duplicated: it is remembered so as not to be
        // duplicated into itself.
        TextCount plainLength = i - prefixLength;
        if (made && gMadeAboveDestination.length == 0 && plainLength <= gDestination.length &&
            (destination[plainLength] == 0 || destination[plainLength] == L'\\') &&
            SamePathText(paths->link, destination, plainLength))
            WideString::Assign(&gMadeAboveDestination, paths->link, plainLength);
    }
}

// After error 3: another pass once the parent folders are there.
static PassResult RepeatAfterParentFolders(JobState* job, const ItemPaths* paths)
{
    CreateParentFolders(job, paths);
    return job->lastError == 0 ? PassRepeat : PassReport;
}

// A folder entry the run itself made or links into: the item's link folder,
// the destination folder, or a folder made on the way to it. Duplicating it
// would nest the tree in itself up to the path limit where a search returns
// what is made while it runs.
static bool IsRunsOwnFolder(const wchar_t* path)
{
    return IsSamePath(path, gItemLinkPath) || IsSamePath(path, TextOf(&gDestination)) ||
           (gMadeAboveDestination.length != 0 && IsSamePath(path, TextOf(&gMadeAboveDestination)));
}

// The real folder at the link path; a real folder that is already there is
// used as it is. Anything else in the way (a file, or a junction or
// symbolic link, through which the entries would land wherever it points)
// is a failure like any other. False, with lastError set, when the folder
// cannot be made.
static bool MakeLinkFolder(JobState* job, const wchar_t* longLink)
{
    if (gSys.CreateDirectoryW(longLink, nullptr))
        return true;
    DWORD error = FailureCode();
    if (error == ERROR_ALREADY_EXISTS) {
        DWORD there = GetFileAttributesW(longLink);
        if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (there & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return true;
    }
    job->lastError = error;
    return false;
}

// Makes a real folder at the link path and links the target folder's
// entries one by one into *outcome. An entry whose path would not fit its
// buffer is reported as a path error and never linked. False when the link
// folder could not be made: that failure is the caller's to report.
static bool DuplicateFolder(JobState* job, const ItemPaths* paths, int levels, ItemOutcome* outcome)
{
    wchar_t* linkFolder = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* targetFolder = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    WIN32_FIND_DATAW* entry = (WIN32_FIND_DATAW*)MemAlloc(sizeof(WIN32_FIND_DATAW));
    bool folderMade = true;
    *outcome = OutcomeDone;

    // The long target form is below the formatter's limit, so its search
    // pattern always fits.
    TextCount patternLength = FolderWithBackslash(targetFolder, paths->longTarget);
    AppendEntryName(targetFolder, patternLength, L"*");
    HANDLE search = FindFirstFileW(targetFolder, entry);
    TextCount linkLength = FolderWithBackslash(linkFolder, paths->link);
    TextCount targetLength = FolderWithBackslash(targetFolder, paths->target);
    if (search == INVALID_HANDLE_VALUE || linkLength == 0 || targetLength == 0) {
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        *outcome = OutcomeSkip;
    } else if (!MakeLinkFolder(job, paths->longLink)) {
        FindClose(search);
        folderMade = false;
    } else {
        // The folder counts as one handled link, as its failure would: the
        // resume count then means the same in a process that makes it and
        // in one that could not.
        ++job->handledCount;
        do {
            if (IsDotEntry(entry))
                continue;
            bool fits = AppendEntryName(linkFolder, linkLength, entry->cFileName);
            fits = AppendEntryName(targetFolder, targetLength, entry->cFileName) && fits;
            if ((entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsRunsOwnFolder(targetFolder))
                continue;
            // An entry Windows would name otherwise (a device, a trailing
            // dot or space) is passed over: no link, no folder of that name.
            if (!WindowsKeepsName(entry->cFileName, TextLength(entry->cFileName))) {
                gRunStatus = ExitPassedOver;
                continue;
            }
            *outcome = LinkItem(job, linkFolder, targetFolder, levels - 1, fits);
            if (*outcome == OutcomeAbort || *outcome == OutcomeRetry)
                break;
        } while (FindNextFileW(search, entry));
        FindClose(search);
    }

    MemFree(entry);
    MemFree(targetFolder);
    MemFree(linkFolder);
    return folderMade;
}

// After a junction or symbolic link was written: the target's read-only,
// hidden and system bits on request.
static void CopyLinkAttributes(const wchar_t* longLink, DWORD targetAttributes)
{
    if (!gCopyAttributesToLinks)
        return;
    DWORD own = gSys.GetFileAttributesW(longLink);
    if (own == INVALID_FILE_ATTRIBUTES || ((own ^ targetAttributes) & CopiedAttributes) == 0)
        return;
    gSys.SetFileAttributesW(longLink, (own & ~CopiedAttributes) | (targetAttributes & CopiedAttributes));
}

static void WriteLink(JobState* job, const wchar_t* longLink, const wchar_t* substitute, const wchar_t* print,
                      DWORD flags, DWORD targetAttributes)
{
    if (!WriteReparseLink(longLink, substitute, print, flags)) {
        job->lastError = FailureCode();
        return;
    }
    job->lastError = 0;
    CopyLinkAttributes(longLink, targetAttributes);
}

// The relative path from the link's folder to the target. The shell call
// works on MAX_PATH copies of its inputs, so a longer path gets no
// relative form rather than one computed from a cut path.
static void WriteRelativeLink(JobState* job, const ItemPaths* paths, DWORD flags, DWORD targetAttributes)
{
    wchar_t* relative = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    relative[0] = 0;
    if (TextLength(paths->link) >= MAX_PATH || TextLength(paths->target) >= MAX_PATH ||
        !PathRelativePathToW(relative, paths->link, 0, paths->target, 0))
        job->lastError = ERROR_BAD_PATHNAME;
    else
        WriteLink(job, paths->longLink, relative, relative, flags, targetAttributes);
    MemFree(relative);
}

// Step 8: the link the kind and the target call for.
static void MakeLink(JobState* job, const ItemPaths* paths, int kind, DWORD targetAttributes, bool network)
{
    bool folder = (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD folderFlag = folder ? LinkFlagFolder : 0;
    switch (kind) {
    case KindNative:
    case KindSymlinkIfNecessary:
        if (!folder) {
            job->lastError = gSys.CreateHardLinkW(paths->longLink, paths->longTarget, nullptr) ? 0 : FailureCode();
        } else {
            DWORD flags = kind == KindSymlinkIfNecessary && network ? LinkFlagSymlink | LinkFlagFolder : LinkFlagJunction;
            WriteLink(job, paths->longLink, paths->longTarget, paths->target, flags, targetAttributes);
        }
        break;
    case KindSymlink:
        WriteLink(job, paths->longLink, paths->longTarget, paths->target, LinkFlagSymlink | folderFlag,
                  targetAttributes);
        break;
    default:
        WriteRelativeLink(job, paths, LinkFlagSymlink | LinkFlagRelative | folderFlag, targetAttributes);
        break;
    }
}

// Asked once per drive letter and run: the answer takes a query of the
// drive that costs more than the link that follows it.
BYTE gDriveIsNetwork[26];

static bool IsNetworkPath(const wchar_t* path)
{
    wchar_t letter = (wchar_t)(path[0] | 0x20);
    if (path[1] != L':' || letter < L'a' || letter > L'z')
        return IsOnNetwork(path);
    BYTE* known = &gDriveIsNetwork[letter - L'a'];
    if (*known == 0)
        *known = IsOnNetwork(path) ? 2 : 1;
    return *known == 2;
}

static PassResult RunPass(JobState* job, const ItemPaths* paths, int* kind, int levels, ItemOutcome* duplicated)
{
    DWORD attributes = GetFileAttributesW(paths->longTarget);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        job->lastError = FailureCode();
        return PassReport;
    }
    bool network = IsNetworkPath(paths->target);
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (*kind == KindUnchosen)
        *kind = folder ? gFolderKind : gFileKind;

    if (folder && levels != 0 && (gFollowLinkDirs || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)) {
        if (DuplicateFolder(job, paths, levels, duplicated))
            return PassDuplicated;
        if (job->lastError == ERROR_PATH_NOT_FOUND)
            return RepeatAfterParentFolders(job, paths);
        return PassReport;
    }
    if (*kind == KindNative && network) {
        job->lastError = ErrorFileSystemLimitation;
        return PassReport;
    }

    bool symlinkKind = *kind == KindSymlink || *kind == KindRelativeSymlink || *kind == KindRelativeSymlinkIfPossible;
    if ((*kind == KindNative || *kind == KindSymlinkIfNecessary) && paths->target[1] != L':')
        job->lastError = ERROR_BAD_PATHNAME;
    else if (symlinkKind && !gSymlinksAvailable)
        job->lastError = ERROR_PRIVILEGE_NOT_HELD;
    else
        MakeLink(job, paths, *kind, attributes, network);

    switch (job->lastError) {
    case ERROR_PATH_NOT_FOUND:
        return RepeatAfterParentFolders(job, paths);
    case ERROR_ACCESS_DENIED:
        if (gCanElevate)
            return PassReport;
        // fall through
    case ERROR_BAD_PATHNAME:
    case ERROR_NOT_SAME_DEVICE:
        if (*kind == KindSymlinkIfNecessary || *kind == KindRelativeSymlinkIfPossible) {
            *kind = KindSymlink;
            return PassRepeat;
        }
        return PassReport;
    default:
        return PassReport;
    }
}

// pathsFit false: the caller could not hold the whole paths; every pass
// reports a path error and the disk is never touched.
static ItemOutcome LinkItem(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath, int levels,
                            bool pathsFit)
{
    ItemPaths paths = {linkPath, targetPath, nullptr, nullptr};
    paths.longLink = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    paths.longTarget = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    // A long form beyond the formatter's limit comes back empty: such a
    // path is never linked in a cut form.
    bool usable = pathsFit;
    usable = ToLongPath(paths.longLink, linkPath) != 0 && usable;
    usable = ToLongPath(paths.longTarget, targetPath) != 0 && usable;

    int kind = KindUnchosen;
    ItemOutcome outcome;
    for (;;) {
        PassResult result = PassReport;
        if (!usable)
            job->lastError = ERROR_FILENAME_EXCED_RANGE;
        else
            result = RunPass(job, &paths, &kind, levels, &outcome);
        if (result == PassDuplicated)
            break;
        if (result == PassRepeat)
            continue;
        outcome = PromptLinkError(job, linkPath, targetPath);
        if (outcome != OutcomeRetry) {
            ++job->handledCount;
            break;
        }
        if (gCanElevate)
            break;
    }

    MemFree(paths.longTarget);
    MemFree(paths.longLink);
    return outcome;
}

ItemOutcome CreateLinkForItem(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath, int levels)
{
    gItemLinkPath = linkPath;
    return LinkItem(job, linkPath, targetPath, levels, true);
}
