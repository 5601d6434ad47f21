// Pictures of both windows as the program draws them, saved in the build folder
// (tests/screenshots/) for a person to look at; docs/ keeps copies for the README.

#include "Bytes.h"
#include "WindowTest.h"
#include "forms/Shape.h"
#include "store/NoteFile.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {

class Screenshot : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Names in Windows-1251: Иванов Иван Иванович, Петрова Анна Сергеевна, Смирнов Олег,
        // Петров Пётр, Кузнецова Маша; one in each age group, two aged 16 to 25.
        writeFile(kBookFileName,
                  recordBytes("\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED \xC8\xE2\xE0\xED\xEE\xE2\xE8\xF7", "123-45-67", 34) +
                      recordBytes("\xCF\xE5\xF2\xF0\xEE\xE2\xE0 \xC0\xED\xED\xE0 \xD1\xE5\xF0\xE3\xE5\xE5\xE2\xED\xE0", "765-43-21", 22) +
                      recordBytes("\xD1\xEC\xE8\xF0\xED\xEE\xE2 \xCE\xEB\xE5\xE3", "555-00-11", 19) +
                      recordBytes("\xCF\xE5\xF2\xF0\xEE\xE2 \xCF\xB8\xF2\xF0", "222-33-44", 67) +
                      recordBytes("\xCA\xF3\xE7\xED\xE5\xF6\xEE\xE2\xE0 \xCC\xE0\xF8\xE0", "999-88-77", 8));
    }

    // Saves the window's picture and reads it back, so a picture that cannot be written or
    // read fails here rather than in the README.
    static QImage save(QWidget* window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString path = QStringLiteral(SCREENSHOT_DIR "/") + name;
        const QImage picture = window->grab().toImage();
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        return QImage(path);
    }
};

TEST_F(Screenshot, MainWindowWithTheListing)
{
    TForm1& f = openForm();
    typeText(f.edFio, QStringLiteral("Соколова Елена Викторовна"));
    typeText(f.edVozr1, QStringLiteral("45"));
    typeText(f.edTel1, QStringLiteral("444-12-12"));
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    typeText(f.edbukv, QStringLiteral("П"));

    const QImage picture = save(&f, QStringLiteral("main-window.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), f.size() * f.devicePixelRatio());
    // The entry field is drawn on its own background, distinct from the window's.
    const QPoint inField = f.edFio->mapTo(&f, QPoint(f.edFio->width() - 4, f.edFio->height() / 2));
    EXPECT_NE(picture.pixelColor(inField), picture.pixelColor(2, 2));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Screenshot, ChartWindowShowsTheBarsInTheirColours)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    const QImage picture = save(chart.get(), QStringLiteral("chart-window.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), chart->size() * chart->devicePixelRatio());

    // Each bar is filled in its colour inside a black outline, and the window shows above it.
    for (const TShape* bar : {chart->Shape1, chart->Shape2, chart->Shape3, chart->Shape4}) {
        const QRect g = bar->geometry();
        SCOPED_TRACE(g.x());
        EXPECT_EQ(picture.pixelColor(g.center().x(), g.bottom() - 1), bar->fill());
        EXPECT_EQ(picture.pixelColor(g.left(), g.bottom()), QColor(Qt::black));
        EXPECT_EQ(picture.pixelColor(g.center().x(), g.top() - 2), chart->palette().window().color());
    }
    EXPECT_EQ(chart->Shape2->height(), 80);  // two of five entries are 16 to 25: 40%
}

} // namespace
