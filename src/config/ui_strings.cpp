#include "ui_strings.h"
#include "settings.h"
#include "../base/wide_string.h"
#include "../base/system_calls.h"
#include "../base/path_helpers.h"

WideString gUiStrings[UiStringCount + 1];

struct BuiltInText {
    const wchar_t* english;
    const wchar_t* russian;
};

// Row i holds id i + 1.
static const BuiltInText kBuiltInTexts[UiStringCount] = {
    {L"&Yes", L"&Да"},
    {L"&No", L"&Нет"},
    {L"&OK", L"&ОК"},
    {L"Can&cel", L"О&тмена"},
    {L"Yes to &All", L"Да - для &всех"},
    {L"N&o to All", L"Нет - для вс&ех"},
    {L"Ignore &all", L"Пропустить в&се"},
    {L"Create &link(s) for %d object(s) as:", L"Создать &ссылки для %d объект(ов) как:"},
    {L"Number of levels to duplicate as &folders:", L"Количество &уровней для дублирования в виде каталогов:"},
    {L"Error creating link:\n%s\n\nLink target:\n%s\n\nError description:\n",
     L"Ошибка создания ссылки:\n%s\n\nЦелевой объект:\n%s\n\nОписание ошибки:\n"},
    {L"Symbolic link creation requires elevation (administrator rights).",
     L"Для создания символических ссылок необходимо повышение (права администратора)."},
    {L"It seems that your Windows doesn't support symlinks (pre-Vista version with no Teshavo driver installed).\n\n"
     L"Do you want to create junctions and hardlinks instead?",
     L"Похоже, ваша Windows не поддерживает символические ссылки (версия ниже Vista и отсутствует драйвер от Teshavo).\n\n"
     L"Создать точки соединения и жёсткие ссылки вместо них?"},
    {L"Keep partial paths of items relative to the following &base folder:",
     L"Сохранять части путей относительно указанного &базового каталога:"},
    {L"Link t&ype for files:", L"Т&ип ссылок на файлы:"},
    {L"Hardlinks", L"Жёсткие ссылки"},
    {L"Symbolic links (if necessary)", L"Символические ссылки (при необходимости)"},
    {L"Symbolic links only", L"Только символические ссылки"},
    {L"Junctions", L"Точки соединения"},
    {L"Relative symbolic links", L"Относительные символические ссылки"},
    {L"Link ty&pe for folders:", L"Ти&п ссылок на каталоги:"},
    {L"Keeping relative paths will be disabled because it requires a file name starting with an asterisk.",
     L"Сохранение путей относительно базового каталога будет отключено, т.к. имя файла не начинается со звёздочки."},
    {L"Relative symbolic links (if possible)", L"Относительные символические ссылки (по возможности)"},
    {L"The elevated copy made no link: this drive letter means another folder in its session, or could not be "
     L"made there:",
     L"Копия с повышенными правами не создала ни одной ссылки: эта буква диска в её сеансе означает другой "
     L"каталог или не может быть создана:"},
    {L"The elevated copy made no link: the list file changed after the elevation was requested:",
     L"Копия с повышенными правами не создала ни одной ссылки: файл списка изменился после запроса повышения "
     L"прав:"},
    {L"The elevated copy made no link: it could not open the current folder:",
     L"Копия с повышенными правами не создала ни одной ссылки: не удалось открыть текущий каталог:"},
    {L"The elevated copy made no link: the destination folder is no longer the folder it was when the elevation "
     L"was requested, or cannot be opened:",
     L"Копия с повышенными правами не создала ни одной ссылки: каталог назначения уже не тот, что был при запросе "
     L"повышения прав, или не открывается:"},
    {L"The elevated copy was not started, and no link that needs administrator rights was made: this run cannot be "
     L"passed on to it (a path or mask holds a double quote, a drive's current folder lies on another drive, the "
     L"command line would be too long, or the list file's digest could not be computed).",
     L"Копия с повышенными правами не запущена, и ссылки, требующие прав администратора, не созданы: этот запуск "
     L"нельзя ей передать (путь или маска содержит кавычку, текущий каталог диска лежит на другом диске, командная "
     L"строка была бы слишком длинной или не удалось вычислить контрольную сумму файла списка)."},
    {L"The elevated copy could not be started:", L"Не удалось запустить копию с повышенными правами:"},
    {L"The destination leads to a folder that your own account cannot write. Make the links there, and in any "
     L"other such folder of this run, with administrator rights?",
     L"Назначение ведет в каталог, в который ваша учетная запись не может записывать. Создать ссылки там и в "
     L"других таких каталогах этого запуска с правами администратора?"},
    {L"A source leads to a file or folder that your own account cannot read or change. Use administrator rights "
     L"for it, and for any other such source of this run?",
     L"Источник ведет к файлу или каталогу, который ваша учетная запись не может прочитать или изменить. "
     L"Использовать права администратора для него и для других таких источников этого запуска?"},
};

const wchar_t* GetUiString(int id)
{
    // Before loading every entry is still without a buffer and reads as "".
    if (id < 1 || id > UiStringCount)
        return L"";
    return TextOf(&gUiStrings[id]);
}

enum FormatArgument {
    FormatInteger,
    FormatText,
};

// Characters an integer directive writes at most: "-2147483648".
static const TextCount kIntegerChars = 11;
// Widths and precisions are read up to this value; larger ones already
// exceed every limit.
static const TextCount kFieldCap = 100000;

struct FormatScan {
    int arguments;          // directives that read an argument; -1: refused
    TextCount outputChars;  // most characters written, text arguments aside
};

static TextCount ReadField(const wchar_t* format, TextCount length, TextCount* i)
{
    TextCount value = 0;
    while (*i < length && format[*i] >= L'0' && format[*i] <= L'9') {
        value = value * 10 + (TextCount)(format[(*i)++] - L'0');
        if (value > kFieldCap)
            value = kFieldCap;
    }
    return value;
}

// Reads the first length characters of format as the formatter does:
// "%%" or "%[-][0][width][.precision]type". The directives must read
// arguments of the given kind; anything else, the "#" flag included (one
// formatter writes far past its limit with it), refuses the text. The output
// bound counts each literal character once and each directive at its width,
// its precision or, for an integer, its longest number, whichever is
// largest; a text argument's own characters come on top.
static FormatScan ScanFormat(const wchar_t* format, TextCount length, FormatArgument kind)
{
    FormatScan scan = {0, 0};
    TextCount i = 0;
    while (i < length) {
        if (format[i++] != L'%') {
            ++scan.outputChars;
            continue;
        }
        if (i < length && format[i] == L'%') {
            ++i;
            ++scan.outputChars;
            continue;
        }
        if (i < length && format[i] == L'-')
            ++i;
        if (i < length && format[i] == L'0')
            ++i;
        TextCount width = ReadField(format, length, &i);
        TextCount precision = 0;
        if (i < length && format[i] == L'.') {
            ++i;
            precision = ReadField(format, length, &i);
        }
        if (i >= length)
            return FormatScan{-1, 0};
        wchar_t type = format[i++];
        bool integer = type == L'd' || type == L'i' || type == L'u' || type == L'x' || type == L'X';
        if (kind == FormatText ? type != L's' : !integer)
            return FormatScan{-1, 0};
        TextCount most = width > precision ? width : precision;
        if (integer) {
            // A precision counts digits; the sign comes on top.
            if (precision + 1 > most)
                most = precision + 1;
            if (kIntegerChars > most)
                most = kIntegerChars;
        }
        scan.outputChars += most;
        ++scan.arguments;
    }
    return scan;
}

// At most one directive of the kind, and an output bound far below the
// formatter's limit.
static bool FitsOneArgument(const wchar_t* format, TextCount length, FormatArgument kind)
{
    FormatScan scan = ScanFormat(format, length, kind);
    return (scan.arguments == 0 || scan.arguments == 1) && scan.outputChars <= FormatTextOutputLimit;
}

TextCount LinkErrorSplit(const wchar_t* text, TextCount length)
{
    for (TextCount i = 0; i + 1 < length; ++i) {
        if (text[i] == L'%' && text[i + 1] == L's')
            return i + 2;
    }
    return length;
}

bool UiTextFitsArguments(int id, const wchar_t* text)
{
    TextCount length = TextLength(text);
    if (id == UiObjectCount)
        return FitsOneArgument(text, length, FormatInteger);
    if (id != UiLinkError)
        return true;
    // The error box formats each half with one path, so each half is
    // judged on its own.
    TextCount split = LinkErrorSplit(text, length);
    return FitsOneArgument(text, split, FormatText) && FitsOneArgument(text + split, length - split, FormatText);
}

TextCount LinkErrorHalfOutputChars(const wchar_t* half, TextCount length)
{
    FormatScan scan = ScanFormat(half, length, FormatText);
    return scan.arguments < 0 ? 0 : scan.outputChars;
}

// One left-to-right pass: \n line feed, \t tab, \x the character x, a
// lone trailing backslash dropped.
static void UnescapeInPlace(WideString* s)
{
    if (s->data == nullptr)
        return;
    wchar_t* text = s->data;
    TextCount out = 0;
    for (TextCount i = 0; i < s->length; ++i) {
        wchar_t c = text[i];
        if (c == L'\\') {
            if (i + 1 >= s->length)
                break;
            wchar_t next = text[++i];
            c = next == L'n' ? L'\n' : next == L't' ? L'\t' : next;
        }
        text[out++] = c;
    }
    WideString::Resize(s, out);
}

static void ShowLanguageFileWarning(const wchar_t* path)
{
    // The formatter writes at most 1024 characters, terminator included,
    // however long the path is.
    wchar_t message[FormatLimitChars];
    wsprintfW(message,
              L"Error loading language file. Please check if file exists.\n\n%s\n\nFile must have block [%s] with translated strings.",
              path, kSettingsSection);
    gSys.MessageBoxW(nullptr, message, L"Quorvane", MB_OK | MB_ICONEXCLAMATION);
}

// Characters of a language-file value, terminator included.
static const DWORD kLanguageValueChars = 3072;

void LoadUiStrings(const wchar_t* languageName)
{
    WideString languagePath = {nullptr, 0, 0};
    bool haveFile = languageName[0] != 0;
    if (haveFile) {
        WideString::Assign(&languagePath, gLanguageDir, WholeText);
        WideString::Append(&languagePath, languageName, WholeText);
        WideString::Append(&languagePath, L".lng", WholeText);
    }

    bool russian = gSys.GetUserDefaultLCID() == 1049;

    // A path too long for a MAX_PATH buffer is not handed to the platform
    // cut short: it is reported like a missing file, shown whole.
    if (haveFile && (languagePath.length >= MAX_PATH ||
                     GetFileAttributesW(languagePath.data) == INVALID_FILE_ATTRIBUTES)) {
        ShowLanguageFileWarning(languagePath.data);
        haveFile = false;
    }

    wchar_t* value = (wchar_t*)MemAlloc(kLanguageValueChars * sizeof(wchar_t));
    for (int id = 1; id <= UiStringCount; ++id) {
        wchar_t key[16];
        wsprintfW(key, L"%d", id);
        value[0] = 0;
        if (haveFile)
            GetPrivateProfileStringW(kSettingsSection, key, L"", value, kLanguageValueChars, languagePath.data);
        const BuiltInText& builtIn = kBuiltInTexts[id - 1];
        const wchar_t* builtInText = russian ? builtIn.russian : builtIn.english;
        WideString* text = &gUiStrings[id];
        WideString::Assign(text, value[0] != 0 ? value : builtInText, WholeText);
        UnescapeInPlace(text);
        // A translation whose directives do not match the arguments would
        // make the formatter read what was never passed.
        if (!UiTextFitsArguments(id, TextOf(text)))
            WideString::Assign(text, builtInText, WholeText);
    }
    MemFree(value);
    MemFree(languagePath.data);
}
