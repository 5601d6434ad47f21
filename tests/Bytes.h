#pragma once
// Records written out byte by byte, the way they lie in NoteBook.dat.

#include <cstdint>
#include <string>

inline std::string textField(const std::string& text, size_t width)
{
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    return field;
}

inline std::string ageBytes(int32_t age)
{
    const uint32_t u = static_cast<uint32_t>(age);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}

// 80 bytes: the name in 60, the phone in 16, the age little-endian in 4.
inline std::string recordBytes(const std::string& fio, const std::string& tel, int32_t age)
{
    return textField(fio, 60) + textField(tel, 16) + ageBytes(age);
}
