#pragma once
// Names from other scripts in the book's code page, Windows-1251.

#include <string>
#include <string_view>

// The UTF-8 text with every character that Windows-1251 lacks made into one it has: a
// Latin letter with a diacritic becomes its base letter (ü → u, ø → o, ß → ss), a letter
// of another script its Latin transliteration (Greek, Chinese, Japanese, Korean...), and
// what has no letter form (emoji, pictographs) is dropped. Characters the code page has
// are never touched; text made only of them comes back unchanged.
std::string withCodePageLetters(std::string_view utf8);
