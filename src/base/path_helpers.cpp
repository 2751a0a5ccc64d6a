#include "path_helpers.h"
#include "wide_string.h"

wchar_t* NextCommandToken(wchar_t** cursor)
{
    wchar_t* p = *cursor;
    wchar_t* start = p;
    wchar_t* write = p;
    bool quoted = false;
    while (*p != 0) {
        wchar_t c = *p;
        if (c == L'"') {
            quoted = !quoted;
        } else if (c == L' ' && !quoted) {
            break;
        } else {
            *write++ = c;
        }
        ++p;
    }
    while (*p == L' ')
        ++p;
    *write = 0;
    *cursor = p;
    return start;
}

bool HasDoubleQuote(const wchar_t* text)
{
    for (; *text != 0; ++text)
        if (*text == L'"')
            return true;
    return false;
}

int ParseDecimal(const wchar_t* text)
{
    bool negative = false;
    if (*text == L'-') {
        negative = true;
        ++text;
    }
    unsigned int value = 0;
    while (*text >= L'0' && *text <= L'9') {
        value = value * 10u + (unsigned int)(*text - L'0');
        ++text;
    }
    if (negative)
        value = 0u - value;
    return (int)value;
}

int ToLongPath(wchar_t* out, const wchar_t* path)
{
    const wchar_t* prefix = L"\\\\?\\";
    if (path[0] == L'\\' && path[1] == L'\\') {
        prefix = L"\\\\?\\UNC\\";
        path += 2;
    }
    TextCount prefixLength = TextLength(prefix);
    TextCount pathLength = TextLength(path);
    if (prefixLength + pathLength >= (TextCount)FormatLimitChars) {
        out[0] = 0;
        return 0;
    }
    CopyChars(out, prefix, prefixLength);
    CopyChars(out + prefixLength, path, pathLength);
    out[prefixLength + pathLength] = 0;
    return (int)(prefixLength + pathLength);
}

TextCount PathRootLength(const wchar_t* full)
{
    if (full[0] != L'\\')
        return 2;
    TextCount i = 2;
    for (int part = 0; part < 2; ++part) {
        if (part == 1)
            ++i;
        while (full[i] != 0 && full[i] != L'\\')
            ++i;
    }
    return i;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Only the letters A to Z name a drive; the platforms differ on what they
// make of another character before a colon.
static bool IsDriveLetter(wchar_t c)
{
    c |= 0x20;
    return c >= L'a' && c <= L'z';
}

static bool StartsWithDriveRoot(const wchar_t* path)
{
    return IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

static TextCount ComponentLength(const wchar_t* p)
{
    TextCount n = 0;
    while (p[n] != 0 && !IsSeparator(p[n]))
        ++n;
    return n;
}

// The characters a full form may have: its "\\?\" or "\\?\UNC" form must
// stay within the formatter's limit.
static TextCount FullFormLimit(bool network)
{
    return (TextCount)FormatLimitChars - 1 - (network ? 6 : 4);
}

static bool IsDotComponent(const wchar_t* p, TextCount n)
{
    return (n == 1 && p[0] == L'.') || (n == 2 && p[0] == L'.' && p[1] == L'.');
}

// Writes the full form of a rooted path ("X:\..." or "\\server\share...")
// into out: backslashes only, no empty, "." or ".." components (".." at the
// root stays at the root), no trailing backslash except on a drive root.
// Done here rather than by the platform: Windows leaves "." and ".." in a
// prefixed path as they are, Wine resolves them, the platform's own
// resolution drops trailing dots and spaces, and a ".." above the root must
// never leave the drive or share. Returns the length, or 0 for any other
// text or a result too long for a prefixed path.
static int NormalizeRootedPath(wchar_t* out, const wchar_t* path)
{
    TextCount used = 0;
    const wchar_t* p = path;
    bool network = IsSeparator(path[0]) && IsSeparator(path[1]);
    if (network) {
        out[used++] = L'\\';
        out[used++] = L'\\';
        p += 2;
        // Server and share are both real names; "\\?\" and "\\.\" name
        // no server.
        for (int part = 0; part < 2; ++part) {
            TextCount n = ComponentLength(p);
            if (n == 0 || IsDotComponent(p, n) || (part == 0 && n == 1 && p[0] == L'?'))
                return 0;
            if (n >= (TextCount)PathBufferChars || used + 1 + n >= (TextCount)PathBufferChars)
                return 0;
            if (part == 1)
                out[used++] = L'\\';
            CopyChars(out + used, p, n);
            used += n;
            p += n;
            if (part == 0 && !IsSeparator(*p++))
                return 0;
        }
    } else if (StartsWithDriveRoot(path)) {
        out[used++] = path[0];
        out[used++] = L':';
        p += 3;
    } else {
        return 0;
    }
    const TextCount rootLength = used;
    const TextCount limit = FullFormLimit(network);

    for (;;) {
        while (IsSeparator(*p))
            ++p;
        if (*p == 0)
            break;
        TextCount n = ComponentLength(p);
        if (n == 2 && p[0] == L'.' && p[1] == L'.') {
            while (used > rootLength && out[used - 1] != L'\\')
                --used;
            if (used > rootLength)
                --used;
        } else if (n != 1 || p[0] != L'.') {
            if (n >= (TextCount)PathBufferChars || used + 1 + n >= (TextCount)PathBufferChars)
                return 0;
            out[used++] = L'\\';
            CopyChars(out + used, p, n);
            used += n;
        }
        p += n;
    }
    // A drive root keeps its backslash: "X:" alone is the drive's current
    // folder, another folder.
    if (used == rootLength && !network)
        out[used++] = L'\\';
    if (used > limit)
        return 0;
    out[used] = 0;
    return (int)used;
}

// A path that is not rooted: the platform knows the current folders, so it
// resolves only the anchor (the current folder, the current drive's root,
// or a drive's current folder); the rest is joined behind it as written and
// brought into the form like any rooted path.
static int ResolveRelativePath(wchar_t* out, const wchar_t* path)
{
    const wchar_t* anchor = L".";
    const wchar_t* rest = path;
    wchar_t drive[3] = {0, 0, 0};
    if (IsSeparator(path[0])) {
        anchor = L"\\";
        rest = path + 1;
    } else if (path[0] != 0 && path[1] == L':') {
        drive[0] = path[0];
        drive[1] = L':';
        anchor = drive;
        rest = path + 2;
    }
    wchar_t joined[PathBufferChars];
    DWORD got = GetFullPathNameW(anchor, PathBufferChars, joined, nullptr);
    // A result that does not fit returns the size it needs, not a path.
    if (got == 0 || got >= (DWORD)PathBufferChars)
        return 0;
    TextCount restLength = TextLength(rest);
    if ((TextCount)got + 1 + restLength >= (TextCount)PathBufferChars)
        return 0;
    joined[got] = L'\\';
    CopyChars(joined + got + 1, rest, restLength + 1);
    return NormalizeRootedPath(out, joined);
}

int ToFullPath(wchar_t* out, const wchar_t* path)
{
    bool rooted = (IsSeparator(path[0]) && IsSeparator(path[1])) || StartsWithDriveRoot(path);
    int n = 0;
    if (path[0] == 0 || (path[1] == L':' && !IsDriveLetter(path[0]))) {
        // No full path: n stays 0.
    } else if (rooted) {
        n = NormalizeRootedPath(out, path);
    } else {
        n = ResolveRelativePath(out, path);
    }
    if (n == 0)
        out[0] = 0;
    return n;
}

static wchar_t UpperAscii(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? (wchar_t)(c - 0x20) : c;
}

static bool SameUpper(const wchar_t* name, const char* upper, TextCount n)
{
    for (TextCount i = 0; i < n; ++i)
        if (upper[i] == 0 || UpperAscii(name[i]) != (wchar_t)upper[i])
            return false;
    return upper[n] == 0;
}

// Windows reads a device in a name up to its first dot, spaces before that
// dot included, whatever follows: "nul.tar.gz" and "Con ." are devices.
// COM0 and LPT0 are reserved like the numbered ports. Windows 11 makes a
// file again of a device name with an extension ("nul.txt"); older systems
// do not, so such names are still passed over.
static bool IsDeviceName(const wchar_t* name, TextCount n)
{
    TextCount end = 0;
    while (end < n && name[end] != L'.')
        ++end;
    while (end > 0 && name[end - 1] == L' ')
        --end;
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (SameUpper(name, device, end))
            return true;
    if (end != 4 || !(SameUpper(name, "COM", 3) || SameUpper(name, "LPT", 3)))
        return false;
    wchar_t digit = name[3];
    return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// True when no character of the n is one no name may hold: below U+0020,
// or one of < > : " / \ | ? *.
static bool HoldsOnlyNameCharacters(const wchar_t* name, TextCount n)
{
    for (TextCount i = 0; i < n; ++i) {
        wchar_t c = name[i];
        if (c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'\\' ||
            c == L'|' || c == L'?' || c == L'*')
            return false;
    }
    return true;
}

bool WindowsKeepsName(const wchar_t* name, TextCount n)
{
    if (n == 0 || name[n - 1] == L'.' || name[n - 1] == L' ')
        return false;
    return HoldsOnlyNameCharacters(name, n) && !IsDeviceName(name, n);
}

// Where the components of a full form start: behind "X:\" or behind
// "\\server\share"; the drive and the share are not the run's to name.
static TextCount FirstComponent(const wchar_t* full)
{
    TextCount read = 3;
    if (full[0] == L'\\') {
        read = 2;
        for (int part = 0; part < 2; ++part) {
            while (full[read] != 0 && full[read] != L'\\')
                ++read;
            if (part == 0)
                ++read;
        }
    }
    return read;
}

// True when the component ending at rest is the last folder: the last
// component, or with lastIsName the one before it.
static bool IsLastFolder(const wchar_t* rest, bool lastIsName)
{
    if (*rest == 0)
        return true;
    if (!lastIsName)
        return false;
    ++rest;
    while (*rest != 0 && *rest != L'\\')
        ++rest;
    return *rest == 0;
}

int ToMadeFolderForm(wchar_t* out, const wchar_t* path, bool lastIsName)
{
    if (ToFullPath(out, path) == 0)
        return 0;
    TextCount read = FirstComponent(out);
    TextCount write = read;
    while (out[read] != 0) {
        if (out[read] == L'\\')
            ++read;
        TextCount start = read;
        while (out[read] != 0 && out[read] != L'\\')
            ++read;
        TextCount n = read - start;
        if (!lastIsName || out[read] != 0) {
            while (n > 0 && (out[start + n - 1] == L'.' || out[start + n - 1] == L' '))
                --n;
            // The folder "*" just above the name marks where partial paths
            // go; any other folder holds only what a name may hold.
            bool placeholder = n == 1 && out[start] == L'*' && IsLastFolder(out + read, lastIsName);
            if (n == 0 || (!placeholder && !HoldsOnlyNameCharacters(out + start, n)) ||
                IsDeviceName(out + start, n)) {
                out[0] = 0;
                return 0;
            }
        }
        if (out[write - 1] != L'\\')
            out[write++] = L'\\';
        for (TextCount i = 0; i < n; ++i)
            out[write++] = out[start + i];
    }
    out[write] = 0;
    return (int)write;
}

int ToTypedDestinationForm(wchar_t* out, const wchar_t* text)
{
    TextCount n = TextLength(text);
    TextCount nameStart = n;
    while (nameStart > 0 && !IsSeparator(text[nameStart - 1]))
        --nameStart;
    if (nameStart == 0 && IsDriveLetter(text[0]) && text[1] == L':')
        nameStart = 2;
    out[0] = 0;
    if (n >= (TextCount)PathBufferChars)
        return 0;
    wchar_t* folder = (wchar_t*)MemAlloc(PathBufferChars * sizeof(wchar_t));
    CopyChars(folder, nameStart != 0 ? text : L".", nameStart != 0 ? nameStart : 1);
    folder[nameStart != 0 ? nameStart : 1] = 0;
    TextCount used = (TextCount)ToMadeFolderForm(out, folder, false);
    MemFree(folder);
    if (used == 0)
        return 0;
    if (out[used - 1] != L'\\')
        out[used++] = L'\\';
    TextCount nameLength = n - nameStart;
    if (used + nameLength > FullFormLimit(out[0] == L'\\')) {
        out[0] = 0;
        return 0;
    }
    CopyChars(out + used, text + nameStart, nameLength);
    used += nameLength;
    out[used] = 0;
    return (int)used;
}

int ToBaseFolderForm(wchar_t* out, const wchar_t* path)
{
    // The items keep their names, trailing dots and spaces included, and the
    // base folder is compared with them: it takes their form. A folder that
    // no item can lie in (one with a character no name holds, a stream, a
    // device) is a mistake to report, not a prefix that matches nothing.
    int n = ToFullPath(out, path);
    for (TextCount read = n != 0 ? FirstComponent(out) : 0; n != 0 && out[read] != 0;) {
        if (out[read] == L'\\')
            ++read;
        TextCount start = read;
        while (out[read] != 0 && out[read] != L'\\')
            ++read;
        if (!HoldsOnlyNameCharacters(out + start, read - start) || IsDeviceName(out + start, read - start)) {
            out[0] = 0;
            n = 0;
        }
    }
    TextCount length = TextLength(path);
    if (n == 0 || length == 0 || !IsSeparator(path[length - 1]) || out[n - 1] == L'\\')
        return n;
    if (n + 1 >= FormatLimitChars - 6)
        return 0;
    out[n++] = L'\\';
    out[n] = 0;
    return n;
}

bool EndsWithPlaceholderLevel(const wchar_t* text, TextCount n)
{
    return n >= 2 && text[n - 2] == L'\\' && text[n - 1] == L'*';
}

bool HasRelativePlaceholder(const wchar_t* text)
{
    TextCount n = TextLength(text);
    TextCount i = 0;
    for (TextCount k = n; k >= 1; --k) {
        if (text[k] == L'\\') {
            i = k;
            break;
        }
    }
    if (text[i] == L'\\' && text[i + 1] == L'*')
        return true;
    if (EndsWithPlaceholderLevel(text, i))
        return true;
    return false;
}
