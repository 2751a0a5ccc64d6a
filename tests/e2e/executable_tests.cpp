#include <gtest/gtest.h>
#include <set>
#include <string>
#include "test_support.h"

namespace {

// The shipped program is one self-contained 64-bit GUI executable that needs
// nothing but the system's own DLLs: no C runtime, no compiler runtime.
TEST(ExecutableTest, IsA64BitGuiProgramImportingOnlySystemDlls)
{
    HMODULE image = LoadLibraryExW(ProductExe().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    BYTE* base = (BYTE*)image;
    IMAGE_NT_HEADERS64* nt = (IMAGE_NT_HEADERS64*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL",
                                           "SHELL32.DLL", "SHLWAPI.DLL", "ADVAPI32.DLL", "NTDLL.DLL",
                                           "MPR.DLL"};
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    int count = 0;
    for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name != 0; ++d) {
        std::string name = (const char*)(base + d->Name);
        for (char& c : name)
            c = (char)toupper((unsigned char)c);
        EXPECT_TRUE(allowed.count(name)) << name;
        ++count;
    }
    EXPECT_GT(count, 0);
    FreeLibrary(image);
}

} // namespace
