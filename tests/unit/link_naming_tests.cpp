#include <gtest/gtest.h>
#include <string>
#include "base/path_helpers.h"
#include "base/rename_mask.h"
#include "run/batch.h"
#include "run/run_state.h"
#include "test_support.h"

namespace {

struct NamingCase {
    const wchar_t* baseFolder; // null: base folder off
    const wchar_t* item;
    const wchar_t* nameMask;
    const wchar_t* extMask;
    const wchar_t* link;       // null: passed over
};

std::wstring Compose(const NamingCase& c, std::wstring* target = nullptr, const std::wstring& destination = L"D:\\dst")
{
    ResetRunState();
    WideString::Assign(&gDestination, destination.c_str(), WholeText);
    WideString::Assign(&gNameMask, c.nameMask, WholeText);
    WideString::Assign(&gExtMask, c.extMask, WholeText);
    gUseBaseFolder = c.baseFolder != nullptr;
    if (c.baseFolder != nullptr)
        WideString::Assign(&gBaseFolder, c.baseFolder, WholeText);
    wchar_t item[PathBufferChars], work[PathBufferChars], link[PathBufferChars], full[PathBufferChars];
    wchar_t name[LinkNameChars];
    BatchBuffers b = {item, work, link, name};
    // Items reach the batch in their full form.
    ToFullPath(full, c.item);
    if (!ComposeLinkPath(full, &b))
        return L"<passed over>";
    if (target != nullptr)
        *target = item;
    return link;
}

TEST(LinkNamingTest, PartialPathsAndRenameMasks)
{
    const NamingCase cases[] = {
        {L"C:\\src\\", L"C:\\src\\a.txt", L"*", L"*", L"D:\\dst\\a.txt"},
        {L"C:\\src\\", L"C:\\src\\sub\\b.txt", L"*", L"*", L"D:\\dst\\sub\\b.txt"},
        {L"C:\\src\\", L"C:\\src\\sub\\deeper\\b.txt", L"*", L"*", L"D:\\dst\\sub\\deeper\\b.txt"},
        {nullptr, L"C:\\src\\sub\\b.txt", L"*", L"*", L"D:\\dst\\b.txt"},
        {L"C:\\src\\", L"C:\\other\\c.txt", L"*", L"*", L"D:\\dst\\c.txt"},
        {L"C:\\src", L"C:\\src\\a.txt", L"*", L"*", L"D:\\dst\\a.txt"},
        {L"C:\\src", L"C:\\srcX\\a.txt", L"*", L"*", L"D:\\dst\\X\\a.txt"},
        // Names compare as the file system compares them, without case.
        {L"c:\\src\\", L"C:\\src\\sub\\a.txt", L"*", L"*", L"D:\\dst\\sub\\a.txt"},
        {L"C:\\SRC\\PROJ\\", L"C:\\src\\proj\\sub1\\a.txt", L"*", L"*", L"D:\\dst\\sub1\\a.txt"},
        {L"C:\\\u00C9T\u00C9\\", L"C:\\\u00E9t\u00E9\\s\\a.txt", L"*", L"*", L"D:\\dst\\s\\a.txt"},
        {L"C:\\SRC", L"C:\\srcx\\a.txt", L"*", L"*", L"D:\\dst\\x\\a.txt"},
        {L"C:\\SRC\\", L"C:\\src", L"*", L"*", L"D:\\dst\\src"},
        {L"C:\\SRC", L"C:\\src", L"*", L"*", nullptr},
        // A base folder whose name ends in a dot, in the items' own form.
        {L"C:\\src\\proj.\\", L"C:\\src\\proj.\\sub1\\a.txt", L"*", L"*", L"D:\\dst\\sub1\\a.txt"},
        {L"C:\\src\\proj.\\", L"C:\\src\\proj\\sub1\\a.txt", L"*", L"*", L"D:\\dst\\a.txt"},
        {L"C:\\src", L"C:\\src", L"*", L"*", nullptr},
        {L"C:\\src\\", L"C:\\src", L"*", L"*", L"D:\\dst\\src"},
        {L"C:\\src\\sub\\a", L"C:\\src\\sub\\a.txt", L"*", L"*", nullptr},
        {nullptr, L"C:\\s\\a.b.c", L"*", L"*", L"D:\\dst\\a.b.c"},
        {nullptr, L"C:\\s\\Makefile", L"*", L"bak", L"D:\\dst\\Makefile"},
        {nullptr, L"C:\\s\\.profile", L"x", L"*", L"D:\\dst\\x.profile"},
        {nullptr, L"C:\\s\\a.txt", L"new", L"*", L"D:\\dst\\new.txt"},
        {nullptr, L"\\\\srv\\share\\f.txt", L"*", L"*", L"D:\\dst\\f.txt"},
        // A partial-path folder Windows would read otherwise is never made.
        {L"C:\\src\\", L"C:\\src\\sub.\\a.txt", L"*", L"*", nullptr},
        {L"C:\\src\\", L"C:\\src\\ok\\sp \\a.txt", L"*", L"*", nullptr},
        {L"C:\\src\\", L"C:\\src\\Con\\a.txt", L"*", L"*", nullptr},
        {L"C:\\src\\", L"C:\\src\\x\\lpt3.d\\a.txt", L"*", L"*", nullptr},
        {L"C:\\src", L"C:\\src.\\a.txt", L"*", L"*", nullptr},
        {L"C:\\src\\", L"C:\\src\\sub.x\\a.txt", L"*", L"*", L"D:\\dst\\sub.x\\a.txt"},
        {nullptr, L"C:\\src\\sub.\\a.txt", L"*", L"*", L"D:\\dst\\a.txt"},
        // So is a name Windows would read otherwise.
        {nullptr, L"C:\\s\\aux.txt", L"*", L"*", nullptr},
        {nullptr, L"C:\\s\\a.txt", L"x:y", L"", nullptr},
        // A drive root has no name: never linked as the destination itself.
        {nullptr, L"C:\\", L"*", L"*", nullptr},
        {L"C:\\", L"C:\\", L"*", L"*", nullptr},
        // Also where the masks alone would give it a name.
        {nullptr, L"C:\\", L"root", L"*", nullptr},
        {nullptr, L"C:\\", L"root", L"lnk", nullptr},
    };
    for (const NamingCase& c : cases)
        EXPECT_EQ(Compose(c), c.link ? c.link : L"<passed over>")
            << (c.baseFolder ? c.baseFolder : L"(off)") << " | " << c.item;
}

TEST(LinkNamingTest, TargetIsTheItemsFullPath)
{
    std::wstring target;
    NamingCase c = {nullptr, L"C:\\s\\x\\..\\a.txt", L"*", L"*", nullptr};
    EXPECT_EQ(Compose(c, &target), L"D:\\dst\\a.txt");
    EXPECT_EQ(target, L"C:\\s\\a.txt");
}

// A link path the formatter would cut names another file: never composed.
TEST(LinkNamingTest, LinkPathThatWouldBeCutIsPassedOver)
{
    std::wstring item = L"C:\\src\\" + std::wstring(200, L'd') + L"\\" + std::wstring(200, L'e') + L"\\" +
                        std::wstring(200, L'f') + L"\\file.txt";
    std::wstring longDestination = L"D:\\" + std::wstring(250, L'x') + L"\\" + std::wstring(180, L'y');
    NamingCase c = {L"C:\\src\\", item.c_str(), L"*", L"*", nullptr};
    // 434 + 1 + 602 + 1 + 8 characters: over the formatter's limit.
    EXPECT_EQ(Compose(c, nullptr, longDestination), L"<passed over>");
    // Without the partial path it fits and is linked.
    NamingCase flat = {nullptr, item.c_str(), L"*", L"*", nullptr};
    EXPECT_EQ(Compose(flat, nullptr, longDestination), longDestination + L"\\file.txt");

    // Both sides of the limit: 1023 characters and the terminator fill the
    // formatter's 1024 and are composed; one character more is passed over.
    const struct {
        const wchar_t* baseFolder;
        size_t destination, link; // link 0: passed over
    } edges[] = {{L"C:\\src\\", 1013, 1023}, {L"C:\\src\\", 1014, 0}, {nullptr, 1017, 1023},
                 {nullptr, 1018, 0}, {nullptr, 1023, 0}, {nullptr, 1024, 0}};
    for (const auto& e : edges) {
        std::wstring destination = L"D:\\" + std::wstring(e.destination - 3, L'x');
        NamingCase c = {e.baseFolder, L"C:\\src\\sub\\f.txt", L"*", L"*", nullptr};
        std::wstring link = Compose(c, nullptr, destination);
        std::wstring expected = destination + (e.baseFolder != nullptr ? L"\\sub" : L"") + L"\\f.txt";
        EXPECT_EQ(link, e.link != 0 ? expected : L"<passed over>") << e.destination;
        if (e.link != 0)
            EXPECT_EQ(link.size(), e.link);
    }
}

} // namespace
