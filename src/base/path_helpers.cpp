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

enum PathType { PathRelative, PathDrive, PathNetwork };

int ToFullPath(wchar_t* out, const wchar_t* path)
{
    PathType type = PathRelative;
    if (path[0] == L'\\' && path[1] == L'\\')
        type = PathNetwork;
    else if (path[0] != 0 && path[1] == L':')
        type = PathDrive;

    if (type == PathRelative) {
        TextCount n = TextLength(path);
        if (n >= (TextCount)PathBufferChars) {
            out[0] = 0;
            return 0;
        }
        CopyChars(out, path, n + 1);
    } else if (ToLongPath(out, path) == 0) {
        return 0;
    }

    wchar_t resolved[PathBufferChars];
    DWORD n = GetFullPathNameW(out, PathBufferChars, resolved, nullptr);
    // A result that does not fit returns the size it needs, not a path.
    if (n == 0 || n >= (DWORD)PathBufferChars)
        return 0;

    const wchar_t* from = resolved;
    wchar_t* to = out;
    if (type == PathDrive && n >= 4) {
        from += 4;
    } else if (type == PathNetwork && n >= 8) {
        from += 8;
        to[0] = L'\\';
        to[1] = L'\\';
        to += 2;
    }
    TextCount rest = TextLength(from);
    CopyChars(to, from, rest + 1);
    return (int)(to - out + rest);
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
    if (i >= 2 && text[i - 2] == L'\\' && text[i - 1] == L'*')
        return true;
    return false;
}
