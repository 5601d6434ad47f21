#pragma once
// The program's texts in the user's language. They are written in Russian in the code,
// as the program was designed, and Russian needs no catalogue: the text marked is the
// text shown. Another language comes from its catalogue, po/LANG.po (GNU gettext),
// compiled at build time: po/en.po gives English. The window's texts, the core's
// messages and the commands' alike go through here.
//
// Mark a text shown to the user with _("…"); one only named where it is kept (a table of
// texts) with N_("…") and translate it with _() where it is shown. A text with values in
// it is a whole sentence with %s where each goes (%1$s, %2$s when a translation must put
// them in another order), filled with textf(), never pieced together from parts: a
// translation needs the sentence.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// Decides the language once, at the program's start, before any text is shown, as
// languageFor() says with the environment's variables and the catalogues there are.
// Makes gettext read the catalogue whether or not the system has a locale of that
// language. Called after whatever sets the program's locale (QApplication's
// constructor does).
void chooseLanguage();
// The language chosen, as its catalogue is named ("en"); "ru" before chooseLanguage()
// and when no catalogue was chosen.
const std::string& language();
bool inRussian();

// The language for these variables' values: the first of LANGUAGE (a list: the first
// language in it that the program has), LC_ALL, LC_MESSAGES and LANG that is set decides;
// its language ("en" of "en_GB.UTF-8") when hasCatalogue says there is one for it, Russian
// ("ru") for Russian, any other, unset, "C" and "POSIX".
std::string languageFor(const char* language, const char* lcAll, const char* lcMessages, const char* lang,
                        const std::function<bool(const std::string&)>& hasCatalogue);

// The text in the chosen language: the Russian given, or its translation (the Russian
// when the catalogue has none).
const char* translated(const char* russian);
#define _(text) translated(text)
#define N_(text) text

// The text in the chosen language with each %s (or %N$s) filled with a value, in order
// (or by number). %% stands for a percent sign.
std::string textf(const char* russian, std::initializer_list<std::string_view> values);
