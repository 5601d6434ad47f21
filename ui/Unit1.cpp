#include "Unit1.h"

#include "notebook/Listing.h"
#include "platform/Application.h"
#include "platform/Cp1251.h"
#include "platform/Controls.h"
#include "platform/SysUtils.h"
#include "store/NoteFile.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TForm1* Form1 = nullptr;

namespace {

QFont windowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("   Записная книжка"));
    setFont(windowFont());
    placeWindow(this, 388, 110, 479, 442);
    createControls();
    arrangeTabOrder();
    connectHandlers();
    setHelpContext(this, 1);
    checkBookExists();
}

void TForm1::createControls()
{
    GroupBox1 = makeGroupBox(this, QStringLiteral("  Данные:  "), {8, 8, 457, 121});
    Label1 = makeLabel(GroupBox1, QStringLiteral("Фамилия имя отчество "), {22, 23, 161, 17});
    Label3 = makeLabel(GroupBox1, QStringLiteral("Телефон "), {12, 90, 64, 17});
    Label5 = makeLabel(GroupBox1, QStringLiteral("Возраст"), {328, 89, 56, 17});
    edFio = makeEdit(GroupBox1, {10, 43, 431, 25}, kFioCapacity);
    edVozr1 = makeEdit(GroupBox1, {394, 86, 47, 25}, 3);
    // The phone field holds no more than the record's phone does.
    edTel1 = makeEdit(GroupBox1, {80, 88, 97, 25}, kTelCapacity);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 136, 457, 145);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);
    // Tab stops every eight average characters (the mean width of the Latin letters),
    // as in the classic text area, so the line of an ordinary entry fits the width.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const qreal averageChar = QFontMetricsF(Memo1->font()).horizontalAdvance(letters) / letters.size();
    Memo1->setTabStopDistance(8 * qRound(averageChar));

    btncalc = makeButton(this, QStringLiteral("Считать"), {104, 376, 81, 25});
    btnFind = makeButton(this, QStringLiteral("Поиск"), {192, 376, 65, 25});
    btnFind->setEnabled(false);
    btnAdd = makeButton(this, QStringLiteral("Добавить"), {8, 376, 89, 25});
    btnDiagr = makeButton(this, QStringLiteral("Диаграмма"), {264, 376, 97, 25});

    GroupBox2 = makeGroupBox(this, QStringLiteral("  Поиск  "), {8, 288, 457, 81});
    Label2 = makeLabel(GroupBox2, QStringLiteral("По возрасту "), {16, 24, 87, 17});
    Label4 = makeLabel(GroupBox2, QStringLiteral("По букве"), {152, 24, 61, 17});
    Label6 = makeLabel(GroupBox2, QStringLiteral("По телефону"), {256, 24, 87, 17});
    edvozr2 = makeEdit(GroupBox2, {16, 44, 49, 25}, 3);
    edbukv = makeEdit(GroupBox2, {160, 44, 25, 25}, 1);
    edtel2 = makeEdit(GroupBox2, {256, 44, 97, 25}, kTelCapacity);

    btnHelp = makeButton(this, QStringLiteral("?"), {368, 376, 25, 25});
    btnQuit = makeButton(this, QStringLiteral("Выход"), {400, 376, 65, 25});
    btnQuit->setEnabled(false);
}

void TForm1::arrangeTabOrder()
{
    // Name, age, phone: the age field comes before the phone field to its left.
    QWidget* const order[] = {edFio,   edVozr1,  edTel1,  Memo1,  btncalc, btnFind, btnAdd,
                              btnDiagr, edvozr2, edbukv, edtel2, btnHelp, btnQuit};
    for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void TForm1::connectHandlers()
{
    connect(btnAdd, &QPushButton::clicked, this, guarded([this] { btnAddClick(); }));
    connect(btncalc, &QPushButton::clicked, this, guarded([this] { btncalcClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, guarded([this] { btnHelpClick(); }));
    connect(btnQuit, &QPushButton::clicked, this, guarded([this] { btnQuitClick(); }));
}

void TForm1::checkBookExists()
{
    if (!FileExists(kBookFileName))
        Memo1->setPlainText(QStringLiteral("Файл NoteBook.dat не существует"));
}

void TForm1::btnAddClick()
{
    const std::string fio = toCp1251(edFio->text());
    const std::string tel = toCp1251(edTel1->text());
    const std::string vozr = edVozr1->text().toStdString();
    appendRecord(buildRecord(fio, tel, vozr));
}

void TForm1::btncalcClick()
{
    Memo1->clear();
    std::u16string text;
    bool first = true;
    listAll([&](const std::string& line) {
        if (!first) text += u'\n';
        first = false;
        cp1251::appendUnicode(text, line);
    });
    Memo1->setPlainText(QString::fromStdU16String(text));
}

void TForm1::btnHelpClick()
{
    Application->HelpContext(1);
}

void TForm1::btnQuitClick()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The main window's end is the program's end, whatever other windows are open.
    QApplication::quit();
}
