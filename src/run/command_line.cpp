#include "command_line.h"
#include "copy_drives.h"
#include "../links/held_folder.h"
#include "elevation.h"
#include "../base/path_helpers.h"
#include "../config/settings.h"
#include "../base/system_calls.h"

const char kUsageText[] =
    "Syntax:\n\nQuorvane[.exe] [<parameters>] {<src_file>|@<src_list_utf16>} <dst_path>\n\n"
    "Parameters:\n\n"
    "/l=0\n\tNumber of folder levels to create\n"
    "/s[f|d][?|r|r?], /s[f|d]<num>\n\tLink types for all objects or just folders or folders\n"
    "/r=<path>\n\tBase path to detect relative paths of items\n"
    "/b\n\tBlock TC window\n"
    "/n\n\tDestination path contains name (for single item)\n"
    "/q\n\tQuiet mode (no dialogs)\n\n"
    "Example of Total Commander command:\n\n"
    "Quorvane.exe /b /r=\"%P\" \"@%WL\" \"%T\"";

void ShowUsage()
{
    MessageBoxA(BoxOwner(), kUsageText, "Quorvane", MB_OK | MB_ICONINFORMATION);
}

static LinkKind KindFromCode(const wchar_t* code)
{
    wchar_t c = code[0];
    if (c >= L'1' && c <= L'5')
        return (LinkKind)(c - L'1');
    if (c == L'-')
        return KindNative;
    if (c == L'?')
        return KindSymlinkIfNecessary;
    if (c == L'r')
        return code[1] == L'?' ? KindRelativeSymlinkIfPossible : KindRelativeSymlink;
    return KindSymlink;
}

void ParseLinkKindOption(wchar_t* token)
{
    CharLowerW(token);
    wchar_t target = token[2];
    if (target == L'f') {
        gFileKind = KindFromCode(token + 3);
    } else if (target == L'd') {
        gFolderKind = KindFromCode(token + 3);
    } else {
        LinkKind kind = KindFromCode(token + 2);
        gFileKind = kind;
        gFolderKind = kind;
    }
}

// The text from the fourth character, or "" when the token is shorter.
static const wchar_t* TextAfter(const wchar_t* token, int index)
{
    for (int i = 0; i < index; ++i)
        if (token[i] == 0)
            return token + i;
    return token + index;
}

// A number exactly as a first process writes it with %d: what reads back
// and prints again as the same text.
static bool ReadWrittenNumber(const wchar_t* text, int* value)
{
    if (TextLength(text) > 11)
        return false;
    *value = ParseDecimal(text);
    wchar_t written[16];
    wsprintfW(written, L"%d", *value);
    return SameText(text, written);
}

// "<length>" or "<length>,<identity>": the destination's folder the copy
// holds.
static bool NoteHeldFolderOption(const wchar_t* value)
{
    wchar_t number[16];
    TextCount n = 0;
    while (value[n] != 0 && value[n] != L',' && n < 15) {
        number[n] = value[n];
        ++n;
    }
    number[n] = 0;
    if (value[n] != 0 && value[n] != L',')
        return false;
    int length = 0;
    if (!ReadWrittenNumber(number, &length))
        return false;
    return NoteHeldFolder(length, value[n] == L',' ? value + n + 1 : nullptr);
}

// The options only the first process writes for its elevated copy. The
// copy trusts none of them: one that is not exactly what a first process
// writes (an unknown letter, no "=", a number in another spelling, a
// negative count, an option given twice, a drive or folder that is not a
// full one) makes the run end before anything is made. False then.
static bool ParseInternalOption(const wchar_t* token, unsigned* seen)
{
    if (!gElevatedChild) {
        // The settings that change what is made come from the line only:
        // the settings file may lie where the user can write, and could
        // have changed since the consent. Off unless the line says so.
        gCopyAttributesToLinks = false;
        gFollowLinkDirLevels = false;
    }
    gElevatedChild = true;
    gCanElevate = false;
    wchar_t which = token[2];
    if (which == 0 || token[3] != L'=')
        return false;
    const wchar_t* value = token + 4;
    if (which == L'd')
        return NoteCopyDrive(value);
    if (which == L'c' || which == L'f')
        return NoteCopyFolder(which, value);

    const wchar_t kOnce[] = L"12haksbi";
    int slot = -1;
    for (int i = 0; kOnce[i] != 0; ++i)
        if (which == kOnce[i])
            slot = i;
    if (slot < 0 || (*seen & (1u << slot)) != 0)
        return false;
    *seen |= 1u << slot;
    if (which == L's')
        return NoteListDigest(value);
    if (which == L'b')
        return NoteListCount(value);
    if (which == L'i')
        return NoteHeldFolderOption(value);
    int number = 0;
    if (!ReadWrittenNumber(value, &number))
        return false;
    if (which == L'h') {
        // Widened from 32 bits with its sign, as the handle was narrowed.
        gOwnerWindow = (HWND)(INT_PTR)number;
        return true;
    }
    if (number < 0)
        return false;
    if (which == L'a' || which == L'k') {
        if (number > 1)
            return false;
        if (which == L'a')
            gCopyAttributesToLinks = number != 0;
        else
            gFollowLinkDirLevels = number != 0;
        return true;
    }
    if (which == L'1')
        gStartIndex = number;
    else
        gDoneCount = number;
    return true;
}

// False for an internal option the copy must not trust.
static bool ParseOption(wchar_t* token, CommandArgs* args, unsigned* internalSeen)
{
    wchar_t letter = token[1];
    if (letter >= L'A' && letter <= L'Z')
        letter = (wchar_t)(letter - L'A' + L'a');
    wchar_t third = letter != 0 ? token[2] : 0;
    switch (letter) {
    case L'?':
        break;
    case L'b':
        gOwnerWindow = third == L'-' ? nullptr : gSys.FindWindowExA(nullptr, nullptr, "TTOTAL_CMD", nullptr);
        break;
    case L'l':
        gLevels = ParseDecimal(TextAfter(token, 3));
        break;
    case L'n':
        args->nameInDestination = third != L'-';
        break;
    case L'q':
        gQuiet = third != L'-';
        break;
    case L'r':
        if (third == L'=' && token[3] != L'-') {
            gUseBaseFolder = true;
            WideString::Assign(&gBaseFolder, token + 3, WholeText);
        } else {
            gUseBaseFolder = false;
        }
        break;
    case L's':
        ParseLinkKindOption(token);
        break;
    case L'~':
        return ParseInternalOption(token, internalSeen);
    default:
        break;
    }
    return true;
}

int ParseCommandLine(wchar_t* commandLine, CommandArgs* args)
{
    wchar_t* cursor = commandLine;
    args->programPath = NextCommandToken(&cursor);
    args->nameInDestination = false;
    bool usageAsked = false;
    bool trusted = true;
    unsigned internalSeen = 0;
    wchar_t* token = NextCommandToken(&cursor);
    while (token[0] == L'/') {
        if (token[1] == L'?')
            usageAsked = true;
        if (!ParseOption(token, args, &internalSeen))
            trusted = false;
        token = NextCommandToken(&cursor);
    }
    args->source = token;
    args->destination = NextCommandToken(&cursor);
    if (!trusted)
        return ExitRelaunchFailed;
    if (args->destination[0] == 0)
        return ExitUsageMissingDestination;
    return usageAsked ? ExitUsageAsked : 0;
}
