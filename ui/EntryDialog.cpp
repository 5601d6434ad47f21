#include "EntryDialog.h"

#include "forms/Application.h"
#include "forms/WindowText.h"
#include "forms/Controls.h"
#include "forms/EntryField.h"
#include "runtime/SysUtils.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

// The age field holds three digits, as the main window's does; an age stored by a file
// made elsewhere may be longer, and is shown whole.
constexpr int kAgeDigits = 3;

} // namespace

EntryDialog::EntryDialog(const NoteRecord& entry, QWidget* parent) : QDialog(parent), read_(entry), entry_(entry)
{
    setWindowTitle(qtext(_("Изменение записи")));
    setFont(formFont());
    createControls(entry);
    arrangeLayout();
    nameControlsForScreenReaders();
    connectHandlers();
    edFio->setFocus();
    edFio->selectAll();
}

void EntryDialog::createControls(const NoteRecord& entry)
{
    const QString fio = fromCp1251(fieldText(entry.fio));
    const QString tel = fromCp1251(fieldText(entry.tel));
    const QString vozr = QString::number(entry.vozr);
    Label1 = new QLabel(qtext(_("Фамилия имя отчество ")), this);
    Label3 = new QLabel(qtext(_("Телефон ")), this);
    Label5 = new QLabel(qtext(_("Возраст")), this);
    // A name or phone that fills its whole field (a file made elsewhere may store one
    // without its end) is shown whole: saved unchanged, it is refused as too long rather
    // than silently cut.
    edFio = new EntryField(this, std::max<int>(kFioCapacity, fio.size()), EntryKind::Text);
    edTel = new EntryField(this, std::max<int>(kTelCapacity, tel.size()), EntryKind::Phone);
    edVozr = new EntryField(this, std::max<int>(kAgeDigits, vozr.size()), EntryKind::Text);
    edFio->setText(fio);
    edTel->setText(tel);
    edVozr->setText(vozr);
    // As the fields hold them, to tell at the save which ones the user changed.
    fioShown_ = edFio->text();
    telShown_ = edTel->text();
    vozrShown_ = edVozr->text();
    edFio->setMinimumWidth(431);
    btnSave = new QPushButton(qtext(_("Сохранить")), this);
    btnCancel = new QPushButton(qtext(_("Отмена")), this);
    btnSave->setDefault(true);
    btnSave->setAutoDefault(true);
    btnCancel->setAutoDefault(false);
}

void EntryDialog::arrangeLayout()
{
    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0, 1, 4);
    fields->addWidget(edFio, 1, 0, 1, 4);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(edTel, 2, 1);
    fields->addWidget(Label5, 2, 2, Qt::AlignRight);
    fields->addWidget(edVozr, 2, 3);
    fields->setColumnStretch(1, 1);
    edVozr->setMaximumWidth(Label5->sizeHint().width() + 20);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnSave, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Name, phone, age, as the fields stand; then the buttons.
    QWidget::setTabOrder(edFio, edTel);
    QWidget::setTabOrder(edTel, edVozr);
    QWidget::setTabOrder(edVozr, btnSave);
    QWidget::setTabOrder(btnSave, btnCancel);
}

void EntryDialog::nameControlsForScreenReaders()
{
    labelField(Label1, edFio);
    labelField(Label3, edTel);
    labelField(Label5, edVozr);
}

void EntryDialog::connectHandlers()
{
    connect(btnSave, &QPushButton::clicked, this, guarded([this] { btnSaveClick(); }));
    // Escape rejects the dialog, as QDialog does.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void EntryDialog::btnSaveClick()
{
    // As "Добавить" builds its record: the texts in the book's code page, the age through
    // StrToInt; what throws reaches the error box and the dialog stays. A field left as it
    // was shown gives the entry's own: the text's bytes as read (the record is written
    // anew, with zero bytes after each text), the age as stored.
    const std::string fio =
        edFio->text() == fioShown_ ? std::string(fieldText(read_.fio)) : toCp1251(edFio->text());
    const std::string tel =
        edTel->text() == telShown_ ? std::string(fieldText(read_.tel)) : toCp1251(edTel->text());
    const int32_t vozr = edVozr->text() == vozrShown_ ? read_.vozr : StrToInt(edVozr->text().toStdString());
    entry_ = makeRecord(fio, tel, vozr);
    accept();
}
