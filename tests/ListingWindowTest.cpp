#include "Bytes.h"
#include "WindowTest.h"
#include "notebook/Search.h"
#include "ui/MemoFeed.h"
#include "store/NoteFile.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Books longer than the window shows at once arrive in Memo1 from the event loop.
class ListingWindow : public WindowTest {
protected:
    // A book of numbered entries, so that order and completeness show in the text.
    void writeBook(int entries)
    {
        std::string book;
        for (int i = 0; i < entries; ++i) book += recordBytes(std::string("\xC8\xEC\xFF").append(std::to_string(i)), std::string("t").append(std::to_string(i)), i);
        writeFile(kBookFileName, book);
    }

    static QString lines(int from, int to)
    {
        QStringList list;
        for (int i = from; i < to; ++i)
            list << QStringLiteral("Имя%1\tТел: t%1\tВозраст: %1").arg(i);
        return list.join(u'\n');
    }

    bool arriving() const { return form->Timer1->isActive(); }

    // Runs the event loop until the listing is all in (or a generous limit passes).
    void waitForListing()
    {
        for (int spins = 0; arriving() && spins < 100000; ++spins)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    static bool busyCursorShown()
    {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    }

    const int kLong = static_cast<int>(MemoFeed::kWholeAtOnce) * 3;
};

TEST_F(ListingWindow, ASmallBookIsWholeBeforeTheClickReturns)
{
    const int entries = static_cast<int>(MemoFeed::kWholeAtOnce);
    writeBook(entries);
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_FALSE(arriving());
    EXPECT_FALSE(f.ProgressBar1->isVisible());
    EXPECT_FALSE(busyCursorShown());
    EXPECT_EQ(f.Memo1->toPlainText(), lines(0, entries));
}

TEST_F(ListingWindow, ALongBookArrivesWholeAndInOrder)
{
    writeBook(kLong);
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);

    // The first lines are there at once; the rest is on its way, and the window says so.
    ASSERT_TRUE(arriving());
    const int first = f.Memo1->document()->blockCount();
    EXPECT_GE(first, 50);
    EXPECT_LT(first, kLong);
    EXPECT_EQ(f.Memo1->toPlainText(), lines(0, first));
    EXPECT_TRUE(f.ProgressBar1->isVisible());
    EXPECT_TRUE(busyCursorShown());

    waitForListing();
    EXPECT_FALSE(arriving());
    EXPECT_EQ(f.Memo1->toPlainText(), lines(0, kLong));
    EXPECT_FALSE(f.ProgressBar1->isVisible());
    EXPECT_FALSE(busyCursorShown());
    // Arriving lines are no edit of the user's: there is nothing to undo, as after a
    // short listing, and the user's own typing can be undone again.
    EXPECT_FALSE(f.Memo1->document()->isUndoAvailable());
    EXPECT_TRUE(f.Memo1->document()->isUndoRedoEnabled());
    EXPECT_EQ(f.Memo1->verticalScrollBar()->value(), 0);  // the view stays at the top

    // Read again: the same listing, not twice.
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    waitForListing();
    EXPECT_EQ(f.Memo1->toPlainText(), lines(0, kLong));
}

TEST_F(ListingWindow, ANewCommandStopsTheRemainingLines)
{
    writeBook(kLong);
    TForm1& f = openForm();

    // Find: its result alone, with nothing of the listing before or after it.
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(arriving());
    typeText(f.edtel2, QStringLiteral("t7"));
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    waitForListing();
    EXPECT_EQ(f.Memo1->toPlainText(), lines(7, 8));

    // Add and the chart: the listing stops where it was, and the book was read whole
    // before the click returned, so the new entry is not in it.
    for (QPushButton* command : {f.btnAdd, f.btnDiagr}) {
        SCOPED_TRACE(command->text().toStdString());
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        ASSERT_TRUE(arriving());
        const QString shown = f.Memo1->toPlainText();
        f.edVozr1->setText(QStringLiteral("5"));
        QTest::mouseClick(command, Qt::LeftButton);
        EXPECT_FALSE(arriving());
        EXPECT_FALSE(f.ProgressBar1->isVisible());
        EXPECT_FALSE(busyCursorShown());
        QTest::qWait(50);
        EXPECT_EQ(f.Memo1->toPlainText(), shown);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(chart->isVisible());
}

TEST_F(ListingWindow, ABadAgeInFindLeavesMemo1Empty)
{
    writeBook(kLong);
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(arriving());
    typeText(f.edvozr2, QStringLiteral("x"));
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("'x' is not a valid integer value."));
    QTest::qWait(50);
    EXPECT_FALSE(arriving());
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    EXPECT_FALSE(busyCursorShown());
}

TEST_F(ListingWindow, ClosingTheWindowStopsTheLines)
{
    writeBook(kLong);
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(arriving());
    f.close();
    EXPECT_FALSE(arriving());
    EXPECT_FALSE(busyCursorShown());
}

} // namespace
