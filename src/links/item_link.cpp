#include "item_link.h"
#include <shlwapi.h>
#include "error_prompt.h"
#include "reparse_writer.h"
#include "held_folder.h"
#include "starter_rights.h"
#include "../base/file_redirection.h"
#include "../base/path_compare.h"
#include "../base/wide_string.h"
#include "../base/path_helpers.h"
#include "../base/system_calls.h"
#include "../config/settings.h"
#include "../config/ui_strings.h"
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

// Writes path and a backslash into buffer (PathBufferChars), one only for a
// path that ends in one (a drive's root: behind the long-path prefix two
// would name no folder); returns the length, or 0 when it does not fit.
static TextCount FolderWithBackslash(wchar_t* buffer, const wchar_t* path)
{
    TextCount n = TextLength(path);
    if (n > 0 && path[n - 1] == L'\\')
        --n;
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

// Creates the link's missing parent folders from the outermost in; each
// attempt overwrites lastError, so the innermost one decides. The elevated
// copy makes them below the folder it holds, each by its name in the one
// above.
static void CreateParentFolders(JobState* job, const ItemPaths* paths)
{
    if (FolderIsHeld()) {
        const wchar_t* name = nullptr;
        FileRedirectionOff();
        HANDLE folder = OpenWayFolder(paths->link, true, &name);
        job->lastError = folder == INVALID_HANDLE_VALUE ? FailureCode() : 0;
        CloseWayFolder(folder);
        FileRedirectionOn();
        return;
    }
    wchar_t* longLink = paths->longLink;
    // The first eight characters ("\\?\" and the drive, or the UNC
    // prefix) are never cut.
    TextCount n = TextLength(longLink);
    for (TextCount i = 8; i < n; ++i) {
        if (longLink[i] != L'\\')
            continue;
        longLink[i] = 0;
        FileRedirectionOff();
        bool made = gSys.CreateDirectoryW(longLink, nullptr) != FALSE;
        job->lastError = made ? 0 : FailureCode();
        FileRedirectionOn();
        longLink[i] = L'\\';
    }
}

// After error 3: another pass once the parent folders are there.
static PassResult RepeatAfterParentFolders(JobState* job, const ItemPaths* paths)
{
    CreateParentFolders(job, paths);
    return job->lastError == 0 ? PassRepeat : PassReport;
}

// The run's own folders for the item being linked: its link folder, the
// destination folder, and the folders above the destination that hold
// nothing but the way down to it. A duplicated tree never descends into
// one of them, by whatever name its search lists it (another case, an 8.3
// name, another drive letter, a linked folder on the way): everything the
// run makes lies in the destination, and a search that lists what is made
// while it runs would nest the tree in itself up to the path limit.
//
// The folders above the destination are decided from what is on the disk,
// not from what this process remembers making: the elevated copy that
// resumes after a Retry must pass over the folders the first process made
// on the way, and it cannot know which those were. A folder that holds
// only the way to the destination would be duplicated as a chain of empty
// folders ending in the destination, which is passed over anyway; a folder
// with anything else in it is the user's and is duplicated. One process and
// the copy decide alike, as both see the same disk.
struct OwnFolder {
    TextCount length;          // of its path: the link path, or a prefix of the destination
    KnownIdentity identity;
};

struct OwnFolders {
    bool read;
    OwnFolder link;
    OwnFolder* way;            // [0] the destination, then each folder above it on the way
    int wayCount;
};

static OwnFolders gOwnFolders;

// True when the folder holds exactly one entry besides "." and "..": the
// next folder on the way, which is known to be there.
static bool HoldsOneEntry(const wchar_t* folder, TextCount length, wchar_t* plain, wchar_t* longForm)
{
    CopyChars(plain, folder, length);
    CopyChars(plain + length, L"\\*", 3);
    if (ToLongPath(longForm, plain) == 0)
        return false;
    WIN32_FIND_DATAW* entry = (WIN32_FIND_DATAW*)MemAlloc(sizeof(WIN32_FIND_DATAW));
    FileRedirectionOff();
    HANDLE search = FindFirstFileW(longForm, entry);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!IsDotEntry(entry))
                ++entries;
        } while (entries < 2 && FindNextFileW(search, entry));
        FindClose(search);
    }
    FileRedirectionOn();
    MemFree(entry);
    return entries == 1;
}

// Reads the item's own folders once its link folder is there (so is the
// destination then): a call per folder, never per entry.
static void ReadOwnFolders(const wchar_t* linkPath)
{
    wchar_t* plain = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* longForm = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    gOwnFolders.read = true;
    gOwnFolders.link.length = TextLength(linkPath);
    ReadFolderIdentity(linkPath, gOwnFolders.link.length, plain, longForm, &gOwnFolders.link.identity);

    const wchar_t* destination = TextOf(&gDestination);
    TextCount length = gDestination.length;
    int folders = 1;
    for (TextCount i = 0; i < length; ++i)
        folders += destination[i] == L'\\';
    gOwnFolders.way = (OwnFolder*)MemAlloc((unsigned long long)folders * sizeof(OwnFolder));
    TextCount root = PathRootLength(destination);
    while (gOwnFolders.wayCount < folders) {
        OwnFolder* own = &gOwnFolders.way[gOwnFolders.wayCount++];
        own->length = length;
        ReadFolderIdentity(destination, length, plain, longForm, &own->identity);
        TextCount above = length;
        while (above > 0 && destination[above - 1] != L'\\')
            --above;
        if (above <= root + 1 || !HoldsOneEntry(destination, above - 1, plain, longForm))
            break;
        length = above - 1;
    }
    MemFree(longForm);
    MemFree(plain);
}

static void ForgetOwnFolders()
{
    MemFree(gOwnFolders.way);
    gOwnFolders.way = nullptr;
    gOwnFolders.wayCount = 0;
    gOwnFolders.read = false;
}

// A folder entry, by its path and long form (null when it has none), that
// is one of the run's own.
static bool IsRunsOwnFolder(const wchar_t* path, const wchar_t* longForm)
{
    KnownIdentity identity = {false, {0, 0, 0}};
    if (longForm != nullptr) {
        FileRedirectionOff();
        ReadKnownIdentity(longForm, &identity);
        FileRedirectionOn();
    }
    TextCount length = TextLength(path);
    if (SameFolder(path, length, &identity, gItemLinkPath, gOwnFolders.link.length, &gOwnFolders.link.identity))
        return true;
    for (int i = 0; i < gOwnFolders.wayCount; ++i) {
        const OwnFolder* own = &gOwnFolders.way[i];
        if (SameFolder(path, length, &identity, TextOf(&gDestination), own->length, &own->identity))
            return true;
    }
    return false;
}

// The elevated copy's link folder, by its name in the folder on the way:
// 0, or the code of the failure.
static DWORD MakeHeldLinkFolder(const wchar_t* link)
{
    const wchar_t* name = nullptr;
    HANDLE folder = OpenWayFolder(link, false, &name);
    if (folder == INVALID_HANDLE_VALUE)
        return FailureCode();
    bool existed = false;
    HANDLE made = OpenEntryIn(folder, name, EntryOpenIf, true, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &existed);
    DWORD error = made == INVALID_HANDLE_VALUE ? FailureCode() : 0;
    CloseWayFolder(folder);
    if (made != INVALID_HANDLE_VALUE && !existed)
        NoteMadeFolder(made);
    if (made != INVALID_HANDLE_VALUE) {
        if ((OpenedAttributes(made) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY)
            error = ERROR_ALREADY_EXISTS;
        CloseHandle(made);
    }
    // A file of that name: in the way, as it is for a folder made by path.
    return error == ERROR_DIRECTORY ? ERROR_ALREADY_EXISTS : error;
}

// The real folder at the link path; a real folder that is already there is
// used as it is. Anything else in the way (a file, or a junction or
// symbolic link, through which the entries would land wherever it points)
// is a failure like any other. False, with lastError set, when the folder
// cannot be made.
static bool MakeLinkFolder(JobState* job, const ItemPaths* paths)
{
    FileRedirectionOff();
    DWORD error = 0;
    bool made = false;
    if (FolderIsHeld()) {
        error = MakeHeldLinkFolder(paths->link);
        made = error == 0;
    } else {
        made = gSys.CreateDirectoryW(paths->longLink, nullptr) != FALSE;
        error = made ? 0 : FailureCode();
        if (error == ERROR_ALREADY_EXISTS) {
            DWORD there = GetFileAttributesW(paths->longLink);
            made = there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                   (there & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        }
    }
    FileRedirectionOn();
    if (!made)
        job->lastError = error;
    return made;
}

// A folder's entries, read from the folder the search has open: the
// elevated copy checks what it opened, and lists exactly that folder,
// whatever its path leads to a moment later.
struct EntrySearch {
    HANDLE folder;
    BYTE* buffer;
    ULONG offset;       // of the next entry in buffer
    ULONG filled;       // bytes the last read wrote into buffer
    bool more;          // buffer holds entries from offset on
    bool first;         // nothing read yet
};

// FILE_DIRECTORY_INFORMATION: the name follows the fixed part.
struct DirectoryInformation {
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER times[4];
    LARGE_INTEGER endOfFile;
    LARGE_INTEGER allocationSize;
    ULONG fileAttributes;
    ULONG fileNameLength;
    WCHAR fileName[1];
};
// Per folder level of a duplicated tree, beside its path buffers.
const ULONG SearchBufferBytes = 4096;

// Reads the next entry into entry (its name and attributes): false at the
// end or on a failure. A name that would not fit the record is none Windows
// gives a file; it is passed over, never cut.
static bool NextEntry(EntrySearch* search, WIN32_FIND_DATAW* entry)
{
    for (;;) {
        if (!search->more) {
            IO_STATUS_BLOCK io;
            FileRedirectionOff();
            NTSTATUS status = NtQueryDirectoryFile(search->folder, nullptr, nullptr, nullptr, &io, search->buffer,
                                                   SearchBufferBytes, FileDirectoryInformation, FALSE, nullptr,
                                                   search->first);
            FileRedirectionOn();
            search->first = false;
            if (status < 0 || io.Information == 0 || io.Information > SearchBufferBytes)
                return false;
            search->offset = 0;
            search->filled = (ULONG)io.Information;
            search->more = true;
        }
        // A record that would reach past what was read (a server's answer
        // is not to be trusted) ends the search.
        const ULONG fixed = FIELD_OFFSET(DirectoryInformation, fileName);
        const DirectoryInformation* found = (const DirectoryInformation*)(search->buffer + search->offset);
        if (search->filled - search->offset < fixed ||
            found->fileNameLength > search->filled - search->offset - fixed)
            return false;
        ULONG next = found->nextEntryOffset;
        if (next == 0 || next > search->filled - search->offset || next % 8 != 0)
            search->more = false;
        else
            search->offset += next;
        TextCount n = found->fileNameLength / sizeof(wchar_t);
        if (n >= MAX_PATH) {
            gRunStatus = ExitPassedOver;
            continue;
        }
        CopyChars(entry->cFileName, found->fileName, n);
        entry->cFileName[n] = 0;
        entry->dwFileAttributes = found->fileAttributes;
        return true;
    }
}

// Opens the folder at longPath for its entries and reads the first: false
// when it cannot be listed. In the elevated copy, only a folder its starter
// could list itself, or, where mayAsk, one the user agrees to.
static bool FirstEntry(EntrySearch* search, const wchar_t* longPath, WIN32_FIND_DATAW* entry, bool mayAsk)
{
    search->buffer = nullptr;
    search->more = false;
    search->first = true;
    // The copy reads the folder's security too, where it may: one that
    // lets it list but not read that is listed only if the user agrees.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE;
    FileRedirectionOff();
    search->folder = gSys.CreateFileW(longPath, access | (StarterChecked() ? READ_CONTROL : 0), share, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (search->folder == INVALID_HANDLE_VALUE && StarterChecked() && GetLastError() == ERROR_ACCESS_DENIED)
        search->folder = gSys.CreateFileW(longPath, access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr);
    FileRedirectionOn();
    if (search->folder == INVALID_HANDLE_VALUE)
        return false;
    search->buffer = (BYTE*)MemAlloc(SearchBufferBytes);
    bool may = StarterMayUseSource(search->folder, FILE_LIST_DIRECTORY) ||
               (mayAsk && AgreedToUseOwnRightsOn(QuestionSource, UiCopySourceNotTheUsers, search->folder));
    return may && NextEntry(search, entry);
}

static void EndSearch(EntrySearch* search)
{
    if (search->folder != INVALID_HANDLE_VALUE)
        CloseHandle(search->folder);
    MemFree(search->buffer);
}

// Makes a real folder at the link path and links the target folder's
// entries one by one into *outcome. An entry whose path would not fit its
// buffer is reported as a path error and never linked. False when the link
// folder could not be made: that failure is the caller's to report.
static bool DuplicateFolder(JobState* job, const ItemPaths* paths, int levels, ItemOutcome* outcome)
{
    wchar_t* linkFolder = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* targetFolder = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    wchar_t* longEntry = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    WIN32_FIND_DATAW* entry = (WIN32_FIND_DATAW*)MemAlloc(sizeof(WIN32_FIND_DATAW));
    bool folderMade = true;
    *outcome = OutcomeDone;

    // Where a previous process got past this folder, it listed it with the
    // starter's rights or passed it over: the copy, resuming, does the
    // same, so that the count of links it handled means the same.
    EntrySearch search;
    bool listed = FirstEntry(&search, paths->longTarget, entry, job->handledCount >= job->doneThreshold);
    TextCount linkLength = FolderWithBackslash(linkFolder, paths->link);
    TextCount targetLength = FolderWithBackslash(targetFolder, paths->target);
    if (!listed || linkLength == 0 || targetLength == 0) {
        *outcome = OutcomeSkip;
    } else if (!MakeLinkFolder(job, paths)) {
        folderMade = false;
    } else {
        // The folder counts as one handled link, as its failure would: the
        // resume count then means the same in a process that makes it and
        // in one that could not.
        ++job->handledCount;
        if (!gOwnFolders.read)
            ReadOwnFolders(paths->link);
        do {
            if (IsDotEntry(entry))
                continue;
            bool fits = AppendEntryName(linkFolder, linkLength, entry->cFileName);
            fits = AppendEntryName(targetFolder, targetLength, entry->cFileName) && fits;
            // A cut path is never opened: it names another folder.
            if ((entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && fits &&
                IsRunsOwnFolder(targetFolder, ToLongPath(longEntry, targetFolder) != 0 ? longEntry : nullptr))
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
        } while (NextEntry(&search, entry));
    }
    EndSearch(&search);

    MemFree(entry);
    MemFree(longEntry);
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
    FileRedirectionOff();
    DWORD own = gSys.GetFileAttributesW(longLink);
    if (own != INVALID_FILE_ATTRIBUTES && ((own ^ targetAttributes) & CopiedAttributes) != 0)
        gSys.SetFileAttributesW(longLink, (own & ~CopiedAttributes) | (targetAttributes & CopiedAttributes));
    FileRedirectionOn();
}

// The same on the link the elevated copy holds open.
static void CopyOpenedLinkAttributes(HANDLE link, DWORD targetAttributes)
{
    if (!gCopyAttributesToLinks)
        return;
    DWORD own = OpenedAttributes(link);
    if (own != INVALID_FILE_ATTRIBUTES && ((own ^ targetAttributes) & CopiedAttributes) != 0)
        SetOpenedAttributes(link, (own & ~CopiedAttributes) | (targetAttributes & CopiedAttributes));
}

// The elevated copy's junction or symbolic link, by its name in the folder
// on the way: 0, or the code of the failure.
static DWORD WriteHeldLink(const ItemPaths* paths, const wchar_t* substitute, const wchar_t* print, DWORD flags,
                           DWORD targetAttributes)
{
    const wchar_t* name = nullptr;
    HANDLE folder = OpenWayFolder(paths->link, false, &name);
    if (folder == INVALID_HANDLE_VALUE)
        return FailureCode();
    HANDLE link = WriteReparseLinkIn(folder, name, substitute, print, flags);
    DWORD error = link == INVALID_HANDLE_VALUE ? FailureCode() : 0;
    CloseWayFolder(folder);
    if (link != INVALID_HANDLE_VALUE) {
        CopyOpenedLinkAttributes(link, targetAttributes);
        CloseHandle(link);
    }
    return error;
}

static void WriteLink(JobState* job, const ItemPaths* paths, const wchar_t* substitute, const wchar_t* print,
                      DWORD flags, DWORD targetAttributes)
{
    FileRedirectionOff();
    if (FolderIsHeld()) {
        job->lastError = WriteHeldLink(paths, substitute, print, flags, targetAttributes);
        FileRedirectionOn();
        return;
    }
    bool written = WriteReparseLink(paths->longLink, substitute, print, flags);
    job->lastError = written ? 0 : FailureCode();
    FileRedirectionOn();
    if (!written)
        return;
    CopyLinkAttributes(paths->longLink, targetAttributes);
}

// The elevated copy's hard link, by its name in the folder on the way: 0,
// or the code of the failure.
static DWORD HardLinkHeld(const ItemPaths* paths)
{
    const wchar_t* name = nullptr;
    HANDLE folder = OpenWayFolder(paths->link, false, &name);
    if (folder == INVALID_HANDLE_VALUE)
        return FailureCode();
    DWORD error = HardLinkIn(folder, name, paths->longTarget) ? 0 : FailureCode();
    CloseWayFolder(folder);
    return error;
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
        WriteLink(job, paths, relative, relative, flags, targetAttributes);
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
            FileRedirectionOff();
            if (FolderIsHeld())
                job->lastError = HardLinkHeld(paths);
            else
                job->lastError = gSys.CreateHardLinkW(paths->longLink, paths->longTarget, nullptr) ? 0 : FailureCode();
            FileRedirectionOn();
        } else {
            DWORD flags = kind == KindSymlinkIfNecessary && network ? LinkFlagSymlink | LinkFlagFolder : LinkFlagJunction;
            WriteLink(job, paths, paths->longTarget, paths->target, flags, targetAttributes);
        }
        break;
    case KindSymlink:
        WriteLink(job, paths, paths->longTarget, paths->target, LinkFlagSymlink | folderFlag, targetAttributes);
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
    FileRedirectionOff();
    DWORD attributes = GetFileAttributesW(paths->longTarget);
    DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? FailureCode() : 0;
    FileRedirectionOn();
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        job->lastError = error;
        return PassReport;
    }
    // The network question may load network providers' DLLs: asked with
    // the redirection on.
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
        // The copy's Retry after a question it declined asks it again.
        ForgetRefusals();
    }

    MemFree(paths.longTarget);
    MemFree(paths.longLink);
    return outcome;
}

ItemOutcome CreateLinkForItem(JobState* job, const wchar_t* linkPath, const wchar_t* targetPath, int levels)
{
    gItemLinkPath = linkPath;
    ItemOutcome outcome = LinkItem(job, linkPath, targetPath, levels, true);
    ForgetOwnFolders();
    return outcome;
}
