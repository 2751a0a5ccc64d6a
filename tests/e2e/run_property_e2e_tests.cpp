// A property check of the whole run: many small random runs, each compared
// with what the user was promised. Random trees (dotted names, spaces,
// empty folders), sources spelled with "\" and "/", "." and "..", trailing
// and doubled separators, relative lines and repeated lines; base folders
// on, off and not a prefix; rename masks; folder levels; failures given
// through the seam (access denied, a file in the way, a refused reparse
// point) and random answers (Ignore, Ignore all, Retry with a relaunch into
// the elevated copy, which runs in this process too, Abort). Names Windows
// would read otherwise are drawn too: device names with and without
// extensions in any case, colons, trailing dots and spaces in the folders
// of the destination, the base folder and the items, and destinations typed
// into the dialog (the real dialog, its OK pressed with the typed text).
// Under Wine some runs lie on a drive substituted for the case's folder,
// with lines relative to a current folder on it or to the drive's own
// folder; the copy then runs as in another logon session, without that
// drive, that current folder and that drive folder, and sometimes with the
// letter meaning another folder there (it must then end with 4 and change
// nothing); some have the current folder at the drive's root and lines
// relative to the own folder of the drive the letter stands on. Some lists
// are rewritten as the copy starts, as another program of the user could
// while the consent prompt is up: the copy must refuse them, end with 4,
// change nothing and say so. For every run:
//  - nothing outside the destination folder is created or changed;
//  - every object made in it is one that an item, the masks and the base
//    folder call for, and links to the right target;
//  - a run that was not aborted made every link it was asked for, or
//    reported it (in either process), or was told to ignore all; a run
//    that ends with 0 passed no item over;
//  - the copy takes every line a first process writes (no 4), except where
//    its letter means another folder or its list was rewritten.
// QUORVANE_PROPERTY_CASES (default 300) and QUORVANE_PROPERTY_SEED
// (default 1) choose the cases; QUORVANE_PROPERTY_CASE replays one case by
// the seed a failure prints. scripts/property-check.sh runs any number.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "base/system_calls.h"
#include "run/entry.h"
#include "run/run_state.h"
#include "test_support.h"
#include "nested_copy.h"
#include "held_calls.h"
#include "platform.h"
#include "session_drives.h"

namespace {

struct Random {
    unsigned long long state;
    unsigned Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (unsigned)(state >> 33);
    }
    int Below(int n) { return (int)(Next() % (unsigned)n); }
    bool Chance(int percent) { return Below(100) < percent; }
};

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = (wchar_t)towlower(c);
    return s;
}

// ---- The tree -------------------------------------------------------------

struct Node {
    std::wstring name;
    bool folder;
    std::vector<Node> children;
};

const wchar_t* const kNames[] = {L"a.txt", L"b",       L"x y.txt", L"..x",  L".cfg",   L"c_old.txt", L"ax.dat",
                                 L"bx",    L".hidden", L"a.b.c",   L"Make", L"d e",    L"ex.d",      L"q.txt",
                                 L"..",    L"sub",     L"ab.txt",  L"ac.txt", L"t_old.md", L"con",    L"Nul.txt",
                                 L"aux .d", L"LPT1",   L"com\u00B9.x", L"conin$", L"x.", L"sp ",   L"e. ."};

void Grow(Random* r, Node* folder, int depth, bool foldersOnly)
{
    int count = r->Below(depth == 0 ? 4 : 3) + (depth == 0 ? 1 : 0);
    std::set<std::wstring> used;
    for (int i = 0; i < count; ++i) {
        std::wstring name = kNames[r->Below(sizeof(kNames) / sizeof(kNames[0]))];
        if (name == L".." || !used.insert(Lower(name)).second)
            continue;
        Node child{name, foldersOnly || (depth < 2 && r->Chance(40)), {}};
        if (child.folder && r->Chance(75))
            Grow(r, &child, depth + 1, foldersOnly);
        folder->children.push_back(child);
    }
}

void Create(const std::wstring& path, const Node& node)
{
    for (const Node& c : node.children) {
        std::wstring p = path + L"\\" + c.name;
        if (c.folder) {
            CreateDirectoryW((L"\\\\?\\" + p).c_str(), nullptr);
            Create(p, c);
        } else {
            HANDLE h = CreateFileW((L"\\\\?\\" + p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(h, p.c_str(), (DWORD)(p.size() * 2), &written, nullptr);
            CloseHandle(h);
        }
    }
}

// Every node with its path below the root folder.
void Flatten(const Node& node, const std::wstring& path, std::vector<std::pair<std::wstring, const Node*>>* out)
{
    for (const Node& c : node.children) {
        out->push_back({path + L"\\" + c.name, &c});
        Flatten(c, path + L"\\" + c.name, out);
    }
}

// ---- What is on disk ----------------------------------------------------------

struct Entry {
    bool folder;
    bool reparse;
    unsigned long long size;
};

void Walk(const std::wstring& path, const std::wstring& skip, std::map<std::wstring, Entry>* out)
{
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW((L"\\\\?\\" + path + L"\\*").c_str(), &e);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring n = e.cFileName;
        if (n == L"." || n == L"..")
            continue;
        std::wstring p = path + L"\\" + n;
        if (Lower(p) == skip)
            continue;
        bool folder = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool reparse = (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        (*out)[Lower(p)] = {folder, reparse, ((unsigned long long)e.nFileSizeHigh << 32) | e.nFileSizeLow};
        if (folder && !reparse)
            Walk(p, skip, out);
    } while (FindNextFileW(h, &e));
    FindClose(h);
}

unsigned long long Identity(const std::wstring& path)
{
    return FileIdentity(L"\\\\?\\" + path);
}

// ---- The promise ------------------------------------------------------------

enum ExpectKind { ExpectHardLink, ExpectJunction, ExpectFolder };

struct Expectation {
    std::wstring link, target;
    ExpectKind kind;
    int parent;        // index of the duplicated folder it lies in, or -1
};

// The mask language: literals replace, '?' copies one, the first '*' the
// rest, after which everything is literal.
std::wstring ApplyMask(const std::wstring& source, const std::wstring& mask, size_t room)
{
    std::wstring out;
    size_t s = 0, m = 0;
    int state = 0;
    while (out.size() + 1 < room) {
        if (state == 0) {
            if (m == mask.size())
                break;
            wchar_t c = mask[m++];
            if (c == L'*')
                state = 1;
            else if (c == L'?') {
                if (s < source.size())
                    out += source[s++];
            } else {
                out += c;
                if (s < source.size())
                    ++s;
            }
        } else if (state == 1) {
            if (s < source.size())
                out += source[s++];
            else
                state = 2;
        } else {
            if (m == mask.size())
                break;
            out += mask[m++];
        }
    }
    return out;
}

// Windows' rules for a name it is given in the ordinary way: none it would
// read as a device (before the first dot, trailing spaces dropped, any
// case), as a stream or a wildcard, or would shorten.
bool WindowsKeeps(const std::wstring& name)
{
    if (name.empty() || name.back() == L'.' || name.back() == L' ')
        return false;
    for (wchar_t c : name)
        if (c < 0x20 || std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos)
            return false;
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem)
        c = (wchar_t)towupper(c);
    static const std::set<std::wstring> devices = [] {
        std::set<std::wstring> d = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
        for (const wchar_t* port : {L"COM", L"LPT"})
            for (wchar_t digit : std::wstring(L"123456789\u00B9\u00B2\u00B3"))
                d.insert(port + std::wstring(1, digit));
        return d;
    }();
    return devices.count(stem) == 0;
}

// A folder of the destination or base folder as Windows reads it: its
// trailing dots and spaces go; "" when nothing is left, or when it holds a
// colon or names a device (the run then ends before any link).
std::wstring WindowsFolderForm(std::wstring name)
{
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    if (name.empty() || name.find(L':') != std::wstring::npos || !WindowsKeeps(name))
        return L"";
    return name;
}

// The link's name, or "" when none is left or Windows would read it
// otherwise.
std::wstring LinkName(const std::wstring& name, const std::wstring& nameMask, const std::wstring& extMask)
{
    size_t dot = name.rfind(L'.');
    std::wstring base = dot == std::wstring::npos ? name : name.substr(0, dot);
    std::wstring out = ApplyMask(base, nameMask, 260);
    if (dot != std::wstring::npos && 260 - out.size() >= 3)
        out += L"." + ApplyMask(name.substr(dot + 1), extMask, 259 - out.size());
    while (!out.empty() && (out.back() == L'.' || out.back() == L' '))
        out.pop_back();
    return WindowsKeeps(out) ? out : L"";
}

// Entries of duplicated folders that Windows would name otherwise: passed
// over, by the index of the folder they lie in.
std::vector<int> gEntriesPassedOver;

void Promise(std::vector<Expectation>* out, const std::wstring& link, const std::wstring& target, const Node* node,
             int levels, int parent)
{
    if (node->folder && levels != 0) {
        out->push_back({link, target, ExpectFolder, parent});
        int self = (int)out->size() - 1;
        for (const Node& c : node->children) {
            if (!WindowsKeeps(c.name)) {
                gEntriesPassedOver.push_back(self);
                continue;
            }
            Promise(out, link + L"\\" + c.name, target + L"\\" + c.name, &c, levels - 1, self);
        }
    } else {
        out->push_back({link, target, node->folder ? ExpectJunction : ExpectHardLink, parent});
    }
}

// ---- The seam -------------------------------------------------------------

struct Box {
    std::wstring link;
    bool inCopy;
    int answer;
};

struct CaseSeam {
    Random answers;
    std::map<std::wstring, bool> refused;  // link paths (lower case) refused with 5 or 50, and
                                           // whether the copy is refused too
    std::set<std::wstring> inTheWay;       // files put at link paths before the run
    std::map<std::wstring, std::wstring> junctions; // link path -> target, as written
    std::wstring opened;                   // the link object opened last
    std::vector<Box> boxes;
    bool ignoreAll;
    int copyRetries;
    // The case's drive: a letter substituted for its root folder in the
    // first process's session; 0 when the case has none.
    wchar_t letter;
    std::wstring root, other;
    bool conflict;                          // the copy's session has the letter for other
    std::map<std::wstring, Entry> atCopyStart;
    // A list rewritten while the consent prompt is up (another program of
    // the user): the file, and the text written as the copy starts.
    std::wstring rewrittenList, rewrittenText;
    bool rewrittenWithMark;
    int refusalBoxes;                       // boxes of a copy that refused its run
};
CaseSeam gCase;

// A path on the case's drive as the folder it names.
std::wstring Physical(const std::wstring& path)
{
    if (gCase.letter != 0 && path.size() >= 2 && (path[0] | 0x20) == (gCase.letter | 0x20) && path[1] == L':')
        return gCase.root + path.substr(2);
    return path;
}

std::wstring Plain(const std::wstring& longPath)
{
    if (longPath.rfind(L"\\\\?\\", 0) == 0)
        return Physical(longPath.substr(4));
    return Physical(longPath);
}

bool IsRefused(LPCWSTR longPath)
{
    auto at = gCase.refused.find(Lower(Plain(longPath)));
    return at != gCase.refused.end() && (!gNestedCopy.running || at->second);
}

BOOL WINAPI CaseCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    if (IsRefused(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return CreateDirectoryW(path, security);
}

BOOL WINAPI CaseHardLink(LPCWSTR link, LPCWSTR target, LPSECURITY_ATTRIBUTES security)
{
    if (IsRefused(link)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return CreateHardLinkW(link, target, security);
}

HANDLE WINAPI CaseCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                             DWORD flags, HANDLE templateFile)
{
    gCase.opened = Plain(path);
    return CreateFileW(path, access, share, security, how, flags, templateFile);
}

// The reparse point a real system would write: the junction's target is
// noted; a refused one fails as the system refuses.
BOOL WINAPI CaseDeviceIoControl(HANDLE, DWORD, LPVOID in, DWORD inSize, LPVOID, DWORD, LPDWORD returned, LPOVERLAPPED)
{
    if (returned != nullptr)
        *returned = 0;
    if (IsRefused(gCase.opened.c_str())) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const BYTE* b = (const BYTE*)in;
    if (inSize < 16)
        return FALSE;
    USHORT offset = *(const USHORT*)(b + 8), length = *(const USHORT*)(b + 10);
    std::wstring substitute((const wchar_t*)(b + 16 + offset), length / 2);
    if (substitute.rfind(L"\\??\\", 0) == 0)
        substitute = substitute.substr(4);
    gCase.junctions[Lower(gCase.opened)] = Physical(substitute);
    SetLastError(0);
    return TRUE;
}

int PickAnswer()
{
    int pick = gCase.answers.Below(100);
    if (pick < 40)
        return IDIGNORE;
    if (pick < 45) {
        gCase.ignoreAll = true;
        return 100; // the added Ignore-all button
    }
    if (pick < 80) {
        // The copy retries by itself; a refusal that stays would be asked
        // about without end.
        if (gNestedCopy.running && ++gCase.copyRetries > 2)
            return IDIGNORE;
        return IDRETRY;
    }
    return IDABORT;
}

int WINAPI CaseMessageBox(HWND, LPCWSTR text, LPCWSTR, UINT type)
{
    // The dialog's warning that partial paths will be off: the user goes on.
    if ((type & 0xF) == MB_OKCANCEL)
        return IDOK;
    // What a copy refused: it only says so.
    if ((type & 0xF) == MB_OK) {
        ++gCase.refusalBoxes;
        return IDOK;
    }
    std::wstring t = text;
    size_t start = t.find(L'\n') + 1;
    int answer = PickAnswer();
    gCase.boxes.push_back({Lower(Physical(t.substr(start, t.find(L"\n\n") - start))), gNestedCopy.running, answer});
    return answer;
}


DWORD WINAPI CaseWindows10() { return 0x47BB0A00u | 10; }

// The destination a case types into the dialog; empty: OK as it opens.
std::wstring gTypedDestination;
DLGPROC gDialogProc;
const UINT GiveUp = WM_APP + 25;

// The real dialog: the destination is typed and OK pressed; an OK that
// leaves it open is given up with Cancel.
INT_PTR CALLBACK TypingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == GiveUp) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    INT_PTR result = gDialogProc(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(dialog, 1002, gTypedDestination.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        PostMessageW(dialog, GiveUp, 0, 0);
    }
    return result;
}

INT_PTR WINAPI CaseConfirmDialog(HINSTANCE instance, LPCDLGTEMPLATEW resource, HWND owner, DLGPROC proc, LPARAM param)
{
    if (gTypedDestination.empty())
        return IDOK;
    gDialogProc = proc;
    return DialogBoxIndirectParamW(instance, resource, owner, TypingDialogProc, param);
}




// A free drive letter for the cases' drive; 0 where none can be made.
wchar_t gCaseLetter;

// Under Wine, the checks' trees lie on C: and their drive letter is R:,
// whose volume serial the test prefix gives C: (scripts/wine-env.sh): a
// folder keeps its serial whether or not this process has yet seen the
// letter come or go. A hidden letter stays defined for an empty folder.
const wchar_t kCaseLetter = L'R';

std::wstring PropertyRoot(const std::wstring& name)
{
    return UnderWine() ? MakeTempDirUnder(L"C:", name) : MakeTempDir(name);
}

// The case letter, parked on an empty folder of root; 0 outside Wine. Under
// Wine, why says what is wrong when the letter cannot be had or would not
// keep the serial of C:: the checks never run without their drive cases.
wchar_t ParkCaseLetter(const std::wstring& root, std::string* why)
{
    if (!UnderWine())
        return 0;
    std::wstring drive = std::wstring(1, kCaseLetter) + L":\\";
    // The prefix is the project's own: a letter left by a check that was
    // ended half way is taken back.
    if (GetDriveTypeW(drive.c_str()) != DRIVE_NO_ROOT_DIR)
        RemoveWineDrive((wchar_t)(kCaseLetter | 0x20));
    std::wstring parking = root + L"\\parked";
    CreateDirectoryW(parking.c_str(), nullptr);
    ParkHiddenDrivesIn(parking);
    if (GetDriveTypeW(drive.c_str()) != DRIVE_NO_ROOT_DIR || !ShowSessionDrive(kCaseLetter, L"\\??\\" + parking)) {
        *why = "the drive letter R: cannot be had in the test prefix";
        return 0;
    }
    HideSessionDrive(kCaseLetter);
    // Read once this process has seen the letter: before, R:\ would show
    // the serial of the drive above it.
    Sleep(1100);
    if (VolumeSerial(drive) != VolumeSerial(L"C:\\")) {
        *why = "R: and C: report other volume serials: start the test prefix with scripts/wine-env.sh";
        ForgetParkedDrives();
        return 0;
    }
    return kCaseLetter;
}

// Nothing is made through a letter while it is parked.
bool ParkingEmpty(const std::wstring& root)
{
    std::map<std::wstring, Entry> parked;
    Walk(root + L"\\parked", L"", &parked);
    return parked.empty();
}

// The copy as started with "runas": in the folder it was given, without the
// first process's drive folders and without its drive, which the copy's
// session may even have for another folder.
void RewriteListAtCopyStart()
{
    if (gCase.rewrittenList.empty())
        return;
    WriteUtf16File(gCase.rewrittenList, gCase.rewrittenText, gCase.rewrittenWithMark);
    Walk(gCase.root, L"", &gCase.atCopyStart);
}

void EnterCopySession()
{
    RewriteListAtCopyStart();
    if (gCase.letter == 0)
        return;
    SetCurrentDirectoryW(gNestedCopy.directory.c_str());
    ForgetDriveFolders();
    HideSessionDrive(gCase.letter);
    if (gCase.conflict) {
        Walk(gCase.root, L"", &gCase.atCopyStart);
        ShowSessionDrive(gCase.letter, L"\\??\\" + gCase.other);
    }
}

// ---- One case ---------------------------------------------------------------

// Some lists are rewritten as the copy starts: to another line (a file
// outside the tree, made now so that the run itself adds nothing), or to
// as many bytes with one letter in another case. The copy must refuse
// either, make nothing and end with 4.
std::wstring gListAsRead;
bool gListMarkAsRead;
void DrawRewrittenList(Random* r, const std::wstring& root, const std::wstring& lines, bool mark)
{
    gListAsRead.clear();
    if (!r->Chance(10))
        return;
    gListAsRead = lines;
    gListMarkAsRead = mark;
    std::wstring text = lines;
    if (r->Chance(50)) {
        WriteAnsiFile(root + L"\\other\\planted.txt", "not an item");
        text += root + L"\\other\\planted.txt\r\n";
    } else {
        size_t at = text.find_first_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        text[at] = (wchar_t)(text[at] ^ 0x20);
    }
    gCase.rewrittenText = text;
    gCase.rewrittenWithMark = mark;
}

// A path written as a user or a file manager might: separators of either
// kind, "." and "x\.." components, doubled and trailing separators.
std::wstring Spell(Random* r, const std::wstring& path, bool allowTrailing, const std::wstring& relativeTo)
{
    std::wstring text = path;
    if (!relativeTo.empty() && r->Chance(20) && Lower(path).rfind(Lower(relativeTo) + L"\\", 0) == 0)
        text = path.substr(relativeTo.size() + 1);
    bool slashes = r->Chance(30), mixed = r->Chance(30);
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c != L'\\') {
            out += c;
            continue;
        }
        wchar_t sep = mixed ? (r->Chance(50) ? L'/' : L'\\') : (slashes ? L'/' : L'\\');
        out += sep;
        if (i > 2 && r->Chance(8))
            out += std::wstring(L".") + sep;
        if (i > 2 && r->Chance(5))
            out += std::wstring(L"zz") + sep + L".." + sep;
        if (r->Chance(5))
            out += sep;
    }
    if (allowTrailing && r->Chance(15))
        out += r->Chance(50) ? L"\\" : L"/";
    return out;
}

std::wstring Quote(const std::wstring& s) { return L"\"" + s + L"\""; }

struct Outcome {
    bool ok;
    std::string why;
};

std::string Narrow(const std::wstring& text)
{
    std::string p;
    for (wchar_t c : text)
        p += c < 0x80 ? (char)c : '?';
    return p;
}

// What a failed case did, for its report.
std::wstring gCaseStory;

Outcome Fail(const std::string& why, const std::wstring& path)
{
    return {false, why + ": " + Narrow(path) + "\n" + Narrow(gCaseStory)};
}

Outcome RunCase(unsigned long long seed, const std::wstring& root, HMODULE image)
{
    Random r{seed * 0x9E3779B97F4A7C15ull + 7};
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    std::wstring src = root + L"\\src", dst = root + L"\\dst", other = root + L"\\other";
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW(dst.c_str(), nullptr);
    CreateDirectoryW(other.c_str(), nullptr);

    Node tree{L"src", true, {}};
    Grow(&r, &tree, 0, r.Chance(15));
    Create(src, tree);
    std::vector<std::pair<std::wstring, const Node*>> nodes;
    Flatten(tree, src, &nodes);
    if (nodes.empty())
        return {true, ""};

    // Items: one to three objects, in list order, perhaps one twice.
    std::vector<std::pair<std::wstring, const Node*>> items;
    int count = 1 + r.Below(3);
    for (int i = 0; i < count; ++i)
        items.push_back(nodes[r.Below((int)nodes.size())]);
    if (r.Chance(10))
        items.push_back(items[0]);
    bool single = items.size() == 1 && r.Chance(50);

    // On the case's drive: every path of the run is spelled on it, and a
    // line under src may be relative to the current folder K:\src (mode 0)
    // or, with the current folder elsewhere, to K:'s own folder K:\src
    // (mode 1).
    bool onDrive = gCaseLetter != 0 && r.Chance(35);
    // Mode 2: the current folder is the drive's root K:\, and a line under
    // src is relative to the own folder (src) of the drive K: stands on:
    // in the copy, which starts in K:'s target, that drive is the current
    // one.
    int driveMode = r.Below(3);
    std::wstring standsOn = std::wstring(1, (wchar_t)(root[0] & ~0x20)) + L":";
    bool conflict = onDrive && r.Chance(20);
    auto spell = [&](const std::wstring& path, bool allowTrailing, bool relative) {
        if (!onDrive)
            return Spell(&r, path, allowTrailing, relative ? root : L"");
        std::wstring drive = std::wstring(1, gCaseLetter) + L":";
        if (relative && Lower(path).rfind(Lower(src) + L"\\", 0) == 0 && r.Chance(40)) {
            std::wstring rest = Spell(&r, path.substr(src.size() + 1), allowTrailing, L"");
            return driveMode == 0 ? rest : driveMode == 1 ? drive + rest : standsOn + rest;
        }
        return Spell(&r, drive + path.substr(root.size()), allowTrailing, L"");
    };

    int levels = std::vector<int>{0, 1, 2, -1}[r.Below(4)];
    bool quiet = r.Chance(30);
    std::wstring options = L"/l=" + std::to_wstring(levels) + (r.Chance(50) ? L" /sf-" : L" /sf?") + L" /sd-";
    if (quiet)
        options += L" /q";

    // A path the run must not take: it ends with 3 before any link.
    bool endsAtTheDoor = false;
    // The base folder, and the text the items are compared with.
    int baseMode = r.Below(6);
    // Lines on another letter than the base folder's are compared with it
    // by their text: mode 2 only without a base folder.
    if (driveMode == 2 && baseMode != 0)
        driveMode = r.Below(2);
    std::wstring baseText;
    std::wstring firstParent = items[0].first.substr(0, items[0].first.rfind(L'\\') + 1);
    if (baseMode == 1) {
        options += L" /r=";
        baseText = firstParent;
    } else if (baseMode >= 2) {
        std::wstring base = baseMode == 2 || baseMode == 3 ? src : baseMode == 4 ? other : firstParent;
        if (baseMode == 5 && base.size() > 1)
            base.pop_back();
        std::wstring spelled = spell(base, false, false);
        // Names compare without case: the base folder in another case.
        if (r.Chance(20))
            for (wchar_t& c : spelled)
                if (c < 0x80 && iswalpha(c) && r.Chance(50))
                    c = (wchar_t)(iswlower(c) ? towupper(c) : towlower(c));
        // The base folder keeps the names the items keep: "src." and
        // "src. " are folders of their own, below which no item lies; a
        // device folder is no base folder at all.
        std::wstring kept;
        if (r.Chance(15)) {
            kept = r.Chance(50) ? L"." : L". ";
            spelled += kept;
        } else if (r.Chance(6)) {
            spelled += r.Chance(50) ? L"\\nul" : L"\\Com1.d";
            endsAtTheDoor = true;
        }
        bool trailing = baseMode == 2 || (baseMode == 5);
        if (trailing)
            spelled += r.Chance(50) ? L"\\" : L"/";
        options += L" /r=" + Quote(spelled);
        baseText = base + kept + (trailing ? L"\\" : L"");
    }

    // The base folder as the run reads it, the first item's folder as well:
    // in the items' own form; one with a folder Windows reads as a device
    // ends the run.
    for (size_t at = 3; baseMode != 0 && at < baseText.size();) {
        size_t end = baseText.find(L'\\', at);
        if (end == std::wstring::npos)
            end = baseText.size();
        if (end > at && WindowsFolderForm(baseText.substr(at, end - at)).empty())
            endsAtTheDoor = true;
        at = end + 1;
    }

    // The destination: its own mask with /n, or the default name; typed into
    // the dialog, always with its mask. Its folders are read as Windows
    // reads them; one it would read as a device or a stream ends the run.
    const wchar_t* const masks[] = {L"*", L"*.*", L"*.", L"a*", L"?x*", L"*_old.*", L"con", L"Nul.*", L"*:s",
                                    L"lpt\u00B2*", L"*. "};
    bool typed = !quiet && r.Chance(25);
    bool destinationRefused = false;
    bool named = typed || r.Chance(60);
    std::wstring destination = dst, linkFolder = dst;
    if (r.Chance(25)) {
        const wchar_t* const folders[] = {L"sub.", L"sp ", L"d. .", L"ok", L"con", L"Aux.d", L"x:y", L"LPT\u00B3 "};
        std::wstring folder = folders[r.Below(8)];
        destination += L"\\" + folder;
        if (WindowsFolderForm(folder).empty())
            destinationRefused = true;
        else
            linkFolder += L"\\" + WindowsFolderForm(folder);
    }
    bool placeholderLevel = r.Chance(30);
    if (placeholderLevel)
        destination += L"\\*";
    std::wstring nameMask = L"*", extMask = L"*";
    // A typed destination with nothing, "." or ".." after its last
    // backslash names no link.
    bool noName = typed && r.Chance(12);
    if (noName) {
        destination += std::vector<const wchar_t*>{L"\\", L"\\.", L"/.."}[r.Below(3)];
    } else if (named) {
        std::wstring mask = masks[r.Below(11)];
        destination += L"\\" + mask;
        size_t dot = mask.find(L'.');
        nameMask = mask.substr(0, dot);
        extMask = dot == std::wstring::npos ? L"" : mask.substr(dot + 1);
    } else if (items.size() == 1) {
        std::wstring name = items[0].second->name;
        size_t dot = name.find(L'.');
        nameMask = name.substr(0, dot);
        extMask = dot == std::wstring::npos ? L"" : name.substr(dot + 1);
    }

    // The source argument: the item itself or a list file.
    std::wstring source;
    gListAsRead.clear();
    if (single) {
        source = spell(items[0].first, true, true);
    } else {
        std::wstring lines;
        for (const auto& item : items)
            lines += spell(item.first, true, true) + (r.Chance(50) ? L"\r\n" : L"\n");
        bool mark = r.Chance(50);
        WriteUtf16File(root + L"\\list.txt", lines, mark);
        source = L"@" + spell(root + L"\\list.txt", false, true);
        DrawRewrittenList(&r, root, lines, mark);
    }

    // The base folder is on when the dialog's checkbox is: the command line
    // switched it on and the destination the dialog opens with and the one
    // typed have a place for partial paths (the warning is answered OK).
    auto placeholder = [](const std::wstring& mask, bool level) { return level || (!mask.empty() && mask[0] == L'*'); };
    if (typed && baseMode != 0) {
        bool opened = items.size() > 1;
        if (!opened || noName || !placeholder(nameMask, placeholderLevel))
            baseMode = 0;
    }

    // What the run is asked for.
    std::vector<Expectation> promised;
    gEntriesPassedOver.clear();
    bool anyPassedOver = false;
    // The code of a run that ends before any link: a path it must not take
    // ends it with 3, the dialog does not close on such a destination (the
    // user then cancels, 1), and a typed destination without a name ends it
    // with 3.
    int earlyCode = endsAtTheDoor ? 3 : destinationRefused ? (typed ? 1 : 3) : noName ? 3 : -1;
    for (const auto& item : items) {
        if (earlyCode != -1)
            break;
        const std::wstring& path = item.first;
        size_t slash = path.rfind(L'\\');
        std::wstring partial;
        bool passedOver = false;
        if (baseMode != 0 && Lower(path).compare(0, baseText.size(), Lower(baseText)) == 0) {
            size_t start = baseText.size();
            if (start < path.size() && path[start] == L'\\')
                ++start;
            if (start > slash + 1)
                passedOver = true;
            else if (start < slash)
                partial = path.substr(start, slash - start);
        }
        // Every folder of the partial path is made: each must be a name
        // Windows keeps.
        for (size_t at = 0; !partial.empty() && at <= partial.size();) {
            size_t end = partial.find(L'\\', at);
            if (end == std::wstring::npos)
                end = partial.size();
            passedOver = passedOver || !WindowsKeeps(partial.substr(at, end - at));
            at = end + 1;
        }
        std::wstring name = LinkName(item.second->name, nameMask, extMask);
        if (name.empty() || passedOver) {
            anyPassedOver = true;
            continue;
        }
        Promise(&promised, linkFolder + (partial.empty() ? L"" : L"\\" + partial) + L"\\" + name, path, item.second,
                levels, -1);
    }

    // Failures: refusals, and files in the way where a folder of the run
    // would hold them.
    std::wstring rewrittenText = gCase.rewrittenText;
    gCase = CaseSeam();
    if (!gListAsRead.empty()) {
        gCase.rewrittenList = root + L"\\list.txt";
        gCase.rewrittenText = rewrittenText;
        gCase.rewrittenWithMark = gListMarkAsRead;
        gCase.root = root;
    }
    UseNestedCopy(image);
    gNestedCopy.atStart = EnterCopySession;
    gCase.answers = Random{seed ^ 0xA5A5A5A5ull};
    for (const Expectation& e : promised) {
        if (r.Chance(e.kind == ExpectFolder ? 25 : 10))
            gCase.refused[Lower(e.link)] = r.Chance(50);
        else if (r.Chance(7) && (e.parent < 0 || promised[e.parent].kind == ExpectFolder)) {
            std::wstring p = e.link;
            for (size_t i = dst.size() + 1; i < p.size(); ++i)
                if (p[i] == L'\\')
                    CreateDirectoryW((L"\\\\?\\" + p.substr(0, i)).c_str(), nullptr);
            if (GetFileAttributesW((L"\\\\?\\" + p).c_str()) == INVALID_FILE_ATTRIBUTES) {
                WriteAnsiFile(L"\\\\?\\" + p, "in the way");
                gCase.inTheWay.insert(Lower(p));
            }
        }
    }

    std::map<std::wstring, Entry> outsideBefore, insideBefore;
    Walk(root, Lower(dst), &outsideBefore);
    Walk(dst, L"", &insideBefore);

    ResetRunState();
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring spelledDestination = spell(destination, false, true);
    gTypedDestination = typed ? spelledDestination : L"";
    if (typed)
        spelledDestination = dst;
    else if (named)
        options += L" /n";
    std::wstring line = Quote(ProductExe()) + L" " + options + L" " + Quote(source) + L" " + Quote(spelledDestination);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    std::wstring folder = root;
    gCaseStory.clear();
    if (onDrive) {
        gCase.letter = gCaseLetter;
        gCase.root = root;
        gCase.other = other;
        gCase.conflict = conflict;
        std::wstring drive = std::wstring(1, gCaseLetter) + L":";
        if (!ShowSessionDrive(gCaseLetter, L"\\??\\" + root))
            return Fail("the case's drive could not be made", drive);
        if (driveMode == 0)
            folder = drive + L"\\src";
        else if (driveMode == 1)
            SetEnvironmentVariableW((L"=" + drive).c_str(), (drive + L"\\src").c_str());
        else {
            folder = drive + L"\\";
            SetEnvironmentVariableW((L"=" + standsOn).c_str(), src.c_str());
        }
        gCaseStory = L"  " + drive + L" substituted for " + root + (driveMode == 1 ? L", its own folder \\src" : L"") +
                     (driveMode == 2 ? L", current folder " + drive + L"\\, " + standsOn + L"'s own folder " + src : L"") +
                     (conflict ? L"; in the copy's session it means " + other : L"") + L"\n";
    }
    SetCurrentDirectoryW(folder.c_str());
    gCaseStory = L"  run: " + line + L"\n  current folder: " + folder + L"\n" + gCaseStory;
    for (const auto& refused : gCase.refused)
        gCaseStory += L"  refused" + std::wstring(refused.second ? L" in both: " : L": ") + refused.first + L"\n";
    for (const std::wstring& way : gCase.inTheWay)
        gCaseStory += L"  in the way: " + way + L"\n";
    UINT code = RunPhases(image, buffer.data());
    gCaseStory += L"  exit " + std::to_wstring(code) + L", " + std::to_wstring(gNestedCopy.starts) + L" relaunch(es)\n";
    for (const Box& b : gCase.boxes)
        gCaseStory += std::wstring(b.inCopy ? L"  box in the copy: " : L"  box: ") + b.link + L" -> " +
                      std::to_wstring(b.answer) + L"\n";
    HideSessionDrives();
    ForgetDriveFolders();
    SetCurrentDirectoryW(current);
    ResetRunState();
    bool rewritten = !gListAsRead.empty() && gNestedCopy.starts > 0;
    if (rewritten) {
        gCaseStory += L"  list rewritten as the copy started\n";
        if (!quiet && gCase.refusalBoxes != 1)
            return Fail("the copy that refused a rewritten list did not say so once", gCase.rewrittenList);
    }

    // A copy whose session has the case's letter for another folder ends
    // at once with 4, and the run with it, changing nothing; any other copy
    // takes the line its first process wrote.
    bool copyRefused = gNestedCopy.starts > 0 && gNestedCopy.code == ExitRelaunchFailed;
    if ((conflict || rewritten) && gNestedCopy.starts > 0) {
        if (!copyRefused || code != ExitRelaunchFailed)
            return Fail(rewritten ? "the copy went on with a list rewritten after the first process read it"
                                  : "the copy went on through a letter that means another folder",
                        rewritten ? gCase.rewrittenList : other);
        std::map<std::wstring, Entry> now;
        Walk(root, L"", &now);
        for (const auto& o : now) {
            auto before = gCase.atCopyStart.find(o.first);
            if (before == gCase.atCopyStart.end() || before->second.size != o.second.size)
                return Fail("the copy that refused its run changed something", o.first);
        }
        if (now.size() != gCase.atCopyStart.size())
            return Fail("the copy that refused its run removed something", root);
    } else if (copyRefused || code == ExitRelaunchFailed) {
        return Fail("the copy refused the line its first process wrote", root);
    }
    // The rewritten list is put back, so that only what the run did is
    // judged below.
    if (rewritten)
        WriteUtf16File(gCase.rewrittenList, gListAsRead, gListMarkAsRead);
    if (earlyCode != -1 && (int)code != earlyCode)
        return Fail("ended with " + std::to_string(code) + " instead of " + std::to_string(earlyCode), destination);

    // Nothing outside the destination folder is created or changed.
    std::map<std::wstring, Entry> outsideAfter, insideAfter;
    Walk(root, Lower(dst), &outsideAfter);
    for (const auto& o : outsideAfter) {
        auto before = outsideBefore.find(o.first);
        if (before == outsideBefore.end())
            return Fail("made outside the destination", o.first);
        if (before->second.size != o.second.size || before->second.folder != o.second.folder)
            return Fail("changed outside the destination", o.first);
    }
    if (outsideAfter.size() != outsideBefore.size())
        return Fail("removed outside the destination", root);

    // Every new object is one the run was asked for, linked to its target.
    std::map<std::wstring, std::vector<const Expectation*>> byLink;
    std::set<std::wstring> parents;
    for (const Expectation& e : promised) {
        byLink[Lower(e.link)].push_back(&e);
        for (size_t i = dst.size() + 1; i < e.link.size(); ++i)
            if (e.link[i] == L'\\')
                parents.insert(Lower(e.link.substr(0, i)));
    }
    auto made = [&](const Expectation& e) {
        std::wstring key = Lower(e.link);
        auto at = insideAfter.find(key);
        if (at == insideAfter.end())
            return false;
        // A real folder already there serves as the duplicated folder.
        if (e.kind == ExpectFolder)
            return at->second.folder && !at->second.reparse;
        if (insideBefore.count(key) != 0)
            return false;
        if (e.kind == ExpectHardLink)
            return !at->second.folder && Identity(e.link) == Identity(e.target) && Identity(e.target) != 0;
        if (e.kind == ExpectJunction) {
            auto j = gCase.junctions.find(key);
            return at->second.folder && j != gCase.junctions.end() && Lower(j->second) == Lower(e.target);
        }
        return false;
    };
    Walk(dst, L"", &insideAfter);
    for (const auto& o : insideAfter) {
        if (insideBefore.count(o.first) != 0)
            continue;
        auto expected = byLink.find(o.first);
        bool called = o.second.folder && parents.count(o.first) != 0;
        if (expected != byLink.end())
            for (const Expectation* e : expected->second)
                called = called || made(*e);
        if (!called)
            return Fail("made without being asked for, or linked to another target", o.first);
    }

    // Made, or reported, or let go by Ignore all; a run that ends with 0
    // passed no item over.
    bool aborted = code == ExitAborted || (gNestedCopy.starts > 0 && gNestedCopy.code == ExitAborted);
    if (code == 0 && anyPassedOver)
        return Fail("exit 0 with an item passed over", source);
    std::set<std::wstring> reported;
    for (const Box& b : gCase.boxes)
        reported.insert(b.link);
    // A folder whose entries were listed: it is there, and neither it nor a
    // folder above it failed (a folder's failure, answered Ignore, leaves
    // its entries unvisited, and another item may make it as its parent).
    auto listed = [&](int folder) {
        for (int up = folder; up >= 0; up = promised[up].parent)
            if (!made(promised[up]) || reported.count(Lower(promised[up].link)) != 0)
                return false;
        return true;
    };
    for (int folder : gEntriesPassedOver)
        if (code == 0 && listed(folder))
            return Fail("exit 0 with an entry passed over", promised[folder].link);
    if (!aborted && !gCase.ignoreAll && !copyRefused) {
        for (const Expectation& e : promised) {
            bool ok = made(e) || reported.count(Lower(e.link)) != 0;
            // Inside a folder that was not made, or whose failure was
            // reported, nothing is asked for, however deep.
            for (int up = e.parent; !ok && up >= 0; up = promised[up].parent)
                ok = !made(promised[up]) || reported.count(Lower(promised[up].link)) != 0;
            // Two items that make the same name: one of them is the link.
            if (!ok)
                for (const Expectation* other : byLink[Lower(e.link)])
                    ok = ok || (other != &e && made(*other));
            if (!ok)
                return Fail("neither made nor reported (exit " + std::to_string(code) + ")", e.link);
        }
    }
    return {true, ""};
}

unsigned long long EnvNumber(const char* name, unsigned long long fallback)
{
    char text[64];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof(text));
    if (n == 0 || n >= sizeof(text))
        return fallback;
    return strtoull(text, nullptr, 10);
}

TEST(RunProperty, RandomRunsKeepTheirPromises)
{
    HMODULE image = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    std::wstring root = PropertyRoot(L"property");
    unsigned long long cases = EnvNumber("QUORVANE_PROPERTY_CASES", 300);
    unsigned long long seed = EnvNumber("QUORVANE_PROPERTY_SEED", 1);
    unsigned long long only = EnvNumber("QUORVANE_PROPERTY_CASE", 0);

    gSys.GetTokenInformation = NotElevatedToken;
    gSys.GetVersion = CaseWindows10;
    gSys.DialogBoxIndirectParamW = CaseConfirmDialog;
    gSys.MessageBoxW = CaseMessageBox;
    gSys.CreateDirectoryW = CaseCreateDirectory;
    gSys.CreateHardLinkW = CaseHardLink;
    gSys.CreateFileW = CaseCreateFile;
    gSys.DeviceIoControl = CaseDeviceIoControl;
    // The copy makes its folders and links by name in the folder it holds:
    // the case's refusals and junctions reach it there.
    UseHeldCallFakes();
    gHeldCallFakes.refuseFolder = [](const std::wstring& path) { return IsRefused(path.c_str()); };
    gHeldCallFakes.refuseHardLink = [](const std::wstring& path) { return IsRefused(path.c_str()); };
    gHeldCallFakes.linkObject = [](const std::wstring& path) { gCase.opened = Plain(path); };
    UseSessionDrives();
    std::string why;
    gCaseLetter = ParkCaseLetter(root, &why);
    ASSERT_TRUE(why.empty()) << why;

    int failures = 0, relaunches = 0, boxes = 0, onDrive = 0, refusedCopies = 0;
    DWORD started = GetTickCount();
    for (unsigned long long i = 0; i < (only != 0 ? 1 : cases) && failures < 5; ++i) {
        unsigned long long caseSeed = only != 0 ? only : seed * 1000003ull + i + 1;
        Outcome o = RunCase(caseSeed, root + L"\\case", image);
        if (o.ok && gCaseLetter != 0 && !ParkingEmpty(root))
            o = Fail("made through a letter the session did not have", root + L"\\parked");
        relaunches += gNestedCopy.starts;
        boxes += (int)gCase.boxes.size();
        onDrive += gCase.letter != 0;
        refusedCopies += gNestedCopy.starts > 0 && gNestedCopy.code == ExitRelaunchFailed;
        if (!o.ok) {
            ++failures;
            ADD_FAILURE() << o.why << "\n  replay: QUORVANE_PROPERTY_CASE=" << caseSeed;
        }
    }
    printf("[ property ] %llu cases, %d relaunches, %d error boxes, %d on a drive, %d copies refused, %lu ms\n",
           only != 0 ? 1ull : cases, relaunches, boxes, onDrive, refusedCopies, (unsigned long)(GetTickCount() - started));
    ForgetParkedDrives();
    InitSystemCalls();
    ResetRunState();
    RemoveTree(root);
    FreeLibrary(image);
}

// ---- The run's own folders, whatever name reaches them --------------------

const wchar_t* const kOwnNames[] = {L"a.txt", L"Long Folder Name", L"sub", L"d e", L"Makefile.bak", L"c.dat",
                                    L"Another Long One", L"x"};

void GrowPlain(Random* r, Node* folder, int depth)
{
    int count = 1 + r->Below(3);
    std::set<std::wstring> used;
    for (int i = 0; i < count; ++i) {
        std::wstring name = kOwnNames[r->Below(sizeof(kOwnNames) / sizeof(kOwnNames[0]))];
        if (!used.insert(Lower(name)).second)
            continue;
        Node child{name, depth < 3 && r->Chance(50), {}};
        if (child.folder && r->Chance(70))
            GrowPlain(r, &child, depth + 1);
        folder->children.push_back(child);
    }
}

// Some letters of the text in the other case.
std::wstring OtherCase(Random* r, std::wstring text)
{
    for (wchar_t& c : text)
        if (c < 0x80 && iswalpha(c) && r->Chance(60))
            c = (wchar_t)(iswlower(c) ? towupper(c) : towlower(c));
    return text;
}

// The duplicate of the item's tree the run promises: every entry, but the
// folders that are the run's own (by their path in the source tree).
void PromiseDuplicate(const Node& node, const std::wstring& path, const std::wstring& copy,
                      const std::set<std::wstring>& own, std::map<std::wstring, std::wstring>* out)
{
    for (const Node& c : node.children) {
        std::wstring p = path + L"\\" + c.name;
        if (c.folder && own.count(Lower(p)) != 0)
            continue;
        (*out)[Lower(copy + L"\\" + c.name)] = c.folder ? L"" : p;
        if (c.folder)
            PromiseDuplicate(c, p, copy + L"\\" + c.name, own, out);
    }
}

Outcome RunOwnFoldersCase(unsigned long long seed, const std::wstring& root, HMODULE image, wchar_t letter,
                          std::string* spelling)
{
    Random r{seed * 0x9E3779B97F4A7C15ull + 11};
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    std::wstring src = root + L"\\src";
    CreateDirectoryW(src.c_str(), nullptr);
    Node item{L"Tree Folder A", true, {}};
    GrowPlain(&r, &item, 0);
    std::wstring itemPath = src + L"\\" + item.name;
    CreateDirectoryW(itemPath.c_str(), nullptr);
    Create(itemPath, item);

    // The destination: the item's folder or one inside it, perhaps with one
    // or two folders the run makes.
    std::vector<std::pair<std::wstring, const Node*>> nodes;
    Flatten(item, itemPath, &nodes);
    std::vector<std::wstring> folders = {itemPath};
    for (const auto& n : nodes)
        if (n.second->folder)
            folders.push_back(n.first);
    std::wstring existing = folders[r.Below((int)folders.size())];
    std::wstring added;
    for (int i = r.Below(3); i > 0; --i)
        added += i == 1 ? L"\\Destination Folder" : L"\\new";
    std::wstring destination = existing + added;

    // How the destination is spelled: as it is, in another case, by its 8.3
    // name, through a drive letter or a linked folder standing for a folder
    // on its way.
    std::wstring spelled = destination;
    int way = r.Below(5);
    std::vector<std::wstring> ancestors;
    for (std::wstring a = existing; a.size() >= itemPath.size(); a = a.substr(0, a.rfind(L'\\')))
        ancestors.push_back(a);
    std::wstring through = ancestors[r.Below((int)ancestors.size())];
    if (way == 1) {
        spelled = OtherCase(&r, destination);
        *spelling = "another case";
    } else if (way == 2) {
        std::wstring shortName = ShortPathOf(existing);
        if (shortName.empty())
            return Fail("no 8.3 name read back", existing);
        spelled = shortName + added;
        *spelling = "8.3 name";
    } else if (way == 3 && letter != 0) {
        // Made for this case only, and parked before the next one.
        std::wstring drive = std::wstring(1, letter) + L":\\";
        if (!ShowSessionDrive(letter, L"\\??\\" + through) || FileIdentity(drive) != FileIdentity(through))
            return Fail("the drive letter does not stand for the folder", through);
        spelled = drive + destination.substr(through.size() + (destination.size() > through.size() ? 1 : 0));
        *spelling = "drive letter";
    } else if (way == 4 && UnderWine()) {
        std::wstring linked = root + L"\\linked";
        if (!MakeUnixFolderLink(linked, UnixPath(through)))
            return Fail("no linked folder", through);
        spelled = linked + destination.substr(through.size());
        *spelling = "linked folder";
    } else {
        *spelling = "as it is";
    }

    // The run's own folders in the source tree: the destination and each
    // folder above it that holds nothing but the way down to it (the run
    // makes the missing ones, and the item's folder inside the destination),
    // as far as the destination's path names them: through a drive letter
    // up to the folder below its root, through a linked folder up to the
    // folder it stands for.
    size_t highest = itemPath.size() + 1;
    if (*spelling == "drive letter")
        highest = through.size() + 1;
    else if (*spelling == "linked folder")
        highest = through.size();
    std::set<std::wstring> own = {Lower(destination)};
    for (std::wstring above = destination.substr(0, destination.rfind(L'\\')); above.size() >= highest;
         above = above.substr(0, above.rfind(L'\\'))) {
        // A folder the run made holds the next one; one that was there holds
        // its entries, and the first folder the run made in it.
        int entries = 0;
        if (above.size() > existing.size())
            entries = 1;
        else
            for (const auto& n : nodes)
                entries += Lower(n.first.substr(0, n.first.rfind(L'\\'))) == Lower(above);
        if (Lower(above) == Lower(existing) && !added.empty())
            ++entries;
        if (entries != 1)
            break;
        own.insert(Lower(above));
    }
    std::wstring copy = destination + L"\\" + item.name;
    std::map<std::wstring, std::wstring> promised;
    PromiseDuplicate(item, itemPath, copy, own, &promised);

    std::map<std::wstring, Entry> before;
    Walk(root, L"", &before);
    ResetRunState();
    InitSystemCalls();
    std::wstring line = Quote(ProductExe()) + L" /q /sf- /sd- /l=-1 " + Quote(itemPath) + L" " + Quote(spelled);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    gCaseStory = L"  run: " + line + L"\n";
    UINT code = RunPhases(image, buffer.data());
    ResetRunState();
    if (way == 4 && UnderWine()) {
        StartUnixProgram(L"/bin/rm", L"-f \"" + UnixPath(root + L"\\linked") + L"\"");
        AwaitPresence(root + L"\\linked", false);
    }
    if (*spelling == "drive letter")
        HideSessionDrive(letter);
    if (code != 0) {
        std::map<std::wstring, Entry> now;
        Walk(root, L"", &now);
        size_t deepest = 0;
        for (const auto& n : now)
            deepest = std::max(deepest, n.first.size());
        gCaseStory += L"  deepest path made: " + std::to_wstring(deepest) + L" characters; the letter or link stands for " +
                      through + L"\n";
        return Fail("exit " + std::to_string(code) + " (" + *spelling + ")", spelled);
    }

    std::map<std::wstring, Entry> after;
    Walk(root, L"", &after);
    std::wstring copyKey = Lower(copy);
    for (const auto& a : after) {
        if (before.count(a.first) != 0)
            continue;
        bool inCopy = a.first == copyKey || a.first.rfind(copyKey + L"\\", 0) == 0;
        bool onTheWay = a.second.folder && Lower(destination + L"\\").rfind(a.first + L"\\", 0) == 0;
        if (!inCopy && !onTheWay)
            return Fail("made outside the item's link folder (" + *spelling + ")", a.first);
        if (inCopy && a.first != copyKey && promised.count(a.first) == 0)
            return Fail("not in the item's tree, or one of the run's own folders (" + *spelling + ")", a.first);
    }
    for (const auto& p : promised) {
        auto made = after.find(p.first);
        if (made == after.end())
            return Fail("not made (" + *spelling + ")", p.first);
        if (p.second.empty() ? !made->second.folder || made->second.reparse
                             : Identity(p.first) != Identity(p.second))
            return Fail("made wrong (" + *spelling + ")", p.first);
    }
    return {true, ""};
}

// A folder item duplicated into a destination inside its own tree, the
// destination spelled another way than the search lists it: the tree is
// duplicated once, without the run's own folders, and nothing else is made.
TEST(RunProperty, OwnFoldersWhateverNameReachesThem)
{
    HMODULE image = LoadLibraryExW(ProductExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    std::wstring root = PropertyRoot(L"property_own");
    unsigned long long cases = EnvNumber("QUORVANE_PROPERTY_CASES", 300) / 3 + 1;
    unsigned long long seed = EnvNumber("QUORVANE_PROPERTY_SEED", 1);
    unsigned long long only = EnvNumber("QUORVANE_PROPERTY_CASE", 0);
    // The drive letter keeps the volume's serial, as a substituted drive
    // does on Windows.
    std::string why;
    wchar_t letter = ParkCaseLetter(root, &why);
    ASSERT_TRUE(why.empty()) << why;
    int failures = 0;
    std::map<std::string, int> spellings;
    DWORD started = GetTickCount();
    for (unsigned long long i = 0; i < (only != 0 ? 1 : cases) && failures < 5; ++i) {
        unsigned long long caseSeed = only != 0 ? only : seed * 1000003ull + i + 1;
        std::string spelling;
        Outcome o = RunOwnFoldersCase(caseSeed, root + L"\\case", image, letter, &spelling);
        if (o.ok && letter != 0 && !ParkingEmpty(root))
            o = Fail("made through a parked letter", root + L"\\parked");
        ++spellings[spelling];
        if (!o.ok) {
            ++failures;
            ADD_FAILURE() << o.why << "\n  replay: QUORVANE_PROPERTY_CASE=" << caseSeed << " (case " << i + 1 << ")";
        }
    }
    std::string counts;
    for (const auto& s : spellings)
        counts += ", " + std::to_string(s.second) + " " + s.first;
    printf("[ property ] %llu own-folder cases%s, %lu ms\n", only != 0 ? 1ull : cases, counts.c_str(),
           (unsigned long)(GetTickCount() - started));
    HideSessionDrives();
    ForgetParkedDrives();
    InitSystemCalls();
    ResetRunState();
    RemoveTree(root);
    FreeLibrary(image);
}

} // namespace
