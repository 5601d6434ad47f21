#include "EntryField.h"

#include "Controls.h"
#include "WindowText.h"
#include "exchange/EntryCheck.h"
#include "runtime/Cp1251.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

namespace {

// What a pasted text comes to in a field.
struct Judgement {
    bool taken = false;
    QString text;  // what goes in, when taken
    QString note;  // told at the field: why it was refused, or how it was changed
};

Judgement refused(QString why)
{
    return {false, {}, std::move(why)};
}

bool isLineBreak(char16_t ch)
{
    return ch == u'\n' || ch == u'\r' || ch == u'\v' || ch == u'\f' || ch == u'\u0085' || ch == u'\u2028' ||
           ch == u'\u2029';
}

// What Cp1251Validator refuses besides the characters the code page lacks.
bool isControl(char16_t ch)
{
    return ch < 0x20 || ch == 0x7F;
}

QString codePoint(char32_t ch)
{
    return QStringLiteral("U+%1").arg(static_cast<uint>(ch), 4, 16, QLatin1Char('0')).toUpper();
}

// The first character of the text that Windows-1251 lacks, whole (both halves of a
// surrogate pair); 0 when there is none.
char32_t firstForeign(const QString& text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        if (ch.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(ch, text.at(at + 1));
        if (!cp1251::representable(ch.unicode())) return ch.unicode();
    }
    return 0;
}

// "15 знаков", "1 знака": the count after "больше" and "длиннее".
QString characters(qsizetype count)
{
    const bool one = count % 10 == 1 && count % 100 != 11;
    return (one ? qtext(_("%1 знака")) : qtext(_("%1 знаков"))).arg(count);
}

QString foreignRefusal(char32_t ch)
{
    return qtext(_("Не вставлено: знака «%1» (%2) нет в кодировке Windows-1251, книжка не может его сохранить."))
        .arg(QString::fromUcs4(&ch, 1), codePoint(ch));
}

// The pasted text judged for a field that keeps `kept` characters of its own beside it.
Judgement judge(const QString& pasted, qsizetype kept, int maxLength, EntryKind kind)
{
    // A line copied from a text comes with its line break, and often blanks before it.
    QString text = pasted;
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);

    for (const QChar ch : text) {
        if (isLineBreak(ch.unicode()))
            return refused(qtext(_("Не вставлено: в тексте несколько строк, а в поле помещается одна.")));
        if (ch == u'\t') return refused(qtext(_("Не вставлено: в тексте знак табуляции.")));
        if (isControl(ch.unicode()))
            return refused(qtext(_("Не вставлено: в тексте управляющий знак %1.")).arg(codePoint(ch.unicode())));
    }

    const auto fits = [&](const QString& t) { return kept + t.size() <= maxLength; };
    const char32_t foreign = firstForeign(text);
    if (!foreign && fits(text)) return {true, text, {}};

    if (kind == EntryKind::Phone) {
        const QString compact = QString::fromStdString(compactedPhone(text.toStdString()));
        const char32_t stillForeign = firstForeign(compact);
        if (!stillForeign && fits(compact)) {
            const QString told =
                foreign ? qtext(_("Телефон вставлен без пробелов, дефисов, точек, косых черт и скобок: иначе в нём "
                                  "знаки не из кодировки Windows-1251."))
                        : qtext(_("Телефон вставлен без пробелов, дефисов, точек, косых черт и скобок: иначе он "
                                  "длиннее %1."))
                              .arg(characters(maxLength));
            return {true, compact, told};
        }
        if (stillForeign) return refused(foreignRefusal(stillForeign));
        return refused(qtext(_("Не вставлено: телефон длиннее %1 даже без пробелов, дефисов, точек, косых черт и "
                               "скобок (вышло бы %2)."))
                           .arg(characters(maxLength), QString::number(kept + compact.size())));
    }
    if (foreign) return refused(foreignRefusal(foreign));
    return refused(qtext(_("Не вставлено: в поле помещается не больше %1, а вышло бы %2."))
                       .arg(characters(maxLength), QString::number(kept + text.size())));
}

QString clipboardText(QClipboard::Mode mode)
{
    return QGuiApplication::clipboard()->text(mode);
}

// A drag that carries files (URLs) is the window's to take, even when it carries their
// names as text too; a field takes only text.
bool carriesTextOnly(const QMimeData* data)
{
    return data->hasText() && !data->hasUrls();
}

} // namespace

EntryField::EntryField(QWidget* parent, int maxLength, EntryKind kind) : QLineEdit(parent), kind_(kind)
{
    setMaxLength(maxLength);
    setValidator(new Cp1251Validator(this));
}

bool EntryField::insertPasted(const QString& text)
{
    if (isReadOnly()) return false;
    const Judgement judgement = judge(text, this->text().size() - selectedText().size(), maxLength(), kind_);
    if (!judgement.taken) {
        tell(judgement.note);
        return false;
    }
    // Nothing replacing nothing is no edit, and must not choose a search criterion.
    if (judgement.text.isEmpty() && !hasSelectedText()) return true;
    startUndoStep();
    insert(judgement.text);
    startUndoStep();
    tell(judgement.note);
    return true;
}

// QLineEdit's own paste keeps the pasted text a step of its own in the undo history, so
// that Ctrl+Z takes back the paste alone, not the typing before or after it; it offers no
// call for that. Each of these calls starts a step and leaves the text as it was: moving
// the cursor, and clearing a field that is empty. Replacing a selection starts one by itself.
void EntryField::startUndoStep()
{
    if (hasSelectedText()) return;
    if (text().isEmpty()) {
        clear();
        return;
    }
    const int at = cursorPosition();
    setCursorPosition(at > 0 ? at - 1 : at + 1);
    setCursorPosition(at);
}

// A tooltip at the field, or none when the text is empty.
void EntryField::tell(const QString& text)
{
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(QPoint(0, height() / 2)), text, this);
}

void EntryField::keyPressEvent(QKeyEvent* event)
{
    if (!event->matches(QKeySequence::Paste) || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Ctrl+Shift+Insert pastes the mouse selection where there is one (X11), as in QLineEdit.
    const bool selection = event->key() == Qt::Key_Insert &&
                           event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                           QGuiApplication::clipboard()->supportsSelection();
    insertPasted(clipboardText(selection ? QClipboard::Selection : QClipboard::Clipboard));
    event->accept();
}

void EntryField::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the mouse selection where there is one (X11), where the
    // press put the cursor.
    if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        insertPasted(clipboardText(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void EntryField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // The menu's paste entry calls QLineEdit::paste, which knows nothing of the rule: the
    // entry is led here instead.
    for (QAction* action : menu->actions()) {
        if (!QObject::disconnect(action, SIGNAL(triggered()), this, SLOT(paste()))) continue;
        action->setObjectName(QStringLiteral("paste"));
        QObject::connect(action, &QAction::triggered, this,
                         [this] { insertPasted(clipboardText(QClipboard::Clipboard)); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EntryField::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesTextOnly(event->mimeData()))
        QLineEdit::dragEnterEvent(event);
    else
        event->ignore();
}

void EntryField::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesTextOnly(event->mimeData()))
        QLineEdit::dragMoveEvent(event);
    else
        event->ignore();
}

void EntryField::dropEvent(QDropEvent* event)
{
    if (!carriesTextOnly(event->mimeData()) || isReadOnly()) {
        event->ignore();
        return;
    }
    // The cursor the drag showed at the drop point goes, as when the drag leaves.
    QDragLeaveEvent leave;
    QLineEdit::dragLeaveEvent(&leave);
    // The text goes where the mouse let go, beside the field's text, never over its selection.
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    if (insertPasted(event->mimeData()->text()))
        event->acceptProposedAction();
    else
        event->ignore();
}
