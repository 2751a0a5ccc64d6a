#include <gtest/gtest.h>
#include "test_support.h"
#include <string>
#include <vector>

namespace {

// Reads an extended dialog template field by field.
struct TemplateReader {
    const BYTE* data;
    size_t size;
    size_t at;
    WORD Word() { at += 2; return *(const WORD*)(data + at - 2); }
    DWORD Dword() { at += 4; return *(const DWORD*)(data + at - 4); }
    short Short() { return (short)Word(); }
    void Align() { at = (at + 3) & ~(size_t)3; }
    // A text, or "#n" for an ordinal, or "" for none.
    std::wstring TextOrOrdinal()
    {
        WORD first = Word();
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Word());
        std::wstring text;
        for (WORD c = first; c != 0; c = Word())
            text += (wchar_t)c;
        return text;
    }
};

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = (wchar_t)towlower(c);
    return s;
}

// Names the predefined classes whether stored as ordinal or as text.
std::wstring ClassName(const std::wstring& stored)
{
    if (stored == L"#128") return L"button";
    if (stored == L"#129") return L"edit";
    if (stored == L"#130") return L"static";
    if (stored == L"#133") return L"combobox";
    return Lower(stored);
}

struct ControlRow {
    int id;
    const wchar_t* className;
    short x, y, cx, cy;
    DWORD style;
};

const ControlRow kControls[13] = {
    {1001, L"static", 6, 4, 348, 8, 0x50020000},
    {1002, L"edit", 6, 14, 348, 12, 0x50810080},
    {1003, L"button", 6, 30, 348, 10, 0x50010003},
    {1004, L"edit", 6, 41, 348, 12, 0x58810080},
    {1005, L"static", 6, 59, 308, 8, 0x50020000},
    {1006, L"edit", 314, 57, 40, 12, 0x50810080},
    {1007, L"msctls_updown32", 344, 57, 10, 12, 0x50000036},
    {1008, L"static", 6, 75, 124, 8, 0x50020000},
    {1009, L"combobox", 130, 73, 224, 60, 0x50210003},
    {1010, L"static", 6, 92, 124, 8, 0x50020000},
    {1011, L"combobox", 130, 90, 224, 60, 0x50210003},
    {1, L"button", 249, 109, 50, 14, 0x50010001},
    {2, L"button", 304, 109, 50, 14, 0x50010000},
};

struct ExeResources : ::testing::Test {
    HMODULE module = nullptr;
    void SetUp() override
    {
        module = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name, WORD language = 0xFFFF)
    {
        HRSRC r = language == 0xFFFF ? FindResourceW(module, name, type)
                                     : FindResourceExW(module, type, name, language);
        if (r == nullptr)
            return {};
        const BYTE* p = (const BYTE*)LockResource(LoadResource(module, r));
        return std::vector<BYTE>(p, p + SizeofResource(module, r));
    }
};

TEST_F(ExeResources, DialogTemplateMatchesTheTableExactly)
{
    std::vector<BYTE> bytes = Resource(RT_DIALOG, MAKEINTRESOURCEW(101), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_FALSE(bytes.empty());
    TemplateReader t = {bytes.data(), bytes.size(), 0};
    EXPECT_EQ(t.Word(), 1);       // version
    EXPECT_EQ(t.Word(), 0xFFFF);  // extended template
    EXPECT_EQ(t.Dword(), 0u);     // help id
    EXPECT_EQ(t.Dword(), 0u);     // extended style
    EXPECT_EQ(t.Dword(), 0x80C808C8u);
    EXPECT_EQ(t.Word(), 13);
    EXPECT_EQ(t.Short(), 0);
    EXPECT_EQ(t.Short(), 0);
    EXPECT_EQ(t.Short(), 360);
    EXPECT_EQ(t.Short(), 127);
    EXPECT_EQ(t.TextOrOrdinal(), L"");  // no menu
    EXPECT_EQ(t.TextOrOrdinal(), L"");  // default class
    EXPECT_EQ(t.TextOrOrdinal(), L"Quorvane");
    EXPECT_EQ(t.Word(), 8);       // point size
    EXPECT_EQ(t.Word(), 0);       // weight
    EXPECT_EQ(bytes[t.at++], 0);  // not italic
    EXPECT_EQ(bytes[t.at++], 1);  // DEFAULT_CHARSET
    EXPECT_EQ(t.TextOrOrdinal(), L"MS Shell Dlg");
    for (const ControlRow& row : kControls) {
        t.Align();
        ASSERT_LE(t.at + 24, bytes.size()) << row.id;
        EXPECT_EQ(t.Dword(), 0u) << row.id;  // help id
        EXPECT_EQ(t.Dword(), 0u) << row.id;  // extended style
        EXPECT_EQ(t.Dword(), row.style) << row.id;
        EXPECT_EQ(t.Short(), row.x) << row.id;
        EXPECT_EQ(t.Short(), row.y) << row.id;
        EXPECT_EQ(t.Short(), row.cx) << row.id;
        EXPECT_EQ(t.Short(), row.cy) << row.id;
        EXPECT_EQ(t.Dword(), (DWORD)row.id);
        EXPECT_EQ(ClassName(t.TextOrOrdinal()), row.className) << row.id;
        EXPECT_EQ(t.TextOrOrdinal(), L"") << row.id;  // empty text
        EXPECT_EQ(t.Word(), 0) << row.id;             // no creation data
    }
    // Nothing but alignment follows the last control.
    EXPECT_LE(t.at, bytes.size());
    EXPECT_LT(bytes.size() - t.at, 4u);
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ExeResources, IconGroupHoldsA32And16PixelImageIn16Colours)
{
    std::vector<BYTE> group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u + 2 * sizeof(GroupIconEntry));
    const WORD* head = (const WORD*)group.data();
    EXPECT_EQ(head[1], 1);  // icon
    ASSERT_EQ(head[2], 2);
    const GroupIconEntry* e = (const GroupIconEntry*)(group.data() + 6);
    const int sizes[2] = {32, 16};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(e[i].width, sizes[i]);
        EXPECT_EQ(e[i].height, sizes[i]);
        EXPECT_EQ(e[i].colorCount, 16);
        EXPECT_EQ(e[i].bitCount, 4);
        std::vector<BYTE> image = Resource(RT_ICON, MAKEINTRESOURCEW(e[i].id));
        ASSERT_EQ(image.size(), e[i].bytesInRes);
        const BITMAPINFOHEADER* h = (const BITMAPINFOHEADER*)image.data();
        EXPECT_EQ(h->biWidth, sizes[i]);
        EXPECT_EQ(h->biHeight, sizes[i] * 2);
        EXPECT_EQ(h->biBitCount, 4);
        // The picture is neither empty nor a full square.
        HICON icon = CreateIconFromResourceEx(image.data(), (DWORD)image.size(), TRUE, 0x00030000,
                                              sizes[i], sizes[i], 0);
        EXPECT_NE(icon, nullptr);
        DestroyIcon(icon);
    }
    EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(1)), nullptr);
}

std::wstring VersionValue(const std::vector<BYTE>& block, const wchar_t* name)
{
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), (void**)&value, &length) || value == nullptr)
        return L"<missing>";
    return value;
}

TEST_F(ExeResources, VersionResourceNamesTheApplication)
{
    std::vector<BYTE> version = Resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(version.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", (void**)&fixed, &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_APP);
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\VarFileInfo\\Translation", (void**)&translation, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(LOWORD(*translation), 0x0409);
    EXPECT_EQ(HIWORD(*translation), 1200);
    EXPECT_EQ(VersionValue(version, L"InternalName"), L"Quorvane");
    EXPECT_EQ(VersionValue(version, L"OriginalFilename"), L"Quorvane.exe");
}

// Element names of an XML text in document order, "/name" for an end tag,
// or a text saying what is wrong: tags nested and closed, attribute values
// quoted, one root element.
std::vector<std::string> XmlTags(const std::string& text, std::string* fault)
{
    std::vector<std::string> tags, open;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            size_t end = text.find("-->", at);
            if (end == std::string::npos)
                return *fault = "comment not closed", tags;
            at = end + 3;
            continue;
        }
        bool quoted = false;
        char quote = 0;
        size_t end = at + 1;
        for (; end < text.size() && (quoted || text[end] != '>'); ++end) {
            if (!quoted && (text[end] == '"' || text[end] == '\'')) {
                quoted = true;
                quote = text[end];
            } else if (quoted && text[end] == quote) {
                quoted = false;
            } else if (!quoted && text[end] == '<') {
                return *fault = "'<' inside a tag", tags;
            }
        }
        if (end >= text.size())
            return *fault = "tag not closed", tags;
        std::string tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag[0] == '?') {
            if (tag.back() != '?')
                return *fault = "declaration not closed", tags;
            continue;
        }
        size_t nameEnd = tag.find_first_of(" \t\r\n/", 1);
        std::string name = tag.substr(tag[0] == '/' ? 1 : 0, nameEnd == std::string::npos ? std::string::npos
                                                                                         : nameEnd - (tag[0] == '/'));
        if (tag[0] == '/') {
            if (open.empty() || open.back() != name)
                return *fault = "end tag " + name + " closes " + (open.empty() ? "nothing" : open.back()), tags;
            open.pop_back();
            tags.push_back("/" + name);
            continue;
        }
        if (open.empty() && !tags.empty())
            return *fault = "second root element " + name, tags;
        tags.push_back(name);
        if (tag.back() != '/')
            open.push_back(name);
        else
            tags.push_back("/" + name);
    }
    if (!open.empty())
        *fault = "element " + open.back() + " not closed";
    return tags;
}

// The manifest: started as the invoker, aware of the system's DPI, the
// version 6 common controls, every system from Vista on. The system's
// loader makes an activation context of it (it refuses a malformed one)
// that redirects the common controls.
TEST_F(ExeResources, ManifestIsWellFormedAndAsksForWhatTheProgramNeeds)
{
    std::vector<BYTE> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(2), RT_MANIFEST), nullptr);
    std::string text(bytes.begin(), bytes.end());
    std::string fault;
    std::vector<std::string> tags = XmlTags(text, &fault);
    EXPECT_EQ(fault, "");
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), "assembly");

    const char* const parts[] = {
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">",
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "publicKeyToken=\"6595b64144ccf1df\"",
        "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">",
        "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",   // Vista
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",   // 7
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",   // 8
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",   // 8.1
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",   // 10 and 11
    };
    for (const char* part : parts)
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // The program's own identity names no architecture (the wildcard is for
    // dependencies only); the common controls' keeps it, so that either
    // exe gets the version 6 controls of its own kind.
    auto tagAt = [&](size_t at) { return at == std::string::npos ? std::string() : text.substr(at, text.find('>', at) - at); };
    std::string own = tagAt(text.find("<assemblyIdentity"));
    std::string controls = tagAt(text.find("<assemblyIdentity", text.find("<dependentAssembly>")));
    EXPECT_NE(own.find("name=\"Quorvane\""), std::string::npos) << own;
    EXPECT_EQ(own.find("processorArchitecture"), std::string::npos) << own;
    EXPECT_NE(controls.find("processorArchitecture=\"*\""), std::string::npos) << controls;

    std::wstring exe = ProductExe();
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = exe.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    ACTCTX_SECTION_KEYED_DATA redirection = {};
    redirection.cbSize = sizeof(redirection);
    bool redirected = FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
                                               &redirection) != FALSE;
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    EXPECT_TRUE(redirected);
}

} // namespace
