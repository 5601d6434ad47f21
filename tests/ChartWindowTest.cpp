/*
 * Checks the age chart against book files whose content is known: its layout, the bars and
 * percentages it draws, and when it recomputes them. A test writes records straight to the book
 * file, clicks the main window's diagram button and reads the shapes and labels back. Rewriting
 * the file behind the program's back reveals a recomputation, because the figures change only if
 * the book is read again. Which window was active before the chart matters, so the tests switch
 * activation explicitly and wait for it.
 */
#include "Bytes.h"
#include "WindowTest.h"
#include "forms/HelpViewer.h"
#include "forms/Shape.h"
#include "store/NoteFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class ChartWindow : public WindowTest {
protected:
    struct Bar {
        QRect geometry;
        QString percent;
    };

    // Reads the live widgets at each call, so a result taken before a recomputation does not
    // follow it. The order is that of the age ranges, youngest first: Shape1 is paired with
    // Label5, and so on to Shape4 with Label8.
    std::vector<Bar> bars() const
    {
        const TShape* shapes[] = {chart->Shape1, chart->Shape2, chart->Shape3, chart->Shape4};
        const QLabel* labels[] = {chart->Label5, chart->Label6, chart->Label7, chart->Label8};
        std::vector<Bar> result;
        for (int i = 0; i < 4; ++i) result.push_back({shapes[i]->geometry(), labels[i]->text()});
        return result;
    }

    // The sizes are asserted first because the loop indexes both vectors; a mismatch leaves only
    // this helper, and the calling test goes on.
    static void expectBars(const std::vector<Bar>& actual, const std::vector<Bar>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].geometry, expected[i].geometry) << "bar " << i + 1;
            EXPECT_EQ(actual[i].percent, expected[i].percent) << "bar " << i + 1;
        }
    }

    // Activation is only requested by the first call and arrives through the event loop, so the
    // result is false if it does not come before the wait times out. Callers assert it, since the
    // steps after it depend on which window was active.
    static bool activate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
};

TEST_F(ChartWindow, IsBuiltAsDesignedAndStaysHiddenUntilAsked)
{
    TForm1& f = openForm();
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("   Распределение по возрастам"));
    EXPECT_EQ(chart->size(), QSize(418, 270));
    EXPECT_EQ(chart->geometry().topLeft(), QPoint(568, 268));  // frame at 564,238
    EXPECT_EQ(chart->font(), f.font());
    EXPECT_EQ(chart->windowType(), Qt::Window);
    // A minimum below the maximum means the width is not fixed, which the resize at the end of the
    // test relies on.
    EXPECT_LT(chart->minimumSize().width(), chart->maximumSize().width());
    EXPECT_EQ(chart->parentWidget(), nullptr);  // a window of its own, not inside the main one

    // Every control: place, size, and the fill of a bar or the text of a label.
    struct Designed {
        QWidget* widget;
        QRect geometry;
        QColor fill;
        const char* text;
    };
    // Bars are listed at their full height of 200, the state before any book has been counted.
    // Their empty text is not compared; only the label branch checks it.
    const Designed controls[] = {
        {chart->Shape1, {16, 40, 40, 200}, QColor(0, 255, 255), ""},
        {chart->Shape2, {120, 40, 40, 200}, QColor(0, 255, 0), ""},
        {chart->Shape3, {232, 40, 40, 200}, QColor(255, 255, 0), ""},
        {chart->Shape4, {344, 40, 40, 200}, QColor(255, 0, 255), ""},
        {chart->Label1, {16, 245, 37, 17}, {}, "до 16"},
        {chart->Label2, {120, 245, 37, 17}, {}, "16-25"},
        {chart->Label3, {232, 245, 37, 17}, {}, "25-40"},
        {chart->Label4, {344, 245, 60, 17}, {}, "после 40"},
        {chart->Label5, {28, 16, 13, 17}, {}, "%"},
        {chart->Label6, {135, 16, 13, 17}, {}, "%"},
        {chart->Label7, {247, 16, 13, 17}, {}, "%"},
        {chart->Label8, {358, 16, 13, 17}, {}, "%"},
    };
    for (const Designed& c : controls) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.widget->parentWidget(), chart.get());
        EXPECT_EQ(c.widget->font(), chart->font());
        EXPECT_EQ(c.widget->focusPolicy(), Qt::NoFocus);
        const QRect g = c.widget->geometry();
        // The cast decides which checks apply: a shape must match its rectangle exactly, while
        // anything else has to be a label.
        if (auto* shape = dynamic_cast<const TShape*>(c.widget)) {
            EXPECT_EQ(g, c.geometry);
            EXPECT_EQ(shape->fill(), c.fill);
        } else {
            auto* label = qobject_cast<const QLabel*>(c.widget);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
            // Labels grow to the right from their left edge to show their whole text.
            EXPECT_EQ(g.topLeft(), c.geometry.topLeft());
            EXPECT_EQ(g.height(), c.geometry.height());
            EXPECT_GE(g.width(), std::max(c.geometry.width(), label->sizeHint().width()));
        }
    }
    // Anchored to the top left: resizing moves nothing.
    chart->resize(700, 500);
    for (const Designed& c : controls) EXPECT_EQ(c.widget->pos(), c.geometry.topLeft()) << c.text;
}

TEST_F(ChartWindow, DiagramShowsTheSharesAndAnAddedEntryCountsAtTheNextActivation)
{
    // The single entry is aged 20, so the 16-25 bar takes the whole 200 pixels and the others keep
    // one pixel at the base line, 40 + 200 - 1 = 239.
    writeFile(kBookFileName, recordBytes("a", "1", 20));
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_TRUE(chart->isVisible());
    expectBars(bars(), {{{16, 239, 40, 1}, "0%"},
                        {{120, 40, 40, 200}, "100%"},
                        {{232, 239, 40, 1}, "0%"},
                        {{344, 239, 40, 1}, "0%"}});
    EXPECT_GE(chart->Label6->width(), chart->Label6->sizeHint().width());  // "100%" shown whole
    EXPECT_EQ(chart->Label6->pos(), QPoint(135, 16));

    // The main window has to be active again first, so that the chart's next activation comes from
    // it.
    ASSERT_TRUE(activate(&f));
    typeText(f.edVozr1, QStringLiteral("50"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);  // shown behind: comes up recomputed
    // Waiting here lets the activation be delivered before the bars are read. With ages 20 and 50
    // each range holds one entry of two: height 200 / 2 = 100, top 40 + 200 - 100 = 140.
    EXPECT_TRUE(QTest::qWaitForWindowActive(chart.get()));
    expectBars(bars(), {{{16, 239, 40, 1}, "0%"},
                        {{120, 140, 40, 100}, "50%"},
                        {{232, 239, 40, 1}, "0%"},
                        {{344, 140, 40, 100}, "50%"}});
}

TEST_F(ChartWindow, DiagramBringsUpAMinimisedChartRecomputed)
{
    writeFile(kBookFileName, recordBytes("a", "1", 20));
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    chart->showMinimized();
    ASSERT_TRUE(activate(&f));
    // The only entry is now aged 5, so Label5 can reach 100% only if the click makes the chart
    // read the book again.
    writeFile(kBookFileName, recordBytes("a", "1", 5));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_FALSE(chart->isMinimized());
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->Label5->text(), QStringLiteral("100%"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(chart.get()));
}

TEST_F(ChartWindow, OnlyAnActivationFromTheMainWindowRecomputes)
{
    writeFile(kBookFileName, recordBytes("a", "1", 20));
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    // The chart must be active before the file changes; an activation still pending from the main
    // window could otherwise pick up the new content.
    ASSERT_TRUE(activate(chart.get()));
    writeFile(kBookFileName, recordBytes("a", "1", 5));

    // The help viewer coming and going is not the main window.
    QTest::keyClick(chart.get(), Qt::Key_F1);
    ASSERT_TRUE(activate(Application->helpViewer()));
    ASSERT_TRUE(activate(chart.get()));
    // The file now holds only age 5, so 100% still standing at 16-25 shows that returning from the
    // help viewer did not recompute.
    EXPECT_EQ(chart->Label6->text(), QStringLiteral("100%"));

    chart->close();
    EXPECT_FALSE(chart->isVisible());
    EXPECT_TRUE(f.isVisible());
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);  // shown again: recomputed
    EXPECT_EQ(chart->Label5->text(), QStringLiteral("100%"));
    Application->helpViewer()->close();
}

TEST_F(ChartWindow, AnEmptyBookShowsFourOnePixelBarsAtZero)
{
    // No entries are written, so the total is zero and the shares must still come out as 0% rather
    // than fail on the division.
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    for (const Bar& bar : bars()) {
        EXPECT_EQ(bar.geometry.height(), 1);
        EXPECT_EQ(bar.geometry.top(), 239);
        EXPECT_EQ(bar.percent, QStringLiteral("0%"));
    }
    EXPECT_TRUE(errors.empty());
}

} // namespace
