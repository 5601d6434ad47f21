#include "Grafik.h"

#include "BookReading.h"
#include "forms/WindowText.h"
#include "Unit1.h"
#include "notebook/AgeDistribution.h"
#include "forms/Controls.h"
#include "forms/Shape.h"

#include <QLabel>

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : TForm(parent)
{
    setWindowTitle(qtext(_("   Распределение по возрастам")));
    setFont(formFont());
    placeWindow(this, 564, 238, 426, 304);

    Shape1 = new TShape(this, QColor(0, 255, 255), {16, 40, 40, 200});
    Shape2 = new TShape(this, QColor(0, 255, 0), {120, 40, 40, 200});
    Shape3 = new TShape(this, QColor(255, 255, 0), {232, 40, 40, 200});
    Shape4 = new TShape(this, QColor(255, 0, 255), {344, 40, 40, 200});
    Label1 = makeLabel(this, qtext(_("до 16")), {16, 245, 37, 17});
    Label2 = makeLabel(this, QStringLiteral("16-25"), {120, 245, 37, 17});
    Label3 = makeLabel(this, QStringLiteral("25-40"), {232, 245, 37, 17});
    Label4 = makeLabel(this, qtext(_("после 40")), {344, 245, 60, 17});
    Label5 = makeLabel(this, QStringLiteral("%"), {28, 16, 13, 17});
    Label6 = makeLabel(this, QStringLiteral("%"), {135, 16, 13, 17});
    Label7 = makeLabel(this, QStringLiteral("%"), {247, 16, 13, 17});
    Label8 = makeLabel(this, QStringLiteral("%"), {358, 16, 13, 17});

    setHelpContext(this, 1);
    describeBars();
}

void TForm2::describeBars()
{
    // A screen reader cannot see a bar's height, so each bar is named by its group and,
    // once computed, its share. The window's description sums them up, so that the
    // shares are read out as the window opens.
    TShape* const bars[] = {Shape1, Shape2, Shape3, Shape4};
    QLabel* const names[] = {Label1, Label2, Label3, Label4};
    QLabel* const percents[] = {Label5, Label6, Label7, Label8};
    QStringList summary;
    for (int i = 0; i < kAgeGroups; ++i) {
        const QString percent = percents[i]->text();
        bars[i]->setAccessibleName(percent == QStringLiteral("%") ? names[i]->text()
                                                                  : names[i]->text() + QStringLiteral(": ") + percent);
        summary << bars[i]->accessibleName();
    }
    setAccessibleDescription(summary.join(QStringLiteral(", ")));
}

void TForm2::FormActivate()
{
    // Reading the book for the chart is a new command: the listing stops where it is.
    if (Form1) Form1->stopListing();
    showBook();
}

void TForm2::showBook()
{
    AgeDistribution distribution;
    try {
        distribution = readingBook(ageDistribution);
    } catch (...) {
        // Before its first read the chart stands as designed, four full bars that would
        // pass for shares behind the error box; it shows none instead. A chart that has
        // read the book keeps the shares it showed.
        if (!sharesShown_) showNoShares();
        throw;
    }
    showDistribution(distribution);
    sharesShown_ = true;
}

void TForm2::showNoShares()
{
    // Flat bars on the base line as for an empty book, but no figure over them: the share
    // of a book that could not be read is not 0 %.
    AgeDistribution none;
    for (AgeGroupShare& group : none.groups) group.label.assign(1, '%');
    showDistribution(none);
}

void TForm2::showDistribution(const AgeDistribution& distribution)
{
    TShape* const bars[] = {Shape1, Shape2, Shape3, Shape4};
    QLabel* const percents[] = {Label5, Label6, Label7, Label8};
    for (int i = 0; i < kAgeGroups; ++i) {
        const AgeGroupShare& group = distribution.groups[i];
        bars[i]->resize(bars[i]->width(), group.height);
        setLabelText(percents[i], QString::fromStdString(group.label));
    }
    for (int i = 0; i < kAgeGroups; ++i) bars[i]->move(bars[i]->x(), distribution.groups[i].top);
    describeBars();
}
