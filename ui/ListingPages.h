#pragma once
// The listed entries set out on pages: the first page opens with a title, the date and
// the count of entries; every page has the column heads (name, phone, age) and its
// number at the foot. One rendering for the print preview, the printer and the PDF: each
// of them is handed to paint().
//
// A name or a phone wider than its column is wrapped inside it (at a blank where it
// can, anywhere else where it must), so nothing is ever drawn over the next column or
// past the page's printable area, and no letter of an entry is lost on paper.

#include "notebook/ListingText.h"
#include "store/NoteRecord.h"

#include <QDate>
#include <QFont>
#include <QPageLayout>
#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

class ListingPages {
public:
    // The entries in the order listed, nullopt for an empty row between groups; cutShort
    // says that the listing was still arriving, so that the title tells the pages hold
    // only the lines shown by then. The font's family is the one used; its size is the
    // printed size's.
    ListingPages(const std::vector<std::optional<NoteRecord>>& entries, QDate date, const QFont& font,
                 bool cutShort);
    // Entries without a row between them.
    ListingPages(const std::vector<NoteRecord>& entries, QDate date, const QFont& font, bool cutShort)
        : ListingPages(std::vector<std::optional<NoteRecord>>(entries.begin(), entries.end()), date, font, cutShort)
    {
    }

    // The page layout the program proposes: A4, upright, with margins that any printer
    // can keep.
    static QPageLayout proposedLayout();

    // Paints every page onto the device, inside its printable area, starting on its
    // current page. Throws Exception when the device cannot be painted on, or when its
    // pages are too small for the columns.
    void paint(QPagedPaintDevice& device) const;

    // The line under the title: the date and the count.
    QString heading() const;
    // The entries, without the empty rows.
    size_t count() const { return count_; }

private:
    struct Geometry;
    // Measures the columns and the rows on the device and divides the rows among pages.
    Geometry layOut(QPagedPaintDevice& device) const;
    void drawPage(QPainter& painter, const Geometry& g, size_t page) const;

    struct Entry {
        QString fio, tel, vozr;
    };
    std::vector<Entry> entries_;  // an empty row's texts are empty
    size_t count_ = 0;
    QDate date_;
    QFont font_;
    bool cutShort_;
};
