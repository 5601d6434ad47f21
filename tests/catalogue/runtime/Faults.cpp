// A room of code with each fault the catalogue test exists for, and the right ways beside
// them: tests/catalogue-selftest.sh runs the test on it and expects each fault named.
#include "runtime/Translation.h"

#include <string>

// Named where they are kept, translated where shown: "документ" is fuzzy in the catalogue.
const char* kKinds[] = {N_("изображение"), N_("документ")};
// Bytes, not text: xgettext must still read the file.
const char kSignature[] = "\x89PNG\r\n\x1A\n";

std::string shown(const std::string& name)
{
    std::string missing = textf("Файл %s не найден", {name});  // lost its placeholder
    std::string turned = textf("%s из %s", {name, name});       // its translation turns them round
    std::string empty = _("Готово");                             // left untranslated
    std::string absent = _("Нет в каталоге");                    // not in the catalogue at all
    std::string bare = "Не отмечено";                            // not marked here...
    std::string marked = _("Не отмечено");                       // ...though marked here
    std::string header = "ФИО,Телефон,Возраст";                  // allowed: a file's text
    std::string qt = _("Найдено: %1");                           // Qt's placeholder lost
    return missing + turned + empty + absent + bare + marked + header + qt + kKinds[0];
}
