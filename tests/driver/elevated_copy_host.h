// The test executable as the program's elevated copy under Wine. Started
// with kElevatedCopyFlag before the copy's parameters, it runs the
// program's own phases on them, in an environment without the starting
// process's drive folders, with the drive calls in the seam on a session
// table (session_drives.h): a drive made with DefineDosDeviceW is made in
// Wine's mount manager instead, as Wine's file system follows only those
// drives, and reads back as Windows shows it.
#pragma once

const wchar_t kElevatedCopyFlag[] = L"--as-elevated-copy";

// Runs the copy on the parameters after the flag; returns its exit code.
int RunAsElevatedCopy();
