// Benchmark runner: starts one Windows process, waits for it and prints its
// wall time, exit code and memory figures on one line:
//   ms=<wall> exit=<code> peakws=<bytes> peakpf=<bytes> polls=<n>
//
// Usage: measure.exe [--poll] <program> [arguments...]
// The rest of the command line after the runner's own tokens is passed to
// CreateProcessW unchanged, so the child sees exactly what was typed.
//
// Memory: GetProcessMemoryInfo of the child. Wine answers it from the Linux
// process's /proc/<pid>/status while that process lives (peak working set is
// VmHWM, a true peak; "peak pagefile" is only the current anonymous memory)
// and with zeros once it has exited. So with --poll the runner samples the
// child every millisecond while it runs and keeps the largest figures; the
// last sample before the exit holds the final VmHWM. Timed runs do not poll,
// so the sampling never costs the measured process any time.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>

// Skips one command-line token as Windows splits them (quotes group spaces).
static const wchar_t* SkipToken(const wchar_t* p)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool quoted = false;
    while (*p != 0 && (quoted || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'"')
            quoted = !quoted;
        ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

struct MemoryFigures {
    SIZE_T peakWorkingSet;
    SIZE_T peakPagefile;
};

static void Sample(HANDLE process, MemoryFigures* m)
{
    PROCESS_MEMORY_COUNTERS c;
    ZeroMemory(&c, sizeof c);
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(process, &c, sizeof c))
        return;
    if (c.PeakWorkingSetSize > m->peakWorkingSet)
        m->peakWorkingSet = c.PeakWorkingSetSize;
    if (c.PeakPagefileUsage > m->peakPagefile)
        m->peakPagefile = c.PeakPagefileUsage;
    if (c.PagefileUsage > m->peakPagefile)
        m->peakPagefile = c.PagefileUsage;
}

int wmain()
{
    const wchar_t* rest = SkipToken(GetCommandLineW());
    bool poll = false;
    if (wcsncmp(rest, L"--poll", 6) == 0 && (rest[6] == L' ' || rest[6] == 0)) {
        poll = true;
        rest = SkipToken(rest);
    }
    if (*rest == 0) {
        fprintf(stderr, "usage: measure.exe [--poll] program [arguments]\n");
        return 2;
    }
    // CreateProcessW may write into the command line: give it a copy.
    size_t n = wcslen(rest) + 1;
    wchar_t* commandLine = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
    memcpy(commandLine, rest, n * sizeof(wchar_t));

    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
        return 2;
    }
    MemoryFigures m = {0, 0};
    unsigned polls = 0;
    if (poll) {
        while (WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT) {
            Sample(pi.hProcess, &m);
            ++polls;
        }
    } else {
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    QueryPerformanceCounter(&end);
    // On Windows the figures stay readable after the exit; under Wine they
    // read 0 by now, and the polled ones stand.
    Sample(pi.hProcess, &m);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    double ms = (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
    printf("ms=%.1f exit=%lu peakws=%llu peakpf=%llu polls=%u\n", ms, code,
           (unsigned long long)m.peakWorkingSet, (unsigned long long)m.peakPagefile, polls);
    fflush(stdout);
    return 0;
}
