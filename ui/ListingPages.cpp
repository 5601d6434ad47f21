#include "ListingPages.h"

#include "runtime/SysUtils.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

// Sizes on paper, in points: the list as a letter's text, the title a little larger.
constexpr qreal kTextPoints = 10;
constexpr qreal kTitlePoints = 14;
// The phone's column takes at most this share of the width; a longer phone wraps.
constexpr qreal kTelShare = 0.3;
// Narrower than this many average letters, a name's column would hold a word or two a line.
constexpr qreal kNarrowestName = 12;

QString qText(std::u16string_view shown)
{
    return QString(reinterpret_cast<const QChar*>(shown.data()), static_cast<qsizetype>(shown.size()));
}

QFont sized(const QFont& family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A text too wide for its width, laid out in lines of that width one under another,
// spaced as the rows are.
void wrap(QTextLayout& layout, qreal width, qreal lineSpacing)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += lineSpacing;
    }
    layout.endLayout();
}

// Where everything goes on the device's pages, in its own units, and which entries each
// page takes.
struct PageGeometry {
    QFont textFont, headFont, titleFont;
    qreal width = 0, height = 0;
    qreal line = 0, ascent = 0, headLine = 0, titleLine = 0;
    qreal fioWidth = 0, telX = 0, telWidth = 0, vozrRight = 0;
    qreal bodyBottom = 0;  // rows end above the page's number
    std::vector<size_t> pageStarts;
};

} // namespace

ListingPages::ListingPages(const std::vector<NoteRecord>& entries, QDate date, const QFont& font, bool cutShort)
    : date_(date), font_(font), cutShort_(cutShort)
{
    entries_.reserve(entries.size());
    for (const NoteRecord& record : entries) {
        const ShownEntry shown = shownEntry(record);
        entries_.push_back({qText(shown.fio), qText(shown.tel), qText(shown.vozr)});
    }
}

QPageLayout ListingPages::proposedLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 15, 15, 15),
                       QPageLayout::Millimeter);
}

QString ListingPages::heading() const
{
    const QString day = QLocale(QLocale::Russian, QLocale::Russia).toString(date_, QStringLiteral("d MMMM yyyy 'г.'"));
    QString line = QStringLiteral("%1, записей: %2").arg(day).arg(entries_.size());
    if (cutShort_) line += QStringLiteral(" (список ещё выводился: здесь только строки, выведенные к печати)");
    return line;
}

namespace {

const QString kFioHead = QStringLiteral("Фамилия имя отчество");
const QString kTelHead = QStringLiteral("Телефон");
const QString kVozrHead = QStringLiteral("Возраст");

} // namespace

void ListingPages::paint(QPagedPaintDevice& device) const
{
    PageGeometry g;
    g.textFont = sized(font_, kTextPoints, false);
    g.headFont = sized(font_, kTextPoints, true);
    g.titleFont = sized(font_, kTitlePoints, true);
    const QFontMetricsF fm(g.textFont, &device), head(g.headFont, &device), title(g.titleFont, &device);
    g.width = device.width();
    g.height = device.height();
    g.line = fm.lineSpacing();
    g.ascent = fm.ascent();
    g.headLine = head.lineSpacing();
    g.titleLine = title.lineSpacing();

    // The columns: the age as wide as the widest age, the phone as the widest phone (up
    // to its share), the name the rest; two letters' room between them.
    const qreal gap = 2 * fm.averageCharWidth();
    qreal vozrWidth = head.horizontalAdvance(kVozrHead), telWidth = head.horizontalAdvance(kTelHead);
    for (const Entry& entry : entries_) {
        vozrWidth = std::max(vozrWidth, fm.horizontalAdvance(entry.vozr));
        telWidth = std::max(telWidth, fm.horizontalAdvance(entry.tel));
    }
    telWidth = std::min(telWidth, std::max(head.horizontalAdvance(kTelHead), g.width * kTelShare));
    g.vozrRight = g.width;
    g.telWidth = telWidth;
    g.telX = g.width - vozrWidth - gap - telWidth;
    g.fioWidth = g.telX - gap;
    if (g.fioWidth < std::max(kNarrowestName * fm.averageCharWidth(), head.horizontalAdvance(kFioHead)))
        throw Exception("Страница слишком узкая для списка: выберите бумагу шире или поля меньше");

    // The lines each entry takes: its name's or its phone's, whichever wraps into more.
    const auto linesOf = [&](const QString& cell, qreal width) {
        if (fm.horizontalAdvance(cell) <= width) return 1;
        QTextLayout layout(cell, g.textFont, &device);
        wrap(layout, width, g.line);
        return std::max(1, layout.lineCount());
    };
    const qreal headBottom = g.headLine * 1.4;
    const qreal titleBottom = g.titleLine + g.line * 2;
    g.bodyBottom = g.height - g.line * 2;
    qreal y = titleBottom + headBottom;
    g.pageStarts.push_back(0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const qreal rowHeight = g.line * std::max(linesOf(entries_[i].fio, g.fioWidth), linesOf(entries_[i].tel, g.telWidth));
        if (y + rowHeight > g.bodyBottom) {
            y = headBottom;
            if (y + rowHeight > g.bodyBottom)
                throw Exception("Страница слишком низкая для списка: выберите бумагу больше или поля меньше");
            g.pageStarts.push_back(i);
        }
        y += rowHeight;
    }

    QPainter painter;
    if (!painter.begin(&device)) throw Exception("Не удалось начать печать списка");
    const auto drawCell = [&](const QString& cell, qreal x, qreal top, qreal width) {
        if (fm.horizontalAdvance(cell) <= width) {
            painter.drawText(QPointF(x, top + g.ascent), cell);
            return;
        }
        QTextLayout layout(cell, g.textFont, &device);
        wrap(layout, width, g.line);
        layout.draw(&painter, QPointF(x, top));
    };
    const size_t pages = g.pageStarts.size();
    for (size_t page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) throw Exception("Не удалось начать новую страницу списка");
        y = 0;
        if (page == 0) {
            painter.setFont(g.titleFont);
            painter.drawText(QPointF(0, title.ascent()), QStringLiteral("Записная книжка"));
            painter.setFont(g.textFont);
            painter.drawText(QRectF(0, g.titleLine, g.width, g.line * 2), Qt::TextWordWrap, heading());
            y = titleBottom;
        }
        painter.setFont(g.headFont);
        painter.drawText(QPointF(0, y + head.ascent()), kFioHead);
        painter.drawText(QPointF(g.telX, y + head.ascent()), kTelHead);
        painter.drawText(QPointF(g.vozrRight - head.horizontalAdvance(kVozrHead), y + head.ascent()), kVozrHead);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(0, y + g.headLine * 1.15), QPointF(g.width, y + g.headLine * 1.15));
        y += headBottom;

        painter.setFont(g.textFont);
        const size_t end = page + 1 < pages ? g.pageStarts[page + 1] : entries_.size();
        for (size_t i = g.pageStarts[page]; i < end; ++i) {
            const Entry& entry = entries_[i];
            drawCell(entry.fio, 0, y, g.fioWidth);
            drawCell(entry.tel, g.telX, y, g.telWidth);
            painter.drawText(QPointF(g.vozrRight - fm.horizontalAdvance(entry.vozr), y + g.ascent), entry.vozr);
            y += g.line * std::max(linesOf(entry.fio, g.fioWidth), linesOf(entry.tel, g.telWidth));
        }
        const QString number = QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages);
        painter.drawText(QPointF((g.width - fm.horizontalAdvance(number)) / 2, g.height - fm.descent()), number);
    }
    if (!painter.end()) throw Exception("Не удалось закончить печать списка");
}
