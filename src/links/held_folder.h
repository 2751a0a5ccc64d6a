// The elevated copy's hold on the destination. While the consent prompt is
// up, and while the copy runs, any unelevated program of the user can
// rename a folder on the destination's path and put a junction to a folder
// only administrators can write in its place: a copy that made its links by
// path would make them there, with an administrator's rights. So the first
// process notes the identity of the deepest folder of the destination that
// exists; the copy opens that folder, makes nothing unless it is the folder
// noted, keeps it open, and makes every folder and link below it relative
// to that handle: each folder on the way is opened by its name in the one
// above, never through a junction or symbolic link. A rename, or a junction
// put anywhere on the path, then changes nothing of what the copy makes.
#pragma once
#include <windows.h>
#include "../base/wide_string.h"

// ERROR_STOPPED_ON_SYMLINK: a junction or symbolic link on the way below
// the held folder, which the copy does not follow.
const DWORD ErrorStoppedOnLink = 681;

// First process, once the destination is final (after the dialog): notes
// the deepest folder of the destination that exists (the first length
// characters of its text; "X:" is the drive's root, noted also when not
// even that can be opened) and its identity, and holds it open for the run:
// while the user answers a box or the consent prompt, nobody can put
// another folder in its place.
void HoldDestinationFolder();

// First process: appends " /~i=<length>" for that folder (noted first if it
// was not yet), with ",<identity>" (48 hexadecimal digits) where the file
// system gives one.
void AppendHeldFolder(WideString* line);

// Copy: notes the value of /~i, its length already read; identity is the
// text behind the comma, null when there is none. False for a text a first
// process never writes.
bool NoteHeldFolder(int length, const wchar_t* identity);

// Copy: opens the noted folder of the destination and keeps it open. False,
// with the refusal noted for the box, when none was noted, it cannot be
// opened, it is not the folder noted, or it lies on a volume of this
// machine reached through a network share.
bool OpenHeldFolder();

// Copy: whether the account that started the run (its token kept, see
// KeepStarterToken) may itself add files and folders to the held folder,
// by the folder's own security, its integrity label included. False when
// it may not or that cannot be told.
bool StarterMayMakeIn();

// Copy: the held folder's name as the file system gives it, every drive,
// junction and link on the way resolved (its text on the line where the
// system cannot say).
void HeldFolderName(WideString* out);

// The open file or folder's name as the file system gives it: by its drive
// letter, else its volume's GUID, else its device; the long-path prefix
// only where a name on the way needs it. False, with out empty, where the
// system cannot say.
bool OpenedObjectName(HANDLE object, WideString* out);

// The open object lies on a share of another machine (not one of this
// machine's own volumes reached through the network).
bool LiesOnAnotherMachine(HANDLE object);

// True while the copy holds its folder: links and folders are then made
// through it.
bool FolderIsHeld();

// Closes the held folder and forgets what was noted (in either process).
void ReleaseHeldFolder();

// Opens the folder that is to hold the last name of path (a full path
// without the long-path prefix, starting with the destination's text),
// from the held folder down; with makeMissing, missing folders on the way
// are made. *name is the last name, within path. INVALID_HANDLE_VALUE with
// the last-error code set on failure: ERROR_PATH_NOT_FOUND for a missing
// folder, ERROR_ALREADY_EXISTS for a file in the way, ErrorStoppedOnLink for
// a junction or symbolic link on the way (a folder a cloud filter keeps in
// place is passed through).
// Close the folder with CloseWayFolder.
HANDLE OpenWayFolder(const wchar_t* path, bool makeMissing, const wchar_t** name);
void CloseWayFolder(HANDLE folder);

// Opens or creates name in folder, never following a reparse point (the
// link itself is opened). disposition and options as NtCreateFile takes
// them; isFolder: a folder, else a file. INVALID_HANDLE_VALUE with the
// last-error code set on failure.
// *existed, where given: it was there already, not made.
HANDLE OpenEntryIn(HANDLE folder, const wchar_t* name, ULONG disposition, bool isFolder, ACCESS_MASK access,
                   bool* existed = nullptr);

// Copy: a folder it has just made below the held one, in which it makes
// entries later without checking it again.
void NoteMadeFolder(HANDLE folder);

// Dispositions and the access of a new link object.
const ULONG EntryOpen = 1;
const ULONG EntryCreate = 2;
const ULONG EntryOpenIf = 3;
const ACCESS_MASK NewLinkAccess = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Makes name in folder a hard link to the file at longTarget (long form).
// False with the last-error code set.
bool HardLinkIn(HANDLE folder, const wchar_t* name, const wchar_t* longTarget);

// Removes the entry open as entry (opened with DELETE access).
void DeleteOpenedEntry(HANDLE entry);

// The attributes of the open entry; INVALID_FILE_ATTRIBUTES when they
// cannot be read.
DWORD OpenedAttributes(HANDLE entry);

// Sets the attributes of the open entry, its times untouched.
bool SetOpenedAttributes(HANDLE entry, DWORD attributes);
