// A source tree and an empty target under build\test-tmp\<prefix><test>,
// for end-to-end runs of the real program.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "test_support.h"

class TreeFixture : public ::testing::Test {
protected:
    explicit TreeFixture(const wchar_t* prefix) : prefix(prefix) {}
    void SetUp() override
    {
        root = MakeTempDir(prefix + CurrentTestName());
        src = root + L"\\src";
        dst = root + L"\\dst";
        CreateDirectoryW(src.c_str(), nullptr);
        CreateDirectoryW(dst.c_str(), nullptr);
        list = root + L"\\list.txt";
    }
    // A file below the source folder, its folders created as needed.
    std::wstring MakeFile(const std::wstring& relative, const std::string& content = "content")
    {
        return WriteBelow(src, relative, content);
    }
    // A file in the way of a link at the destination: the link fails with 183.
    void Occupy(const std::wstring& relative) { WriteBelow(dst, relative, "in the way"); }
    static std::wstring WriteBelow(const std::wstring& folder, const std::wstring& relative, const std::string& content)
    {
        std::wstring path = folder + L"\\" + relative;
        for (size_t i = folder.size() + 1; i < path.size(); ++i)
            if (path[i] == L'\\')
                CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
        WriteAnsiFile(path, content);
        return path;
    }
    // Two names of one file (a hard link and its target).
    static bool SameFile(const std::wstring& a, const std::wstring& b)
    {
        unsigned long long ia = FileIdentity(a), ib = FileIdentity(b);
        return ia != 0 && ia == ib;
    }
    static std::wstring Q(const std::wstring& s) { return L"\"" + s + L"\""; }

    std::wstring prefix, root, src, dst, list;
};
