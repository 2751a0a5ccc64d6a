#include <gtest/gtest.h>
#include <string>
#include "base/wide_string.h"

namespace {

WideString Empty() { return WideString{nullptr, 0, 0}; }

TEST(WideStringTest, AppendToEmptyGetsExactBuffer)
{
    WideString s = Empty();
    WideString::Append(&s, L"abcd", 3);
    EXPECT_STREQ(s.data, L"abc");
    EXPECT_EQ(s.length, 3u);
    EXPECT_EQ(s.capacity, 4u);
}

TEST(WideStringTest, AssignEmptyTextGetsOneCharacterBuffer)
{
    WideString s = Empty();
    WideString::Assign(&s, L"", WholeText);
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.capacity, 1u);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.data[0], 0);
}

TEST(WideStringTest, ShorterAssignKeepsBuffer)
{
    WideString s = Empty();
    WideString::Assign(&s, L"a longer text", WholeText);
    wchar_t* before = s.data;
    WideString::Assign(&s, L"short", WholeText);
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(s.capacity, 14u);
    EXPECT_STREQ(s.data, L"short");
}

// A text that fills the buffer exactly (length + 1 == capacity) fits: the
// buffer and its content stay.
TEST(WideStringTest, FillingTheCapacityExactlyKeepsTheBuffer)
{
    WideString s = Empty();
    WideString::Assign(&s, L"abcde", WholeText);
    ASSERT_EQ(s.capacity, 6u);
    wchar_t* buffer = s.data;

    WideString::Resize(&s, 3);
    WideString::Resize(&s, 5);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.capacity, 6u);
    EXPECT_EQ(s.length, 5u);
    EXPECT_EQ(std::wstring(s.data, 3), L"abc");
    EXPECT_EQ(s.data[5], 0);

    WideString::Assign(&s, L"vwxyz", WholeText);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.capacity, 6u);
    EXPECT_STREQ(s.data, L"vwxyz");

    WideString::Resize(&s, 2);
    WideString::Append(&s, L"123", 3);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.capacity, 6u);
    EXPECT_STREQ(s.data, L"vw123");

    // One more character does need a new buffer.
    WideString::Append(&s, L"!", 1);
    EXPECT_EQ(s.capacity, 7u);
    EXPECT_STREQ(s.data, L"vw123!");
    MemFree(s.data);
}

TEST(WideStringTest, GrowingAppendHasExactCapacity)
{
    WideString s = Empty();
    WideString::Assign(&s, L"abc", WholeText);
    WideString::Append(&s, L"defgh", WholeText);
    EXPECT_STREQ(s.data, L"abcdefgh");
    EXPECT_EQ(s.capacity, s.length + 1);
    // Appending into existing room does not reallocate.
    WideString::Resize(&s, 2);
    wchar_t* before = s.data;
    WideString::Append(&s, L"xy", WholeText);
    EXPECT_EQ(s.data, before);
    EXPECT_STREQ(s.data, L"abxy");
}

TEST(WideStringTest, AppendOwnContentDoublesIt)
{
    WideString s = Empty();
    WideString::Assign(&s, L"xyz", WholeText);
    WideString::Append(&s, s.data, s.length);
    EXPECT_STREQ(s.data, L"xyzxyz");
    EXPECT_EQ(s.length, 6u);
    // A piece of itself, with room to spare.
    WideString::Resize(&s, 3);
    WideString::Append(&s, s.data + 1, 2);
    EXPECT_STREQ(s.data, L"xyzyz");
}

TEST(WideStringTest, ResizeShortensWithoutAllocation)
{
    WideString s = Empty();
    WideString::Assign(&s, L"C:\\dir\\", WholeText);
    wchar_t* before = s.data;
    WideString::Resize(&s, s.length - 1);
    EXPECT_EQ(s.data, before);
    EXPECT_STREQ(s.data, L"C:\\dir");
}

TEST(WideStringTest, AssignFromInsideTakesRange)
{
    struct Case { TextCount offset, count; const wchar_t* expected; };
    const Case cases[] = {
        {0, 3, L"abc"}, {2, 3, L"cde"}, {4, 2, L"ef"}, {1, 0, L""},
    };
    for (const Case& c : cases) {
        WideString s = Empty();
        WideString::Assign(&s, L"abcdef", WholeText);
        wchar_t* before = s.data;
        WideString::Assign(&s, s.data + c.offset, c.count);
        EXPECT_EQ(s.data, before) << c.offset;
        EXPECT_STREQ(s.data, c.expected) << c.offset;
        EXPECT_EQ(s.length, TextLength(c.expected));
    }
}

TEST(WideStringTest, EraseRemovesOrCuts)
{
    struct Case { TextCount position, count; const wchar_t* expected; };
    const Case cases[] = {
        {1, 2, L"adef"}, {0, 6, L""}, {3, WholeText, L"abc"}, {6, 1, L"abcdef"}, {2, 4, L"ab"},
    };
    for (const Case& c : cases) {
        WideString s = Empty();
        WideString::Assign(&s, L"abcdef", WholeText);
        WideString::Erase(&s, c.position, c.count);
        EXPECT_STREQ(s.data, c.expected) << c.position << "," << c.count;
        EXPECT_EQ(s.length, TextLength(c.expected));
    }
}

TEST(WideStringTest, AssignWholeTextStopsAtTerminator)
{
    WideString s = Empty();
    const wchar_t text[] = L"ab\0cd";
    WideString::Assign(&s, text, WholeText);
    EXPECT_EQ(s.length, 2u);
    WideString::Assign(&s, text, 5);
    EXPECT_EQ(s.length, 5u);
    EXPECT_EQ(s.data[3], L'c');
}

TEST(WideStringTest, UnassignedReadsAsEmpty)
{
    WideString s = Empty();
    EXPECT_STREQ(TextOf(&s), L"");
}

TEST(PrivateHeapTest, RefusedRequestEndsTheProcessInOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MemAlloc(~0ull), ::testing::ExitedWithCode(ExitCodeOutOfMemory), "");
    // A count whose byte size overflows asks for the impossible size too.
    EXPECT_EXIT({
        WideString s = Empty();
        WideString::Reserve(&s, ~0ull / 2 + 5);
    }, ::testing::ExitedWithCode(ExitCodeOutOfMemory), "");
}

TEST(PrivateHeapTest, FreeOfNullIsAccepted)
{
    MemFree(nullptr);
    void* p = MemAlloc(16);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(gHeap, nullptr);
    EXPECT_NE(gHeap, GetProcessHeap());
    MemFree(p);
}

} // namespace
