#pragma once
// Names across scripts: those from other scripts made into letters of the book's code page,
// Windows-1251, and Russian and Latin readings of each other for finding a name.

#include <string>
#include <string_view>

// The UTF-8 text with every character that Windows-1251 lacks made into one it has: a
// Latin letter with a diacritic becomes its base letter (ü → u, ø → o, ß → ss), a letter
// of another script its Latin transliteration (Greek, Chinese, Japanese, Korean...), and
// what has no letter form (emoji, pictographs) is dropped. Characters the code page has
// are never touched; text made only of them comes back unchanged.
std::string withCodePageLetters(std::string_view utf8);

// For finding a name written in the other script. The Latin reading of the Russian
// letters of the text (BGN/PCGN: Щукин is Shchukin, Юрий is Yuriy), and the Russian
// letters of a Latin reading (ivanov is иванов); other characters stay as they are.
std::u16string russianInLatin(std::u16string_view text);
std::u16string latinInRussian(std::u16string_view text);

// The letter as names are compared: case folded, and ё as е.
char16_t foldedLetter(char16_t ch);
