// Drive letters as a logon session shows them to the program, under Wine.
// Wine's file system follows only the drives of its mount manager, and
// answers for those with no folder; so a session here is a table of
// letters, each a mount-manager drive for a folder, answered for with the
// raw target ("\??\C:\dir", "\??\UNC\server\share") that Windows shows for
// a substituted drive or one made with DefineDosDeviceW. The seam's drive
// calls answer from the table for its letters, and as Wine does for any
// other.
#pragma once
#include <windows.h>
#include <string>

// Shows letter linked to the raw target, as a local drive (the system
// does not see a drive made with DefineDosDeviceW as a network one). False
// when the target names no folder Wine can reach.
bool ShowSessionDrive(wchar_t letter, const std::wstring& raw);
// Takes one letter, or every letter of the table, away.
void HideSessionDrive(wchar_t letter);
void HideSessionDrives();

// Keeps a hidden letter defined for an empty folder, answered for as
// missing, instead of taking it away: Wine answers a file call below a
// letter it has just lost with another volume serial than a moment later,
// while one it keeps gives the same throughout (see scripts/wine-env.sh).
// ForgetParkedDrives takes the parked letters away at the end.
void ParkHiddenDrivesIn(const std::wstring& folder);
void ForgetParkedDrives();

// Puts the seam's drive calls on the table. A definition for a letter the
// session has already keeps what is there (as Wine does; Windows would
// stack it); a removal takes away only a letter of the table.
void UseSessionDrives();

// Clears the drives' own folders ("=X:") from this process's environment,
// as a process started with "runas" gets an environment of its own.
void ForgetDriveFolders();
