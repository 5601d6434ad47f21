#pragma once
// The windows' texts as Qt's strings: what _() and textf() (runtime/Translation.h) give
// in the chosen language, written in Russian where they are used, as every other text.

#include "runtime/Translation.h"

#include <QString>

#include <string>

inline QString qtext(const char* text)
{
    return QString::fromUtf8(text);
}

inline QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}
