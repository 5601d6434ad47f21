#pragma once
// Printing the entries listed in the text area (Ctrl+P) and saving them as PDF: the
// same pages (ListingPages.h) go to the print dialog's preview, the printer and the file.

#include "ListingPages.h"

#include <QFileDialog>

#include <optional>
#include <vector>

class MemoFeed;
class QTextDocument;

// The entries the text's lines stand for, in the order of the lines; a line that stands
// for no entry (a message, a line typed or changed) is left out, but empty lines between
// two entries (those between the groups of repeats) stand as one gap, nullopt.
std::vector<std::optional<NoteRecord>> listedEntries(const QTextDocument& text, const MemoFeed& feed);

// Shows the pages in the print preview; its print button asks for the printer in Qt's
// print dialog and prints them there. Qt's preview paints every page on the window's
// thread, before it shows the first.
void previewAndPrint(const ListingPages& pages, QWidget* parent);

// From this many entries on the painting takes half a second or more: the PDF is then
// written aside, and the preview is made under the busy cursor.
inline constexpr size_t kLongToPaint = 10000;

// Writes the pages as a PDF file, under a temporary name beside it until it is whole
// (exchange/OutputFile). Throws EInOutError naming the file when it cannot be written;
// then the file named is as it was, and nothing else is left behind. Many entries are
// written aside (forms/WorkAside.h), the window repainting meanwhile: call it with the
// busy cursor up.
void writePdf(const ListingPages& pages, const QString& file);

// Chooses the PDF file to save the pages in; a name typed without an extension gets .pdf.
class PdfFileDialog : public QFileDialog {
public:
    explicit PdfFileDialog(QWidget* parent = nullptr);

    QString file() const;
};
