// What every fuzz target shares: taking the fuzzer's bytes apart into texts
// and numbers, checking a property, and steering the stand-in platform.
#pragma once
#include <windows.h>
#include <stddef.h>

// Ends the run as a finding when a property does not hold. The coverage
// build (FUZZ_MEASURE_ONLY) only reports it and goes on, so that one known
// fault in a corpus does not end the measurement of the rest.
#define FUZZ_CHECK(condition, what) \
    ((condition) ? (void)0 : FuzzFail(__FILE__, __LINE__, what))
void FuzzFail(const char* file, int line, const char* what);
extern const bool kFuzzMeasureOnly;

// The fuzzer's bytes, consumed front to back.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

FuzzInput MakeInput(const uint8_t* data, size_t size);
uint8_t TakeByte(FuzzInput* in);
uint32_t TakeU32(FuzzInput* in);
// The next text: little-endian UTF-16 characters up to a U+0000 or the end,
// at most maxChars of them, into a fresh buffer of exactly length + 1
// characters (so that a read or write past it is seen). Free with FreeText.
wchar_t* TakeText(FuzzInput* in, size_t maxChars);
// Every remaining byte pair as characters, U+0000 included; *length gets
// their count. The buffer holds length + 1 characters, the last one 0.
wchar_t* TakeRest(FuzzInput* in, size_t* length);
void FreeText(wchar_t* text);

size_t WideLength(const wchar_t* text);
bool WideEqual(const wchar_t* a, const wchar_t* b);
bool WideEqualN(const wchar_t* a, const wchar_t* b, size_t n);
// A copy of n characters (terminated) in a buffer of exactly n + 1.
wchar_t* WideCopy(const wchar_t* text, size_t n);

// A path is full when it starts with a drive letter, colon and backslash,
// or with \\server\share\ (not a device: \\.\ or \\?\), and has no "." or
// ".." component.
bool IsFullPath(const wchar_t* path);

// Windows' own rules for a name it is given without the long-path prefix,
// as its documentation states them, written apart from the product's check:
// true when Windows keeps the n characters as they are.
bool WindowsNameRulesKeep(const wchar_t* name, size_t n);
// Only the rules a folder of the destination or base folder is held to:
// no trailing dot or space, no colon, no device name.
bool WindowsFolderRulesKeep(const wchar_t* name, size_t n);
// Where the components of a full path start: behind "X:\" or behind
// "\\server\share\".
size_t FullPathRootLength(const wchar_t* path);

// The stand-in platform.
// The folder that relative paths resolve against.
extern const wchar_t kFuzzCurrentFolder[];
// In-memory files: one named file with the given bytes (replaces any other).
void FuzzSetFile(const wchar_t* path, const uint8_t* bytes, size_t size);
void FuzzClearFiles();
// In-memory initialisation files: the value of a key of section [Quorvane]
// in the named file (which then exists); null clears the key.
void FuzzSetProfileValue(const wchar_t* file, const wchar_t* key, const wchar_t* value);
void FuzzClearProfile();
// The screen's vertical resolution; the fonts created and the last one's
// description.
extern int gFuzzScreenDpi;
extern LOGFONTW gFuzzLastFont;
extern int gFuzzFontsCreated;
extern LCID gFuzzLocale;
// The arguments the next formatter calls are given, one letter each ('d' an
// int, 's' a UTF-16 text); the formatter aborts when a directive reads one
// that was not passed or reads it as another type, or uses a flag whose
// output is not bounded alike on every platform. Null: a format of the
// program's own, trusted.
extern const char* gFuzzFormatArguments;
// Set by every formatter call: the length its output would have had
// without the 1024-character limit, and whether the limit cut it.
extern size_t gFuzzFormatFullLength;
extern bool gFuzzFormatCut;

// Scratch buffers of one batch, each of exactly its documented size.
struct BatchBuffers;
void AllocateBatchBuffers(BatchBuffers* b);
void FreeBatchBuffers(BatchBuffers* b);

// Puts every process-wide variable of the run back to its start value,
// releasing what the previous input allocated, so inputs do not meet.
void ResetRunState();

// Prints a labelled text (non-ASCII as \uXXXX) to the error stream when the
// environment has FUZZ_SHOW set: the context of a finding, for its replay.
void FuzzShow(const char* label, const wchar_t* text);
