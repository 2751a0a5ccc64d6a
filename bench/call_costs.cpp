// Cost of each platform call that the batch and the link engine make per
// item, measured one by one under the running platform: where the time of
// a link goes besides CreateHardLinkW itself.
//
// Usage: call_costs.exe <folder with f0000.txt ... f<n-1>.txt> <empty folder> <n>
// Prints one line per call: its name and the mean time of one call in
// microseconds over n calls, each on another file.
#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>

static double NowMs()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

static wchar_t gA[1100], gB[1100], gC[1100];
static const wchar_t* gSource;
static const wchar_t* gTarget;
static int gCount;

static void Report(const char* what, double startMs)
{
    printf("%-58s %9.1f us\n", what, (NowMs() - startMs) * 1000.0 / gCount);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    gSource = argv[1];
    gTarget = argv[2];
    gCount = _wtoi(argv[3]);
    double t;

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gA, 1100, L"%s\\f%04d.txt", gSource, i);
        GetFullPathNameW(gA, 1100, gB, nullptr);
    }
    Report("GetFullPathNameW", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gA, 1100, L"f%04d.txt", i);
        wsprintfW(gB, L"%s\\%s\\%s", gTarget, L"", gA);
    }
    Report("wsprintfW of a link path", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        void* p = HeapAlloc(GetProcessHeap(), 0, 1028 * sizeof(wchar_t));
        HeapFree(GetProcessHeap(), 0, p);
    }
    Report("HeapAlloc + HeapFree of 1028 characters", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gA, 1100, L"\\\\?\\%s\\f%04d.txt", gSource, i);
        GetFileAttributesW(gA);
    }
    Report("GetFileAttributesW (\\\\?\\ form)", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gA, 1100, L"%s\\f%04d.txt", gSource, i);
        PathIsNetworkPathW(gA);
    }
    Report("PathIsNetworkPathW (drive-letter path)", t);

    gC[0] = gSource[0];
    gC[1] = L':';
    gC[2] = L'\\';
    gC[3] = 0;
    t = NowMs();
    for (int i = 0; i < gCount; ++i)
        GetDriveTypeW(gC);
    Report("GetDriveTypeW (drive root; what the line above asks)", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gA, 1100, L"\\\\?\\%s\\f%04d.txt", gSource, i);
        _snwprintf(gB, 1100, L"\\\\?\\%s\\f%04d.txt", gTarget, i);
        CreateHardLinkW(gB, gA, nullptr);
    }
    Report("CreateHardLinkW (\\\\?\\ form, into one new folder)", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gB, 1100, L"\\\\?\\%s", gTarget);
        CreateDirectoryW(gB, nullptr);
    }
    Report("CreateDirectoryW of an existing folder", t);

    t = NowMs();
    for (int i = 0; i < gCount; ++i) {
        _snwprintf(gA, 1100, L"\\\\?\\%s\\*", gSource);
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(gA, &fd);
        FindClose(h);
    }
    Report("FindFirstFileW + FindClose of a folder", t);
    return 0;
}
