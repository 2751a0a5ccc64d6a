// Growable, always terminated UTF-16 string on the private heap, and the
// private heap itself: the program's only allocator.
#pragma once
#include <windows.h>

typedef unsigned long long TextCount;

// Count meaning "the source up to its terminator".
const TextCount WholeText = ~0ull;

struct WideString {
    wchar_t* data;      // null while the string never had a buffer
    TextCount length;   // characters before the terminator
    TextCount capacity; // characters the buffer holds, terminator included

    static WideString* Assign(WideString* s, const wchar_t* source, TextCount count);
    static WideString* Append(WideString* s, const wchar_t* source, TextCount count);
    static WideString* Erase(WideString* s, TextCount position, TextCount count);
    static void Reserve(WideString* s, TextCount n);
    static void Resize(WideString* s, TextCount n);
};

// The text of a string, "" when it never had a buffer.
const wchar_t* TextOf(const WideString* s);

extern HANDLE gHeap;

// Exit code of a run that the private heap could not serve.
const UINT ExitCodeOutOfMemory = 8;

void EnsureHeap();
void* MemAlloc(unsigned long long bytes);
// A block, or null when the heap cannot give one (the caller refuses what
// needed it, where a refusal is an answer).
void* MemTryAlloc(unsigned long long bytes);
void MemFree(void* block);

// Length of a terminated UTF-16 text.
TextCount TextLength(const wchar_t* text);
// True when the two terminated texts are the same, character for character.
bool SameText(const wchar_t* a, const wchar_t* b);
// True when the terminated text begins with prefix, character for character.
bool TextStartsWith(const wchar_t* text, const wchar_t* prefix);
// Copies count characters; the ranges must not overlap.
void CopyChars(wchar_t* to, const wchar_t* from, TextCount count);

// Writes count bytes as 2 * count lowercase hexadecimal digits, without a
// terminator.
void WriteHexBytes(const BYTE* bytes, int count, wchar_t* hex);
// Reads 2 * count lowercase hexadecimal digits, exactly as WriteHexBytes
// writes them, into bytes; false at any other character.
bool ReadHexBytes(const wchar_t* hex, BYTE* bytes, int count);
