// The elevated copy makes its folders and links by name in a folder it
// holds open, through NtCreateFile and NtSetInformationFile. Fakes that
// refuse a folder or a link by its path see those calls here as paths.
#pragma once
#include <windows.h>
#include <winternl.h>
#include <functional>
#include <string>

struct HeldCallFakes {
    // True: creating this folder (missing so far) is refused with access
    // denied. Paths in the long form "\\?\C:\dir\name".
    std::function<bool(const std::wstring& path)> refuseFolder;
    // True: the hard link at this path is refused with access denied.
    std::function<bool(const std::wstring& path)> refuseHardLink;
    // Told of each new link object (a junction or symbolic link to be).
    std::function<void(const std::wstring& path)> linkObject;
};
extern HeldCallFakes gHeldCallFakes;

// The path of name in the folder open as folder.
std::wstring PathInFolder(HANDLE folder, const UNICODE_STRING* name);

// Puts the two calls into the seam, consulting gHeldCallFakes (reset), and
// notes the path of each folder opened through the seam's CreateFileW
// (whatever it is now, which it then calls).
void UseHeldCallFakes();
