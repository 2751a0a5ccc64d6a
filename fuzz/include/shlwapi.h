// Stand-in for the shell's path helpers (see windows.h here).
#pragma once
#include <windows.h>

BOOL WINAPI PathIsNetworkPathW(LPCWSTR path);
