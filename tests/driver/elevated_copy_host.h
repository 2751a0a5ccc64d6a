// The test executable as the program's elevated copy under Wine. Started
// with kElevatedCopyFlag before the copy's parameters, it runs the
// program's own phases on them, in an environment without the starting
// process's drive folders, with the drive calls in the seam on a session
// table (session_drives.h): a drive made with DefineDosDeviceW is made in
// Wine's mount manager instead, as Wine's file system follows only those
// drives, and reads back as Windows shows it.
#pragma once

const wchar_t kElevatedCopyFlag[] = L"--as-elevated-copy";

// Set in the environment of the starting process, the copy's message boxes
// are not shown but their texts appended to the file it names (one line
// each, UTF-8) and answered with OK, or Abort where OK is no button.
const wchar_t kCopyBoxesVariable[] = L"QUORVANE_COPY_BOXES";

// Runs the copy on the parameters after the flag; returns its exit code.
int RunAsElevatedCopy();
