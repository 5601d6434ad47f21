#include "FoundHighlight.h"

#include "MemoFeed.h"
#include "notebook/FindQuery.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

FoundHighlight::FoundHighlight(QPlainTextEdit* memo, const MemoFeed& feed)
    : QObject(memo), memo_(memo), viewport_(memo->viewport()), feed_(feed)
{
    viewport_->installEventFilter(this);
}

void FoundHighlight::show(const FindQuery* query)
{
    query_ = query;
    // A new query may sit where the last one was: what was made for that one is stale.
    made_ = Made{};
    refresh();
}

bool FoundHighlight::eventFilter(QObject* watched, QEvent* event)
{
    // Before each paint: the lines in view may have scrolled, grown or changed. The text
    // area is not asked which its viewport is: events come while it is being destroyed.
    if (event->type() == QEvent::Paint && watched == viewport_) refresh();
    return false;
}

void FoundHighlight::refresh()
{
    const QTextBlock first = memo_->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = memo_->cursorForPosition(QPoint(0, memo_->viewport()->height())).block();
    const Made now{query_, first.blockNumber(), last.blockNumber(), memo_->document()->revision()};
    // Setting the highlighting paints the text area again: the same view is not made twice.
    if (now == made_) return;
    made_ = now;
    QList<QTextEdit::ExtraSelection> selections;
    if (query_ && !query_->findsEverything()) {
        QTextCharFormat found;
        // The yellow of editors' find bars, with the text black on it in any theme.
        found.setBackground(QColor(0xFF, 0xE0, 0x66));
        found.setForeground(Qt::black);
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            if (const auto entry = feed_.entryOf(block)) {
                for (const FoundPart& part : query_->foundParts(entry->record)) {
                    QTextCursor cursor(block);
                    cursor.setPosition(block.position() + static_cast<int>(part.start));
                    cursor.setPosition(block.position() + static_cast<int>(part.start + part.length),
                                       QTextCursor::KeepAnchor);
                    selections.push_back({cursor, found});
                }
            }
            if (block == last) break;
        }
    }
    memo_->setExtraSelections(selections);
}
