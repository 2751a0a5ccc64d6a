// The elevated copy run inside the test process, through the seam: the
// elevated start runs the copy's phases nested (RunNestedPhases), the wait
// returns at once and the exit code is the copy's. Failures given through
// the seam then reach both processes, which separate processes could not
// share.
#pragma once
#include <windows.h>
#include <functional>
#include <string>

struct NestedCopy {
    HMODULE image;
    bool running;      // while the copy's phases run
    int starts;
    UINT code;         // the copy's exit code
    std::wstring directory;        // the folder the copy was started in
    std::function<void()> atStart; // called as the copy starts
};
extern NestedCopy gNestedCopy;

// Puts the elevated start, the wait and the exit code into the seam; the
// copy is started with the program's resources from image.
void UseNestedCopy(HMODULE image);

// The program's own module file, as the program reads it in a process of
// its own (in the test process the module is the test executable).
DWORD WINAPI ProgramModuleFileName(HMODULE module, LPWSTR buffer, DWORD chars);

// The token of an ordinary user: not elevated.
BOOL WINAPI NotElevatedToken(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID info, DWORD size, PDWORD returned);
