#pragma once
// The chart window: the share of each of the four age groups as a bar, with its
// percentage above and the group's name below. It recomputes from the book each time
// it becomes active.

#include "forms/Forms.h"

class QLabel;
class TShape;
struct AgeDistribution;

class TForm2 : public TForm {
public:
    explicit TForm2(QWidget* parent = nullptr);

    TShape* Shape1;
    TShape* Shape2;
    TShape* Shape3;
    TShape* Shape4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;

    // A new command: any listing in the main window stops, and the chart is recomputed.
    void FormActivate() override;
    // Recomputes the chart from the book, as part of the command that changed it.
    void showBook();

private:
    void showDistribution(const AgeDistribution& distribution);
    void showNoShares();
    void describeBars();

    // Whether the bars show the shares of a book read, rather than the design's.
    bool sharesShown_ = false;
};

extern TForm2* Form2;
