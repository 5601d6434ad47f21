#pragma once
// Files that are no contacts, written byte by byte as their programs start them, and
// what the import tells of each; and text files of contacts that must still be read.

#include "Charsets.h"

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

struct NotContactsFile {
    const char* what;
    std::string fileName, bytes;
    const char* kind;  // what the message says the file is
};

// An ELF header of a 64-bit program for x86-64, padded to its 64 bytes.
inline std::string elfHeader()
{
    std::string header = "\x7F" "ELF\x02\x01\x01\0"s + std::string(8, '\0') + "\x02\0\x3E\0\x01\0\0\0"s;
    header.resize(64, '\0');
    return header + "\x48\x31\xC0\xC3"s;
}

// Bytes no program wrote, the same on every run.
inline std::string randomBytes(size_t count)
{
    std::mt19937 generator(20270102);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

inline std::vector<NotContactsFile> notContactsFiles()
{
    // The signature, then the IHDR chunk of a 1×1 image.
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1F\x15\xC4\x89"s;
    return {
        {"a PNG image", "photo.png", png, "это изображение PNG"},
        {"a PNG image named as a card", "contacts.vcf", png, "это изображение PNG"},
        {"a JPEG photo", "photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s, "это изображение JPEG"},
        {"a program", "notebook", elfHeader(), "это программа (ELF)"},
        {"a PDF document", "contacts.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n",
         "это документ PDF"},
        {"a spreadsheet saved as XLSX", "contacts.csv", "PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0"s + "[Content_Types].xml",
         "это архив ZIP (или документ DOCX, XLSX, ODT)"},
        {"random bytes", "contacts.csv", randomBytes(4096), "это двоичные данные"},
    };
}

// Contacts in text that must still be read, one entry each: "Иван", phone "1".
inline std::vector<std::pair<const char*, std::string>> contactsTextFiles()
{
    return {
        {"a vCard", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван\r\nTEL:1\r\nEND:VCARD\r\n"},
        {"a CSV file", "name,phone\r\nИван,1\r\n"},
        {"a CSV file in Windows-1251", inCharset("CP1251", "ФИО;Телефон\r\nИван;1\r\n")},
        {"a CSV file in UTF-16 with its mark", inCharset("UTF-16LE", "\uFEFFname,phone\r\nИван,1\r\n")},
        {"a vCard in UTF-16 without a mark",
         inCharset("UTF-16BE", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван\r\nTEL:1\r\nEND:VCARD\r\n")},
        {"a CSV file padded with NUL bytes to its block", "name,phone\nИван,1\n" + std::string(4000, '\0')},
    };
}
