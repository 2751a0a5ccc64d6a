// Stand-in for the shell's process-start record (see windows.h here).
#pragma once
#include <windows.h>

typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;
    unsigned long fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFOW;

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info);
