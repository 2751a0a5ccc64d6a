#include "wide_string.h"

HANDLE gHeap;

void EnsureHeap()
{
    if (gHeap == nullptr)
        gHeap = HeapCreate(0, 0, 0);
}

void* MemTryAlloc(unsigned long long bytes)
{
    EnsureHeap();
    if (gHeap == nullptr || bytes > (unsigned long long)(SIZE_T)-1)
        return nullptr;
    return HeapAlloc(gHeap, 0, (SIZE_T)bytes);
}

// A block the heap refuses ends the run at once: nothing is ever written
// through a missing block.
void* MemAlloc(unsigned long long bytes)
{
    void* block = MemTryAlloc(bytes);
    if (block == nullptr)
        ExitProcess(ExitCodeOutOfMemory);
    return block;
}

void MemFree(void* block)
{
    EnsureHeap();
    if (block != nullptr)
        HeapFree(gHeap, 0, block);
}

TextCount TextLength(const wchar_t* text)
{
    TextCount n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool SameText(const wchar_t* a, const wchar_t* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}

bool TextStartsWith(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

void CopyChars(wchar_t* to, const wchar_t* from, TextCount count)
{
    for (TextCount i = 0; i < count; ++i)
        to[i] = from[i];
}

const wchar_t* TextOf(const WideString* s)
{
    return s->data != nullptr ? s->data : L"";
}

// Bytes for n characters; a count whose byte size overflows asks for the
// largest size, which the heap refuses.
static unsigned long long CharBytes(TextCount n)
{
    if (n > ~0ull / 2)
        return ~0ull;
    return n * 2;
}

// Replaces the buffer by one of n + 1 characters when it is too small; the
// old content is not carried over.
static void GrowWithoutCopy(WideString* s, TextCount n)
{
    if (n + 1 > s->capacity || n + 1 == 0) {
        MemFree(s->data);
        s->data = nullptr;
        s->capacity = n + 1;
        s->data = (wchar_t*)MemAlloc(n + 1 == 0 ? ~0ull : CharBytes(n + 1));
    }
}

void WideString::Reserve(WideString* s, TextCount n)
{
    GrowWithoutCopy(s, n);
    s->data[s->length < s->capacity ? s->length : 0] = 0;
}

void WideString::Resize(WideString* s, TextCount n)
{
    GrowWithoutCopy(s, n);
    s->length = n;
    s->data[n] = 0;
}

static bool LiesInside(const WideString* s, const wchar_t* p)
{
    return s->data != nullptr && p >= s->data && p < s->data + s->length;
}

WideString* WideString::Erase(WideString* s, TextCount position, TextCount count)
{
    if (s->data == nullptr)
        return s;
    if (count < s->length - position) {
        TextCount tail = s->length - position - count;
        for (TextCount i = 0; i < tail; ++i)
            s->data[position + i] = s->data[position + count + i];
        s->length -= count;
    } else {
        s->length = position;
    }
    s->data[s->length] = 0;
    return s;
}

WideString* WideString::Assign(WideString* s, const wchar_t* source, TextCount count)
{
    if (count == WholeText)
        count = TextLength(source);
    if (LiesInside(s, source)) {
        TextCount k = (TextCount)(source - s->data);
        if (k == 0) {
            s->length = count;
            s->data[count] = 0;
        } else {
            Erase(s, k + count, WholeText);
            Erase(s, 0, k);
        }
        return s;
    }
    Reserve(s, count);
    CopyChars(s->data, source, count);
    s->length = count;
    s->data[count] = 0;
    return s;
}

WideString* WideString::Append(WideString* s, const wchar_t* source, TextCount count)
{
    if (count == WholeText)
        count = TextLength(source);
    TextCount m = s->length + count;
    if (LiesInside(s, source) || m + 1 > s->capacity) {
        WideString temp = {nullptr, 0, 0};
        Reserve(&temp, m);
        if (s->length != 0)
            Assign(&temp, s->data, s->length);
        else
            Resize(&temp, 0);
        CopyChars(temp.data + temp.length, source, count);
        temp.length = m;
        temp.data[m] = 0;
        WideString old = *s;
        *s = temp;
        MemFree(old.data);
        return s;
    }
    CopyChars(s->data + s->length, source, count);
    s->length = m;
    s->data[m] = 0;
    return s;
}

static const wchar_t kHexDigits[] = L"0123456789abcdef";

void WriteHexBytes(const BYTE* bytes, int count, wchar_t* hex)
{
    for (int i = 0; i < count; ++i) {
        hex[2 * i] = kHexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
}

bool ReadHexBytes(const wchar_t* hex, BYTE* bytes, int count)
{
    for (int i = 0; i < count * 2; ++i) {
        int digit = -1;
        for (int d = 0; d < 16; ++d)
            if (hex[i] == kHexDigits[d])
                digit = d;
        if (digit < 0)
            return false;
        if (i % 2 == 0)
            bytes[i / 2] = (BYTE)(digit << 4);
        else
            bytes[i / 2] |= (BYTE)digit;
    }
    return true;
}
