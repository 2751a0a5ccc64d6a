// The 30 UI strings: built-in English and Russian texts, language files.
#pragma once
#include <windows.h>
#include "../base/wide_string.h"

enum UiStringId {
    UiYes = 1,
    UiNo = 2,
    UiOk = 3,
    UiCancel = 4,
    UiYesToAll = 5,
    UiNoToAll = 6,
    UiIgnoreAll = 7,
    UiObjectCount = 8,        // "%d": number of objects
    UiLevelsLabel = 9,
    UiLinkError = 10,         // "%s" link path, "%s" target path
    UiNeedsElevation = 11,
    UiNoSymlinkDriver = 12,
    UiKeepPartialPaths = 13,
    UiFileKindLabel = 14,
    UiHardlinks = 15,
    UiSymlinksIfNecessary = 16,
    UiSymlinksOnly = 17,
    UiJunctions = 18,
    UiRelativeSymlinks = 19,
    UiFolderKindLabel = 20,
    UiPartialPathsDisabled = 21,
    UiRelativeSymlinksIfPossible = 22,
    // Boxes of the elevated copy when it ends before making anything; the
    // letter, list file or folder follows the text.
    UiCopyDriveRefused = 23,
    UiCopyListRefused = 24,
    UiCopyFolderRefused = 25,
    UiCopyDestinationRefused = 26,
    // Boxes of the first process when it cannot start the elevated copy; the
    // system's text of the failure follows the second.
    UiRelaunchNotFormed = 27,
    UiRelaunchNotStarted = 28,
    // The copy's question before it makes links in a folder the account
    // that started the run cannot write; the folder follows the text.
    UiCopyFolderNotTheUsers = 29,
    // Its question before it reads or links a source that account could
    // not; the file or folder follows the text.
    UiCopySourceNotTheUsers = 30,
};

const int UiStringCount = 30;

// Indexed by UiStringId; entry 0 is never used.
extern WideString gUiStrings[UiStringCount + 1];

// Fills all UiStringCount texts: the built-in column of the user's locale, replaced by
// the non-empty values of the language file named languageName (may be "").
void LoadUiStrings(const wchar_t* languageName);

// The text of id; "" for ids outside 1..UiStringCount and before LoadUiStrings.
const wchar_t* GetUiString(int id);

// Most characters that text 8, or either half of text 10 without its path,
// may write: far below the formatter's limit of FormatLimitChars, so that
// no formatting ever reaches it.
const TextCount FormatTextOutputLimit = 512;

// Whether text can stand as UI string id given the arguments its users
// pass: text 8 is formatted with one integer, text 10 in two halves (split
// right behind its first "%s", see LinkErrorSplit) with one path each. Such
// a text may hold "%%" and at most one matching directive per formatting,
// written "%[-][0][width][.precision]type" (no "#" flag, no '*', no size
// prefix, no other type), and writes at most FormatTextOutputLimit
// characters besides the path. Every other id is never used as a format and
// always fits.
bool UiTextFitsArguments(int id, const wchar_t* text);

// Where text 10 (length characters) is split: right behind its first "%s",
// or at its end.
TextCount LinkErrorSplit(const wchar_t* text, TextCount length);

// Most characters that one half of a fitting text 10 writes besides its path.
TextCount LinkErrorHalfOutputChars(const wchar_t* half, TextCount length);
