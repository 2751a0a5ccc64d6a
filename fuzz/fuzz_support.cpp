#include "fuzz_support.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef FUZZ_MEASURE_ONLY
const bool kFuzzMeasureOnly = true;
#else
const bool kFuzzMeasureOnly = false;
#endif

void FuzzFail(const char* file, int line, const char* what)
{
    fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    if (!kFuzzMeasureOnly)
        abort();
}

FuzzInput MakeInput(const uint8_t* data, size_t size)
{
    FuzzInput in = {data, size, 0};
    return in;
}

uint8_t TakeByte(FuzzInput* in)
{
    return in->position < in->size ? in->data[in->position++] : 0;
}

uint32_t TakeU32(FuzzInput* in)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t)TakeByte(in) << (8 * i);
    return v;
}

wchar_t* TakeText(FuzzInput* in, size_t maxChars)
{
    size_t start = in->position;
    size_t n = 0;
    size_t p = start;
    while (n < maxChars && p + 1 < in->size) {
        wchar_t c = (wchar_t)(in->data[p] | (in->data[p + 1] << 8));
        p += 2;
        if (c == 0)
            break;
        ++n;
    }
    in->position = p;
    wchar_t* text = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    for (size_t i = 0; i < n; ++i)
        text[i] = (wchar_t)(in->data[start + 2 * i] | (in->data[start + 2 * i + 1] << 8));
    text[n] = 0;
    return text;
}

wchar_t* TakeRest(FuzzInput* in, size_t* length)
{
    size_t n = (in->size - in->position) / 2;
    wchar_t* text = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    for (size_t i = 0; i < n; ++i)
        text[i] = (wchar_t)(in->data[in->position + 2 * i] | (in->data[in->position + 2 * i + 1] << 8));
    text[n] = 0;
    in->position = in->size;
    *length = n;
    return text;
}

void FreeText(wchar_t* text) { free(text); }

size_t WideLength(const wchar_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool WideEqualN(const wchar_t* a, const wchar_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool WideEqual(const wchar_t* a, const wchar_t* b)
{
    size_t n = WideLength(a);
    return n == WideLength(b) && WideEqualN(a, b, n);
}

wchar_t* WideCopy(const wchar_t* text, size_t n)
{
    wchar_t* copy = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    memcpy(copy, text, n * sizeof(wchar_t));
    copy[n] = 0;
    return copy;
}

static bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The device Windows reads in a name: the text before the first dot, with
// the spaces before that dot dropped, compared without regard to case.
static bool NamesDevice(const wchar_t* name, size_t n)
{
    size_t end = 0;
    while (end < n && name[end] != L'.')
        ++end;
    while (end > 0 && name[end - 1] == L' ')
        --end;
    wchar_t stem[8];
    if (end == 0 || end > 7)
        return false;
    for (size_t i = 0; i < end; ++i)
        stem[i] = name[i] >= L'a' && name[i] <= L'z' ? (wchar_t)(name[i] - L'a' + L'A') : name[i];
    stem[end] = 0;
    const wchar_t* devices[64];
    size_t count = 0;
    static const wchar_t* const fixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : fixed)
        devices[count++] = device;
    static wchar_t ports[2][13][5];
    const wchar_t digits[] = {L'0', L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8', L'9', 0x00B9, 0x00B2, 0x00B3};
    for (int p = 0; p < 2; ++p)
        for (int d = 0; d < 13; ++d) {
            wchar_t* port = ports[p][d];
            const wchar_t* base = p == 0 ? L"COM" : L"LPT";
            port[0] = base[0], port[1] = base[1], port[2] = base[2], port[3] = digits[d], port[4] = 0;
            devices[count++] = port;
        }
    for (size_t i = 0; i < count; ++i)
        if (WideEqual(stem, devices[i]))
            return true;
    return false;
}

bool WindowsNameRulesKeep(const wchar_t* name, size_t n)
{
    if (n == 0 || name[n - 1] == L'.' || name[n - 1] == L' ')
        return false;
    const wchar_t reserved[] = L"<>:\"/\\|?*";
    for (size_t i = 0; i < n; ++i) {
        if (name[i] < 0x20)
            return false;
        for (const wchar_t* r = reserved; *r != 0; ++r)
            if (name[i] == *r)
                return false;
    }
    return !NamesDevice(name, n);
}

bool WindowsFolderRulesKeep(const wchar_t* name, size_t n)
{
    if (n == 0 || name[n - 1] == L'.' || name[n - 1] == L' ')
        return false;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == L':')
            return false;
    return !NamesDevice(name, n);
}

size_t FullPathRootLength(const wchar_t* path)
{
    if (path[0] != L'\\')
        return 3;
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
        while (path[i] != 0 && path[i] != L'\\')
            ++i;
        if (path[i] == L'\\')
            ++i;
    }
    return i;
}

bool IsFullPath(const wchar_t* path)
{
    size_t i;
    if (IsLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        i = 3;
    } else if (path[0] == L'\\' && path[1] == L'\\') {
        // \\server\share: two non-empty components; \\.\ and \\?\ name
        // devices, not servers.
        if ((path[2] == L'.' || path[2] == L'?') && (path[3] == L'\\' || path[3] == 0))
            return false;
        i = 2;
        for (int part = 0; part < 2; ++part) {
            size_t begin = i;
            while (path[i] != 0 && path[i] != L'\\')
                ++i;
            if (i == begin)
                return false;
            if (part == 0) {
                if (path[i] != L'\\')
                    return false;
                ++i;
            }
        }
        if (path[i] == L'\\')
            ++i;
    } else {
        return false;
    }
    while (path[i] != 0) {
        size_t begin = i;
        while (path[i] != 0 && path[i] != L'\\')
            ++i;
        size_t n = i - begin;
        if ((n == 1 && path[begin] == L'.') || (n == 2 && path[begin] == L'.' && path[begin + 1] == L'.'))
            return false;
        if (path[i] == L'\\')
            ++i;
    }
    return true;
}

#include "run/run_state.h"
#include "run/copy_drives.h"
#include "config/ui_strings.h"
#include "config/settings.h"
#include "base/system_calls.h"
#include "base/path_helpers.h"
#include "base/rename_mask.h"
#include "run/batch.h"

void AllocateBatchBuffers(BatchBuffers* b)
{
    b->itemPath = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    b->workingCopy = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    b->linkPath = (wchar_t*)malloc(PathBufferChars * sizeof(wchar_t));
    b->newName = (wchar_t*)malloc(LinkNameChars * sizeof(wchar_t));
    // The stand-in file system gives no identity, so the base folder has
    // none: it is matched by its text, as where a file system gives none.
    b->baseIdentity.known = false;
}

void FreeBatchBuffers(BatchBuffers* b)
{
    free(b->itemPath);
    free(b->workingCopy);
    free(b->linkPath);
    free(b->newName);
}

static void Release(WideString* s)
{
    MemFree(s->data);
    s->data = nullptr;
    s->length = 0;
    s->capacity = 0;
}

void ResetRunState()
{
    gInstance = nullptr;
    gPreVista = false;
    gIsElevated = false;
    gCanElevate = false;
    gFollowLinkDirs = false;
    gSymlinksAvailable = false;
    gOwnerWindow = nullptr;
    gQuiet = false;
    gUseBaseFolder = false;
    Release(&gBaseFolder);
    gLevels = 0;
    gFileKind = KindNative;
    gFolderKind = KindNative;
    gElevatedChild = false;
    gStartIndex = 0;
    gDoneCount = 0;
    // The copy's noted drives and folders, and the first process's notes
    // of its relative lines.
    RemoveCopyDrives();
    // List lines live in the list buffer; a single item is gSource's text.
    Release(&gSource);
    Release(&gDestination);
    Release(&gNameMask);
    Release(&gExtMask);
    MemFree(gItems.starts);
    gItems.starts = nullptr;
    gItems.text = nullptr;
    gItems.count = 0;
    gItems.capacity = 0;
    MemFree(gListBuffer.data);
    gListBuffer.data = nullptr;
    gListBuffer.size = 0;
    gListBuffer.capacity = 0;
    gObjectCount = 0;
    gRunStatus = 0;
    for (int i = 0; i <= UiStringCount; ++i)
        Release(&gUiStrings[i]);
    InitSystemCalls();
    FuzzClearFiles();
    FuzzClearProfile();
    gFuzzLocale = 1033;
    gFuzzScreenDpi = 96;
    gFuzzFontsCreated = 0;
    gFontSize = 0;
    gDialogFont = nullptr;
    gConfirmSymlinkElevation = false;
    gCopyAttributesToLinks = false;
    gFollowLinkDirLevels = false;
    gIniPath[0] = 0;
    gLanguageDir[0] = 0;
    gFuzzFormatArguments = nullptr;
}

void FuzzShow(const char* label, const wchar_t* text)
{
    static int show = -1;
    if (show < 0)
        show = getenv("FUZZ_SHOW") != nullptr;
    if (!show)
        return;
    fprintf(stderr, "%s: \"", label);
    for (; text != nullptr && *text != 0; ++text) {
        if (*text >= 0x20 && *text < 0x7F)
            fputc((char)*text, stderr);
        else
            fprintf(stderr, "\\u%04X", (unsigned)*text);
    }
    fprintf(stderr, "\"\n");
}
