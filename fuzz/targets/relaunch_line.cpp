// The relaunch line: what the first process writes for its elevated copy,
// read back by the copy's own parsing (which refuses whatever a first
// process does not write), must give the same options, the same folder,
// masks and link path.
#include "fuzz_support.h"
#include "run/batch.h"
#include "run/command_line.h"
#include "run/elevation.h"
#include "run/items.h"
#include "run/run_state.h"
#include "run/copy_drives.h"
#include "base/path_helpers.h"
#include "base/rename_mask.h"
#include "config/settings.h"
#include <stdlib.h>

struct RunPicture {
    LinkKind fileKind, folderKind;
    bool quiet, useBase, copyAttributes, followLinkDirs;
    int levels, startIndex, doneCount;
    HWND owner;
    wchar_t* base;
    wchar_t* source;
    wchar_t* folder;
    wchar_t* nameMask;
    wchar_t* extMask;
    wchar_t* linkPath; // null when the item is passed over
};

static wchar_t* CopyOf(const WideString* s)
{
    return WideCopy(TextOf(s), s->length);
}

static wchar_t* LinkPathOf(const wchar_t* item)
{
    BatchBuffers b;
    AllocateBatchBuffers(&b);
    wchar_t* result = nullptr;
    if (ComposeLinkPath(item, &b))
        result = WideCopy(b.linkPath, WideLength(b.linkPath));
    FreeBatchBuffers(&b);
    return result;
}

// After LoadItems and SplitDestination: the state the batch runs on.
static RunPicture Picture()
{
    RunPicture p;
    p.fileKind = gFileKind;
    p.folderKind = gFolderKind;
    p.quiet = gQuiet;
    p.useBase = gUseBaseFolder;
    p.copyAttributes = gCopyAttributesToLinks;
    p.followLinkDirs = gFollowLinkDirs;
    p.levels = gLevels;
    p.startIndex = gStartIndex;
    p.doneCount = gDoneCount;
    p.owner = gOwnerWindow;
    p.base = CopyOf(&gBaseFolder);
    p.source = CopyOf(&gSource);
    p.folder = CopyOf(&gDestination);
    p.nameMask = CopyOf(&gNameMask);
    p.extMask = CopyOf(&gExtMask);
    p.linkPath = LinkPathOf(ItemPath(0));
    return p;
}

static void Release(RunPicture* p)
{
    FreeText(p->base);
    FreeText(p->source);
    FreeText(p->folder);
    FreeText(p->nameMask);
    FreeText(p->extMask);
    free(p->linkPath);
}

static bool HasQuote(const wchar_t* text)
{
    for (; *text != 0; ++text)
        if (*text == L'"')
            return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetRunState();
    FuzzInput in = MakeInput(data, size);
    uint8_t kinds = TakeByte(&in);
    uint8_t switches = TakeByte(&in);
    gFileKind = (LinkKind)(kinds % 5);
    gFolderKind = (LinkKind)((kinds / 5) % 5);
    gQuiet = switches & 1;
    bool nameInDestination = switches & 2;
    gUseBaseFolder = switches & 4;
    gCopyAttributesToLinks = switches & 8;
    gFollowLinkDirs = switches & 16;
    gLevels = (int)(TakeByte(&in) % 8) - 1;
    gStartIndex = 0;
    gDoneCount = TakeByte(&in) % 4;
    gOwnerWindow = (HWND)(INT_PTR)(TakeU32(&in) & 0xFFFFF);
    wchar_t* item = TakeText(&in, 600);
    wchar_t* destination = TakeText(&in, 600);
    wchar_t* base = TakeText(&in, 600);
    if (gUseBaseFolder)
        WideString::Assign(&gBaseFolder, base, WholeText);

    RunPicture first;
    bool started = item[0] != L'@' && LoadItems(item, destination, nameInDestination) == 1 && SplitDestination();
    if (started)
        first = Picture();
    // Read as a list line would be: a relative item makes the line carry
    // the folders it was read against, which the copy must take.
    if (started)
        NoteListLine(item, 0);
    WideString line = {nullptr, 0, 0};
    bool written = started && FormatRelaunchParameters(&line);
    if (started && !written)
        FUZZ_CHECK(HasQuote(first.base) || HasQuote(first.source) || HasQuote(first.folder) ||
                       HasQuote(first.nameMask) || HasQuote(first.extMask),
                   "only a double quote in a path keeps the relaunch line from being written");

    if (written) {
        // The copy's command line: its program path, then the parameters.
        WideString commandLine = {nullptr, 0, 0};
        WideString::Assign(&commandLine, L"\"C:\\Tools\\Quorvane.exe\" ", WholeText);
        WideString::Append(&commandLine, TextOf(&line), WholeText);
        FuzzShow("relaunch line", commandLine.data);
        FuzzShow("first source", first.source);
        FuzzShow("first folder", first.folder);
        FuzzShow("first name mask", first.nameMask);
        FuzzShow("first extension mask", first.extMask);
        MemFree(line.data);
        line.data = nullptr;
        ResetRunState();
        // The copy's own settings file says the opposite; the line decides.
        gCopyAttributesToLinks = !first.copyAttributes;
        gFollowLinkDirLevels = !first.followLinkDirs;
        CommandArgs args;
        int parsed = ParseCommandLine(commandLine.data, &args);
        FUZZ_CHECK(parsed == 0, "the relaunch line parses without the usage message");
        FUZZ_CHECK(gElevatedChild, "the copy knows it is the copy");
        FUZZ_CHECK(gFileKind == first.fileKind && gFolderKind == first.folderKind, "the link kinds come back");
        FUZZ_CHECK(gQuiet == first.quiet && gLevels == first.levels, "quiet and levels come back");
        FUZZ_CHECK(gStartIndex == first.startIndex && gDoneCount == first.doneCount, "the counters come back");
        FUZZ_CHECK(gOwnerWindow == first.owner, "the owner window comes back");
        FUZZ_CHECK(gCopyAttributesToLinks == first.copyAttributes && gFollowLinkDirLevels == first.followLinkDirs,
                   "the settings that change what is made come back from the line");
        // "/r=-" is the switch turned off, so a base folder whose text starts
        // with "-" comes back off; no full item path starts with "-", so the
        // two make the same links, which the link path shows.
        if (first.base[0] != L'-' || !first.useBase)
            FUZZ_CHECK(gUseBaseFolder == first.useBase, "the base folder switch comes back");
        if (first.useBase && gUseBaseFolder)
            FUZZ_CHECK(WideEqual(TextOf(&gBaseFolder), first.base), "the base folder comes back");
        // Masks longer than a link name can be (the name is cut at 260, and
        // no file system takes such a name) can make the written destination
        // too long for a full path: the copy's run then ends before the
        // batch, with no link, as the first process's attempt must fail.
        bool loaded = LoadItems(args.source, args.destination, args.nameInDestination) == 1;
        bool masksPastANameLength = WideLength(first.nameMask) + WideLength(first.extMask) + 1 >= LinkNameChars;
        FUZZ_CHECK(loaded || first.linkPath == nullptr || masksPastANameLength, "the copy finds the same item");
        if (loaded) {
            FUZZ_CHECK(WideEqual(TextOf(&gSource), first.source), "the source comes back");
            FUZZ_CHECK(SplitDestination(), "the copy's destination splits");
            FUZZ_CHECK(WideEqual(TextOf(&gDestination), first.folder), "the destination folder comes back");
            FUZZ_CHECK(WideEqual(TextOf(&gNameMask), first.nameMask), "the name mask comes back");
            FUZZ_CHECK(WideEqual(TextOf(&gExtMask), first.extMask), "the extension mask comes back");
            wchar_t* linkPath = LinkPathOf(ItemPath(0));
            FUZZ_CHECK((linkPath == nullptr) == (first.linkPath == nullptr), "the item is made or passed over alike");
            if (linkPath != nullptr)
                FUZZ_CHECK(WideEqual(linkPath, first.linkPath), "the link path comes back");
            free(linkPath);
        }
        MemFree(commandLine.data);
    }
    MemFree(line.data);
    if (started)
        Release(&first);
    FreeText(item);
    FreeText(destination);
    FreeText(base);
    return 0;
}
