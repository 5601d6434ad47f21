#include "MemoFeed.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Enough for the first screenfuls of any window size, and quick to lay out.
constexpr size_t kFirstPiece = 200 * 64;
// Pieces small enough that the time budget is kept to within a few milliseconds, and
// large enough that the document's bookkeeping per insertion does not add up.
constexpr size_t kPiece = 2000 * 64;

QString rawText(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()),
                                static_cast<qsizetype>(text.size()));
}

} // namespace

MemoFeed::~MemoFeed()
{
    stop();
}

void MemoFeed::start(ListingText listing)
{
    stop();
    listing_ = std::move(listing);
    shown_ = 0;
    const std::u16string_view text = listing_.text();
    if (listing_.lines() <= kWholeAtOnce) {
        memo_->setPlainText(rawText(text));
        finish();
        return;
    }
    // Pieces end before a line break and the next begins with it, so each insertion
    // adds whole lines at the end of the text.
    size_t end = text.find(u'\n', kFirstPiece);
    if (end == std::u16string_view::npos) end = text.size();
    memo_->setPlainText(rawText(text.substr(0, end)));
    shown_ = end;
    // The rest is no edit of the user's to undo, as it is not after setPlainText.
    memo_->document()->setUndoRedoEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busy_ = true;
}

bool MemoFeed::appendSome(std::chrono::milliseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    const std::u16string_view text = listing_.text();
    while (pending() && clock.elapsed() < budget.count()) {
        size_t end = text.find(u'\n', shown_ + kPiece);
        if (end == std::u16string_view::npos) end = text.size();
        appendUpTo(end);
    }
    if (!pending()) finish();
    return pending();
}

void MemoFeed::appendUpTo(size_t end)
{
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(rawText(listing_.text().substr(shown_, end - shown_)));
    shown_ = end;
}

void MemoFeed::stop()
{
    finish();
}

void MemoFeed::finish()
{
    listing_ = ListingText();
    shown_ = 0;
    if (busy_) {
        memo_->document()->setUndoRedoEnabled(true);
        QApplication::restoreOverrideCursor();
        busy_ = false;
    }
}

int MemoFeed::percentShown() const
{
    const size_t size = listing_.text().size();
    return size == 0 ? 100 : static_cast<int>(shown_ * 100 / size);
}
