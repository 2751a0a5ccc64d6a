#include "ui_strings.h"
#include "settings.h"
#include "../base/wide_string.h"
#include "../base/system_calls.h"

WideString gUiStrings[UiStringCount + 1];
static bool gUiStringsLoaded;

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
};

const wchar_t* GetUiString(int id)
{
    if (!gUiStringsLoaded || id < 1 || id > UiStringCount)
        return L"";
    return TextOf(&gUiStrings[id]);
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
    wchar_t message[1024];
    wsprintfW(message,
              L"Error loading language file. Please check if file exists.\n\n%s\n\nFile must have block [%s] with translated strings.",
              path, L"Quorvane");
    gSys.MessageBoxW(nullptr, message, L"Quorvane", MB_OK | MB_ICONEXCLAMATION);
}

void LoadUiStrings(const wchar_t* languageName)
{
    wchar_t languagePath[MAX_PATH];
    bool haveFile = languageName[0] != 0;
    if (haveFile)
        wsprintfW(languagePath, L"%s%s.lng", gLanguageDir, languageName);

    bool russian = gSys.GetUserDefaultLCID() == 1049;

    if (haveFile && GetFileAttributesW(languagePath) == INVALID_FILE_ATTRIBUTES) {
        ShowLanguageFileWarning(languagePath);
        haveFile = false;
    }

    wchar_t* value = (wchar_t*)MemAlloc(3072 * sizeof(wchar_t));
    for (int id = 1; id <= UiStringCount; ++id) {
        wchar_t key[16];
        wsprintfW(key, L"%d", id);
        value[0] = 0;
        if (haveFile)
            GetPrivateProfileStringW(L"Quorvane", key, L"", value, 3072, languagePath);
        const BuiltInText& builtIn = kBuiltInTexts[id - 1];
        const wchar_t* text = value[0] != 0 ? value : (russian ? builtIn.russian : builtIn.english);
        WideString::Assign(&gUiStrings[id], text, WholeText);
        UnescapeInPlace(&gUiStrings[id]);
    }
    MemFree(value);
    gUiStringsLoaded = true;
}
