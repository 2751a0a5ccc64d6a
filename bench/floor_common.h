// Shared bits of the two floor programs: the least a program must do to
// make the same links, without a C runtime and calling only kernel32, so
// that its time and its memory are the platform's own cost and nothing more.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

// The compiler may turn plain loops into calls of these two (they are built
// with -fno-tree-loop-distribute-patterns, so these loops stay loops).
extern "C" void* memset(void* to, int value, size_t n)
{
    unsigned char* p = (unsigned char*)to;
    while (n-- > 0)
        *p++ = (unsigned char)value;
    return to;
}

extern "C" void* memcpy(void* to, const void* from, size_t n)
{
    unsigned char* p = (unsigned char*)to;
    const unsigned char* q = (const unsigned char*)from;
    while (n-- > 0)
        *p++ = *q++;
    return to;
}

// Path buffers hold 32768 characters: the longest path Windows knows.
const int PathRoom = 32768;

// Copies the next command-line token (quotes removed) into out and returns
// the position after it; out is empty at the end of the line.
static const wchar_t* NextToken(const wchar_t* p, wchar_t* out)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool quoted = false;
    int n = 0;
    while (*p != 0 && (quoted || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'"')
            quoted = !quoted;
        else if (n < PathRoom - 1)
            out[n++] = *p;
        ++p;
    }
    out[n] = 0;
    return p;
}

static int Length(const wchar_t* s)
{
    int n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// The floors load the same system DLLs as the program: run.sh reads the
// program's import table and defines SAME_IMPORT_<DLL> for each one. Under
// Wine, loading user32, gdi32 or comctl32 costs several MiB and some
// milliseconds at every process start; with the same imports that cost is
// in both figures, and the comparison is about the work. One function of
// each DLL is referenced so that the linker keeps the import.
__attribute__((used)) static const void* const gSameImports[] = {
    (const void*)&ExitProcess,
#ifdef SAME_IMPORT_USER32
    (const void*)&GetDC,
#endif
#ifdef SAME_IMPORT_GDI32
    (const void*)&GetStockObject,
#endif
#ifdef SAME_IMPORT_COMCTL32
    (const void*)&InitCommonControlsEx,
#endif
#ifdef SAME_IMPORT_SHELL32
    (const void*)&ShellExecuteExW,
#endif
#ifdef SAME_IMPORT_SHLWAPI
    (const void*)&PathIsNetworkPathW,
#endif
#ifdef SAME_IMPORT_ADVAPI32
    (const void*)&OpenProcessToken,
#endif
};
