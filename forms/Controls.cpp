#include "Controls.h"

#include "Application.h"
#include "WindowText.h"
#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"

#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

namespace {

// The classic group box: an etched frame whose top line runs through the middle of
// the title, the title standing on the window's colour 8 pixels from the left.
class ClassicGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int lineY = metrics.height() / 2;
        const QRect frame(0, lineY, width() - 2, height() - lineY - 2);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        const QRect titleRect(8, 0, metrics.horizontalAdvance(title()), metrics.height());
        painter.fillRect(titleRect, palette().window());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title());
    }
};

} // namespace

QValidator::State Cp1251Validator::validate(QString& input, int&) const
{
    for (const QChar ch : input) {
        const char16_t code = ch.unicode();
        if (code < 0x20 || code == 0x7F || !cp1251::representable(code)) return Invalid;
    }
    return Acceptable;
}

QFont formFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    return font;
}

QGroupBox* makeGroupBox(QWidget* parent, const QString& title, QRect geometry)
{
    auto* box = new ClassicGroupBox(title, parent);
    box->setGeometry(geometry);
    // The blanks around the title only space it out on screen.
    box->setAccessibleName(title.trimmed());
    return box;
}

QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Labels grow to the right to show their whole text, never cut it.
    geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
    label->setGeometry(geometry);
    return label;
}

void labelField(QLabel* label, QWidget* field)
{
    label->setBuddy(field);
    field->setAccessibleName(label->text().trimmed());
}

void setLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
}

EntryField* makeEdit(QWidget* parent, QRect geometry, int maxLength, EntryKind kind)
{
    auto* edit = new EntryField(parent, maxLength, kind);
    edit->setGeometry(geometry);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, QRect geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setAccessibleName(caption);
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

namespace {

// A Wayland client can neither place its windows nor take the focus; Qt warns when asked to.
bool desktopLetsWindowsPlaceThemselves()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void placeWindow(QWidget* window, int left, int top, int outerWidth, int outerHeight)
{
    constexpr int border = 4, caption = 26;
    const QSize client(outerWidth - 2 * border, outerHeight - 2 * border - caption);
    if (!desktopLetsWindowsPlaceThemselves()) {
        window->resize(client);
        return;
    }
    // The client area goes where that frame would put it, whatever frame the window
    // manager draws (or none): every control then stands at its designed screen position.
    window->setGeometry(QRect(QPoint(left + border, top + border + caption), client));
}

void bringToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    if (desktopLetsWindowsPlaceThemselves()) window->activateWindow();
}

void nameScrollBars(QAbstractScrollArea* area, const QString& what)
{
    area->verticalScrollBar()->setAccessibleName(qtext(_("%1: прокрутка по вертикали")).arg(what));
    area->horizontalScrollBar()->setAccessibleName(qtext(_("%1: прокрутка по горизонтали")).arg(what));
}

void setHelpContext(QWidget* window, int context)
{
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, window,
                     guarded([context] { Application->HelpContext(context); }));
}

QString fromCp1251(std::string_view bytes)
{
    return QString::fromStdU16String(cp1251::toUnicode(bytes));
}

std::string toCp1251(const QString& text)
{
    if (auto bytes = cp1251::fromUnicode(text.toStdU16String())) return std::move(*bytes);
    throw Exception(textf("Текст «%s» содержит знаки, которых нет в кодировке Windows-1251", {text.toStdString()}));
}
