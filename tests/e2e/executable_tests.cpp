#include <gtest/gtest.h>
#include <set>
#include <string>
#include "test_support.h"

namespace {

// What the exe built beside this test program must be: the 64-bit one is
// PE32+ for x64 and asks for XP x64 / Server 2003 (5.2), the 32-bit one PE32
// for i386 and asks for XP (5.1); a higher subsystem version is refused there.
struct ExpectedImage {
    WORD machine;
    WORD magic;
    WORD majorSubsystem;
    WORD minorSubsystem;
};
#ifdef _WIN64
const ExpectedImage kExpected = {IMAGE_FILE_MACHINE_AMD64, IMAGE_NT_OPTIONAL_HDR64_MAGIC, 5, 2};
#else
const ExpectedImage kExpected = {IMAGE_FILE_MACHINE_I386, IMAGE_NT_OPTIONAL_HDR32_MAGIC, 5, 1};
#endif

// The shipped program is one self-contained GUI executable that needs
// nothing but the system's own DLLs: no C runtime, no compiler runtime.
TEST(ExecutableTest, IsAGuiProgramOfItsArchitectureImportingOnlySystemDlls)
{
    HMODULE image = LoadLibraryExW(ProductExe().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr) << GetLastError();
    BYTE* base = (BYTE*)image;
    // The test program and the exe are built for the same architecture, so
    // the platform's own header record has the exe's layout.
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, kExpected.machine);
    ASSERT_EQ(nt->OptionalHeader.Magic, kExpected.magic);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(nt->OptionalHeader.MajorSubsystemVersion, kExpected.majorSubsystem);
    EXPECT_EQ(nt->OptionalHeader.MinorSubsystemVersion, kExpected.minorSubsystem);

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
