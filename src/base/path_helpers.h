// Command tokens, decimal numbers, long-path prefixes, full paths and the
// relative-path placeholder of a destination pattern.
#pragma once
#include <windows.h>
#include "wide_string.h"

// Characters of a path buffer, terminator included.
const int PathBufferChars = 1028;
// Characters the platform formatter produces at most, terminator included.
const int FormatLimitChars = 1024;

// Returns the next token of the text under *cursor, rewritten in place
// (quotes dropped) and terminated; moves *cursor past the spaces after it.
wchar_t* NextCommandToken(wchar_t** cursor);
// True when text holds a double quote: inside a quoted token it would end
// the quotes early, and the rest would be read as tokens of their own.
bool HasDoubleQuote(const wchar_t* text);

// Optional '-', then decimal digits; wraps modulo 2^32; 0 without digits.
int ParseDecimal(const wchar_t* text);

// Writes "\\?\" + path, or "\\?\UNC\" + path without its two leading
// backslashes, into out (PathBufferChars). Returns the characters written;
// a result that would exceed the formatter's limit is not written (out
// becomes empty) and 0 is returned.
int ToLongPath(wchar_t* out, const wchar_t* path);

// The length of a full form's root: "X:" or "\\server\share".
TextCount PathRootLength(const wchar_t* full);

// A path separator as Windows reads one: "\\" or "/".
bool IsSeparator(wchar_t c);

// Brings a path from outside into the one full form that everything after
// the door reads: written into out (PathBufferChars), it starts with the
// drive root ("X:\") or "\\server\share", holds backslashes only, no empty,
// "." or ".." component (a ".." at the root stays there) and no trailing
// backslash except on a drive root. A relative path is resolved against the
// current folders. Returns its length, or 0 (out empty) when the text has
// no full path or its prefixed form would not fit the formatter's limit.
int ToFullPath(wchar_t* out, const wchar_t* path);

// True when Windows keeps the name of n characters as it is, given without
// the long-path prefix: not empty, no character below U+0020 and none of
// < > : " / \ | ? *, no trailing dot or space, and no device name (CON,
// PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and COM/LPT with a superscript 1 to
// 3, CONIN$, CONOUT$, in any case, before a dot or trailing spaces).
bool WindowsKeepsName(const wchar_t* name, TextCount n);

// The full form of a path whose folders the run may make, as Windows itself
// reads a path given without the long-path prefix: as ToFullPath, and every
// component below the drive or share loses its trailing dots and spaces.
// lastIsName keeps the last component as written (a name or mask, checked
// where it is used). 0 (out empty) also when a component is left empty,
// names a device or holds a character no name may hold (a colon, one below
// U+0020, < > " | ? *); the last folder may be exactly "*", the mark of
// where partial paths go.
int ToMadeFolderForm(wchar_t* out, const wchar_t* path, bool lastIsName);

// The full form of a base folder: the items' own form (as ToFullPath; its
// names keep their trailing dots and spaces, as the items' do), and a text
// that ends with a separator keeps one backslash there, which makes the
// base folder match at a folder boundary only. 0 (out empty) when a
// component names a device or holds a character no name may hold.
int ToBaseFolderForm(wchar_t* out, const wchar_t* path);

// A destination typed whole, as in the dialog: it is split at its last
// separator before anything is resolved, the folder before it brought into
// the made-folder form (the current folder, or a drive's, when there is no
// separator), and the last component kept as typed behind a backslash, so
// that a text ending in a separator still ends in one. 0 (out empty) when
// the folder has no such form or the result would not fit.
int ToTypedDestinationForm(wchar_t* out, const wchar_t* text);

// True when the first n characters of text end with the folder level "\*"
// that marks where partial paths go.
bool EndsWithPlaceholderLevel(const wchar_t* text, TextCount n);

// True when the last component starts with '*' or the folder just above it
// is exactly "*".
bool HasRelativePlaceholder(const wchar_t* text);
