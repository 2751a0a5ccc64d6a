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
