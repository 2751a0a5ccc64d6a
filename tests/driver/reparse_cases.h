// The links that both reparse-point tiers make with the real link engine and
// read back: the Windows tier on the system's own volume, the NTFS volume
// tier on a volume of ntfs-3g. One table, so that a case added for one tier
// runs on the other too; and the record each case must leave, built by the
// program's own builder from the names the case expects.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "links/reparse_writer.h"

// The source files every case needs, below the test's folder src.
struct ReparseCaseFile {
    const wchar_t* path;
    const char* content;
};
inline const ReparseCaseFile kReparseCaseFiles[] = {
    {L"a.txt", "file content"},
    {L"sub\\b.txt", "file content"},
    {L"D\\f.txt", "folder content"},
    {L"sub\\E\\f.txt", "folder content"},
};

// Paths are below the test's tree, which holds the folders src and dst.
struct ReparseCase {
    const char* name;
    const wchar_t* options;     // the link kinds and naming on the command line
    const wchar_t* target;      // the item
    const wchar_t* destination; // the second argument
    const wchar_t* link;        // where the link is made
    bool folder;
    const wchar_t* relative;    // substitute and print name of a relative link; null: absolute
    DWORD flags;
};

// Every link path differs, so that all cases can be made in one tree.
inline const ReparseCase kReparseCases[] = {
    {"junction", L"/sd-", L"src\\D", L"dst\\junction\\", L"dst\\junction\\D", true, nullptr, LinkFlagJunction},
    {"absolute file symbolic link", L"/sf", L"src\\a.txt", L"dst\\absolute\\", L"dst\\absolute\\a.txt", false,
     nullptr, LinkFlagSymlink},
    {"absolute folder symbolic link", L"/sd", L"src\\D", L"dst\\absolute\\", L"dst\\absolute\\D", true, nullptr,
     LinkFlagSymlink | LinkFlagFolder},
    // Relative links: target in a sibling tree, below, beside and above the link.
    {"relative file link, sibling tree", L"/sfr", L"src\\a.txt", L"dst\\", L"dst\\a.txt", false, L"..\\src\\a.txt",
     LinkFlagSymlink | LinkFlagRelative},
    {"relative folder link, sibling tree", L"/sdr", L"src\\D", L"dst\\", L"dst\\D", true, L"..\\src\\D",
     LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
    {"relative file link, target below", L"/sfr", L"src\\sub\\b.txt", L"src\\", L"src\\b.txt", false,
     L".\\sub\\b.txt", LinkFlagSymlink | LinkFlagRelative},
    {"relative folder link, target below", L"/sdr", L"src\\sub\\E", L"src\\", L"src\\E", true, L".\\sub\\E",
     LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
    {"relative file link, target beside", L"/sfr /n", L"src\\a.txt", L"src\\a-link.txt", L"src\\a-link.txt", false,
     L".\\a.txt", LinkFlagSymlink | LinkFlagRelative},
    {"relative folder link, target beside", L"/sdr /n", L"src\\D", L"src\\D-link", L"src\\D-link", true, L".\\D",
     LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
    {"relative file link, target above", L"/sfr", L"src\\a.txt", L"src\\deep\\er\\", L"src\\deep\\er\\a.txt",
     false, L"..\\..\\a.txt", LinkFlagSymlink | LinkFlagRelative},
    {"relative folder link, target above", L"/sdr", L"src\\D", L"src\\deep\\er\\", L"src\\deep\\er\\D", true,
     L"..\\..\\D", LinkFlagSymlink | LinkFlagFolder | LinkFlagRelative},
};

// The file a case's link leads to, below the link.
inline std::wstring CaseInnerFile(const ReparseCase& c)
{
    return c.folder ? L"\\f.txt" : L"";
}

inline const char* CaseContent(const ReparseCase& c)
{
    return c.folder ? "folder content" : "file content";
}

// The long form the link engine hands the writer for a full path.
inline std::wstring LongForm(const std::wstring& path)
{
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

// The record as the program's builder makes it for these names.
inline std::vector<BYTE> BuiltRecord(const std::wstring& substitute, const std::wstring& print, DWORD flags)
{
    std::vector<BYTE> record(ReparseRecordBytes);
    record.resize(BuildReparseRecord(record.data(), substitute.c_str(), print.c_str(), flags));
    return record;
}

// The record a case must leave for a target at the full path target.
inline std::vector<BYTE> CaseRecord(const ReparseCase& c, const std::wstring& target)
{
    if (c.relative != nullptr)
        return BuiltRecord(c.relative, c.relative, c.flags);
    return BuiltRecord(LongForm(target), target, c.flags);
}

// What a stored record says, read from its own fields as the published
// layout defines them.
struct StoredRecord {
    DWORD tag = 0;
    DWORD flags = 0;   // symbolic links only
    std::wstring substitute, print;
};

inline StoredRecord ReadStoredRecord(const std::vector<BYTE>& r)
{
    StoredRecord out;
    if (r.size() < 20)
        return out;
    auto u16 = [&](size_t at) { return (unsigned)(r[at] | r[at + 1] << 8); };
    out.tag = u16(0) | u16(2) << 16;
    size_t path = out.tag == 0xA0000003 ? 16 : 20;
    if (path == 20)
        out.flags = u16(16) | u16(18) << 16;
    auto name = [&](unsigned offset, unsigned length) {
        std::wstring text;
        for (unsigned i = 0; i < length && path + offset + i + 1 < r.size(); i += 2)
            text += (wchar_t)u16(path + offset + i);
        return text;
    };
    out.substitute = name(u16(8), u16(10));
    out.print = name(u16(12), u16(14));
    return out;
}
