#include "ListingPages.h"

#include "runtime/SysUtils.h"
#include "forms/WindowText.h"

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

// The lines a cell's text takes in its column: one when it fits.
int cellLines(const QString& cell, qreal width, const QFontMetricsF& metrics, const QFont& font,
              QPaintDevice* device)
{
    if (metrics.horizontalAdvance(cell) <= width) return 1;
    QTextLayout layout(cell, font, device);
    wrap(layout, width, metrics.lineSpacing());
    return std::max(1, layout.lineCount());
}

} // namespace

ListingPages::ListingPages(const std::vector<std::optional<NoteRecord>>& entries, QDate date, const QFont& font,
                           bool cutShort)
    : date_(date), font_(font), cutShort_(cutShort)
{
    entries_.reserve(entries.size());
    for (const std::optional<NoteRecord>& record : entries) {
        if (!record) {
            entries_.emplace_back();
            continue;
        }
        const ShownEntry shown = shownEntry(*record);
        entries_.push_back({qText(shown.fio), qText(shown.tel), qText(shown.vozr)});
        ++count_;
    }
}

QPageLayout ListingPages::proposedLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 15, 15, 15),
                       QPageLayout::Millimeter);
}

QString ListingPages::heading() const
{
    const QLocale locale = inRussian() ? QLocale(QLocale::Russian, QLocale::Russia)
                                       : QLocale(QLocale::English, QLocale::UnitedStates);
    const QString day = locale.toString(date_, qtext(_("d MMMM yyyy 'г.'")));
    const QString line = cutShort_ ? qtext(_("%1, записей: %2 (список ещё выводился: здесь только строки, "
                                              "выведенные к печати)"))
                                   : qtext(_("%1, записей: %2"));
    return line.arg(day).arg(count_);
}

namespace {

QString fioHead() { return qtext(_("Фамилия имя отчество")); }
QString telHead() { return qtext(_("Телефон")); }
QString vozrHead() { return qtext(_("Возраст")); }

} // namespace

// Where everything goes on the device's pages, in its own units, and which entries each
// page takes.
struct ListingPages::Geometry {
    QPaintDevice* device;
    QFont textFont, headFont, titleFont;
    QFontMetricsF text, head, title;
    qreal width = 0, height = 0;
    qreal fioWidth = 0, telX = 0, telWidth = 0;
    qreal titleBottom = 0, headBottom = 0;
    std::vector<uint8_t> rowLines;  // each entry's lines: its name's or phone's, the more
    std::vector<size_t> pageStarts;

    Geometry(QPaintDevice* device, const QFont& family)
        : device(device),
          textFont(sized(family, kTextPoints, false)),
          headFont(sized(family, kTextPoints, true)),
          titleFont(sized(family, kTitlePoints, true)),
          text(textFont, device),
          head(headFont, device),
          title(titleFont, device),
          width(device->width()),
          height(device->height())
    {
    }
    // Rows end above the page's number.
    qreal bodyBottom() const { return height - text.lineSpacing() * 2; }
};

ListingPages::Geometry ListingPages::layOut(QPagedPaintDevice& device) const
{
    Geometry g(&device, font_);
    // The columns: the age as wide as the widest age, the phone as the widest phone (up
    // to its share), the name the rest; two letters' room between them.
    const qreal gap = 2 * g.text.averageCharWidth();
    qreal vozrWidth = g.head.horizontalAdvance(vozrHead()), telWidth = g.head.horizontalAdvance(telHead());
    for (const Entry& entry : entries_) {
        vozrWidth = std::max(vozrWidth, g.text.horizontalAdvance(entry.vozr));
        telWidth = std::max(telWidth, g.text.horizontalAdvance(entry.tel));
    }
    g.telWidth = std::min(telWidth, std::max(g.head.horizontalAdvance(telHead()), g.width * kTelShare));
    g.telX = g.width - vozrWidth - gap - g.telWidth;
    g.fioWidth = g.telX - gap;
    if (g.fioWidth < std::max(kNarrowestName * g.text.averageCharWidth(), g.head.horizontalAdvance(fioHead())))
        throw Exception(_("Страница слишком узкая для списка: выберите бумагу шире или поля меньше"));

    g.titleBottom = g.title.lineSpacing() + g.text.lineSpacing() * 2;
    g.headBottom = g.head.lineSpacing() * 1.4;
    qreal y = g.titleBottom + g.headBottom;
    g.rowLines.reserve(entries_.size());
    g.pageStarts.push_back(0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int lines = std::max(cellLines(entries_[i].fio, g.fioWidth, g.text, g.textFont, &device),
                                   cellLines(entries_[i].tel, g.telWidth, g.text, g.textFont, &device));
        g.rowLines.push_back(static_cast<uint8_t>(std::min(lines, 255)));
        const qreal rowHeight = g.text.lineSpacing() * lines;
        if (y + rowHeight > g.bodyBottom()) {
            y = g.headBottom;
            if (y + rowHeight > g.bodyBottom())
                throw Exception(_("Страница слишком низкая для списка: выберите бумагу больше или поля меньше"));
            g.pageStarts.push_back(i);
        }
        y += rowHeight;
    }
    return g;
}

void ListingPages::paint(QPagedPaintDevice& device) const
{
    const Geometry g = layOut(device);
    QPainter painter;
    if (!painter.begin(&device)) throw Exception(_("Не удалось начать печать списка"));
    for (size_t page = 0; page < g.pageStarts.size(); ++page) {
        if (page > 0 && !device.newPage()) throw Exception(_("Не удалось начать новую страницу списка"));
        drawPage(painter, g, page);
    }
    if (!painter.end()) throw Exception(_("Не удалось закончить печать списка"));
}

void ListingPages::drawPage(QPainter& painter, const Geometry& g, size_t page) const
{
    const qreal line = g.text.lineSpacing();
    const auto drawCell = [&](const QString& cell, qreal x, qreal top, qreal width) {
        if (g.text.horizontalAdvance(cell) <= width) {
            painter.drawText(QPointF(x, top + g.text.ascent()), cell);
            return;
        }
        QTextLayout layout(cell, g.textFont, g.device);
        wrap(layout, width, line);
        layout.draw(&painter, QPointF(x, top));
    };
    qreal y = 0;
    if (page == 0) {
        painter.setFont(g.titleFont);
        painter.drawText(QPointF(0, g.title.ascent()), qtext(_("Записная книжка")));
        painter.setFont(g.textFont);
        painter.drawText(QRectF(0, g.title.lineSpacing(), g.width, line * 2), Qt::TextWordWrap, heading());
        y = g.titleBottom;
    }
    painter.setFont(g.headFont);
    const qreal headBase = y + g.head.ascent();
    painter.drawText(QPointF(0, headBase), fioHead());
    painter.drawText(QPointF(g.telX, headBase), telHead());
    painter.drawText(QPointF(g.width - g.head.horizontalAdvance(vozrHead()), headBase), vozrHead());
    painter.setPen(QPen(Qt::black, 0));
    const qreal rule = y + g.head.lineSpacing() * 1.15;
    painter.drawLine(QPointF(0, rule), QPointF(g.width, rule));
    y += g.headBottom;

    painter.setFont(g.textFont);
    const size_t pages = g.pageStarts.size();
    const size_t end = page + 1 < pages ? g.pageStarts[page + 1] : entries_.size();
    for (size_t i = g.pageStarts[page]; i < end; ++i) {
        const Entry& entry = entries_[i];
        drawCell(entry.fio, 0, y, g.fioWidth);
        drawCell(entry.tel, g.telX, y, g.telWidth);
        painter.drawText(QPointF(g.width - g.text.horizontalAdvance(entry.vozr), y + g.text.ascent()), entry.vozr);
        y += line * g.rowLines[i];
    }
    const QString number = qtext(_("Страница %1 из %2")).arg(page + 1).arg(pages);
    painter.drawText(QPointF((g.width - g.text.horizontalAdvance(number)) / 2, g.height - g.text.descent()), number);
}
