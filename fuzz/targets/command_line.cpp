// The command line: tokens, options (/s link kinds, /~ internal options of
// the elevated copy) and the two positional arguments.
#include "fuzz_support.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "base/path_helpers.h"

static bool Inside(const wchar_t* p, const wchar_t* line, size_t n)
{
    return p >= line && p <= line + n;
}

static bool ValidKind(LinkKind kind)
{
    return (int)kind >= KindNative && (int)kind <= KindRelativeSymlinkIfPossible;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetRunState();
    FuzzInput in = MakeInput(data, size);
    wchar_t* text = TakeText(&in, 4096);
    size_t n = WideLength(text);

    CommandArgs args = {nullptr, nullptr, nullptr, false};
    int result = ParseCommandLine(text, &args);
    FUZZ_CHECK(result == 0 || result == ExitUsageAsked || result == ExitUsageMissingDestination ||
                   result == ExitRelaunchFailed,
               "the parser answers 0, 100, 101 or 4");
    if (result == ExitRelaunchFailed)
        FUZZ_CHECK(gElevatedChild, "only an internal option of the elevated copy is refused");
    FUZZ_CHECK(Inside(args.programPath, text, n) && Inside(args.source, text, n) && Inside(args.destination, text, n),
               "the arguments point into the command line");
    FUZZ_CHECK(args.programPath + WideLength(args.programPath) <= text + n, "the program path ends inside the line");
    FUZZ_CHECK(args.source + WideLength(args.source) <= text + n, "the source ends inside the line");
    FUZZ_CHECK(args.destination + WideLength(args.destination) <= text + n, "the destination ends inside the line");
    if (result != ExitRelaunchFailed)
        FUZZ_CHECK((result == ExitUsageMissingDestination) == (args.destination[0] == 0),
                   "101 exactly when the destination is missing");
    FUZZ_CHECK(ValidKind(gFileKind) && ValidKind(gFolderKind), "link kinds stay inside their five values");
    FUZZ_CHECK(gStartIndex >= 0, "the start index never points before the list");
    if (gStartIndex != 0 || gDoneCount != 0)
        FUZZ_CHECK(gElevatedChild, "only the internal options set the relaunch counters");
    if (gUseBaseFolder)
        FUZZ_CHECK(gBaseFolder.data != nullptr && gBaseFolder.data[gBaseFolder.length] == 0,
                   "a base folder is a terminated text");

    // One /s token on its own, with whatever follows the two letters.
    ResetRunState();
    wchar_t* option = TakeText(&in, 16);
    size_t m = WideLength(option);
    wchar_t* token = (wchar_t*)MemAlloc((m + 3) * sizeof(wchar_t));
    token[0] = L'/';
    token[1] = L's';
    for (size_t i = 0; i <= m; ++i)
        token[2 + i] = option[i];
    ParseLinkKindOption(token);
    FUZZ_CHECK(ValidKind(gFileKind) && ValidKind(gFolderKind), "a /s option gives one of the five kinds");
    MemFree(token);
    FreeText(option);
    FreeText(text);
    return 0;
}
