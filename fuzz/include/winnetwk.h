// Stand-in for the network-connection header: the one call the program makes.
#pragma once
#include <windows.h>

DWORD WINAPI WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD chars);
