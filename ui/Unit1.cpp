#include "Unit1.h"

#include "BookReading.h"
#include "forms/WindowText.h"
#include "DeleteConfirmation.h"
#include "EntryDialog.h"
#include "ExchangeDialogs.h"
#include "Grafik.h"
#include "ImportConfirmation.h"
#include "ListingPrint.h"
#include "exchange/BookExport.h"
#include "exchange/BookImport.h"
#include "notebook/ListingOrder.h"
#include "notebook/ListingText.h"
#include "notebook/Repeats.h"
#include "notebook/Search.h"
#include "forms/Application.h"
#include "forms/BusyCursor.h"
#include "forms/Controls.h"
#include "forms/FileDrops.h"
#include "forms/OwnUndoFirst.h"
#include "forms/WindowShortcuts.h"
#include "forms/WorkAside.h"
#include "runtime/SysUtils.h"
#include "runtime/SystemCalls.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <new>
#include <set>
#include <sys/stat.h>

TForm1* Form1 = nullptr;

namespace {

// An entry of Memo1's menu that stands for one of the window's actions: an action of its
// own, the menu's child, that goes with the menu. Screen readers know a menu's entries by
// their actions: an action shared by the menus of two openings has its entry lost to them
// once the older menu is gone.
QAction* menuEntryFor(QMenu* menu, QAction* action, bool enabled)
{
    auto* entry = new QAction(action->text(), menu);
    entry->setShortcut(action->shortcut());
    entry->setShortcutContext(Qt::WidgetShortcut);
    entry->setEnabled(enabled);
    QObject::connect(entry, &QAction::triggered, action, &QAction::trigger);
    return entry;
}

// A tick of the listing's timer takes no longer, so the window answers between ticks.
constexpr std::chrono::milliseconds kListingTick{40};
// A tick of the find's pass: short, as the user is typing meanwhile.
constexpr std::chrono::milliseconds kFindTick{10};

// Memo1 as designed, and the room the open find bar takes from its lower edge.
constexpr QRect kMemoPlace{8, 136, 457, 145};
constexpr int kFindBarHeight = 29;
// The help topic on finding.
constexpr int kFindHelpContext = 3;
// The count label's name while it shows no count.
QString emptyCountName() { return qtext(_("Найдено")); }

// What a file of this mode is when it is not an ordinary file, in the error box's words;
// empty for an ordinary file.
QString notAFile(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISFIFO(mode)) return qtext(_("именованный канал (FIFO)"));
    if (S_ISSOCK(mode)) return qtext(_("сокет"));
    if (S_ISCHR(mode)) return qtext(_("символьное устройство"));
    if (S_ISBLK(mode)) return qtext(_("блочное устройство"));
    if (S_ISDIR(mode)) return qtext(_("папка"));
    return qtext(_("не обычный файл"));
}

// The window imports ordinary files only, and says so before it opens any of the files:
// the open of a FIFO waits until a program writes into it, a socket or a device may give
// no end, and the window must never wait without a bound. (The import command reads them
// as streams, as other commands do: its user sees it wait and can stop it.) A file that
// cannot be looked at is left to the reading, which says why.
void refuseWhatIsNoFile(const QStringList& files, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        struct stat st {};
        if (sys::stat(names[i].c_str(), &st) != 0) continue;
        const QString what = notAFile(st.st_mode);
        if (what.isEmpty()) continue;
        throw EInOutError(qtext(_("«%1» — это %2, а не файл; импортировать можно только обычные файлы, "
                                         "книжка не изменена"))
                              .arg(QDir::toNativeSeparators(files[static_cast<qsizetype>(i)]), what)
                              .toStdString());
    }
}

} // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent)
{
    setWindowTitle(qtext(_("   Записная книжка")));
    setFont(formFont());
    placeWindow(this, 388, 110, 479, 442);
    createControls();
    createActions();
    arrangeTabOrder();
    nameControlsForScreenReaders();
    connectHandlers();
    setHelpContext(this, 1);
    checkBookExists();
    edFio->setFocus();
}

void TForm1::createControls()
{
    GroupBox1 = makeGroupBox(this, qtext(_("  Данные:  ")), {8, 8, 457, 121});
    Label1 = makeLabel(GroupBox1, qtext(_("Фамилия имя отчество ")), {22, 23, 161, 17});
    Label3 = makeLabel(GroupBox1, qtext(_("Телефон ")), {12, 90, 64, 17});
    Label5 = makeLabel(GroupBox1, qtext(_("Возраст")), {328, 89, 56, 17});
    edFio = makeEdit(GroupBox1, {10, 43, 431, 25}, kFioCapacity);
    edVozr1 = makeEdit(GroupBox1, {394, 86, 47, 25}, 3);
    // The phone field holds no more than the record's phone does.
    edTel1 = makeEdit(GroupBox1, {80, 88, 97, 25}, kTelCapacity, EntryKind::Phone);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(kMemoPlace);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);
    // Tab stops every eight average characters (the mean width of the Latin letters),
    // as in the classic text area. A line longer than the width wraps: with a three-word
    // name and a long phone, the age goes on the next screen line.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const qreal averageChar = QFontMetricsF(Memo1->font()).horizontalAdvance(letters) / letters.size();
    Memo1->setTabStopDistance(8 * qRound(averageChar));
    memoFeed_ = std::make_unique<MemoFeed>(Memo1);

    btncalc = makeButton(this, qtext(_("Считать")), {104, 376, 81, 25});
    btnFind = makeButton(this, qtext(_("Поиск")), {192, 376, 65, 25});
    btnFind->setEnabled(false);
    btnAdd = makeButton(this, qtext(_("Добавить")), {8, 376, 89, 25});
    btnDiagr = makeButton(this, qtext(_("Диаграмма")), {264, 376, 97, 25});

    GroupBox2 = makeGroupBox(this, qtext(_("  Поиск  ")), {8, 288, 457, 81});
    Label2 = makeLabel(GroupBox2, qtext(_("По возрасту ")), {16, 24, 87, 17});
    Label4 = makeLabel(GroupBox2, qtext(_("По букве")), {152, 24, 61, 17});
    Label6 = makeLabel(GroupBox2, qtext(_("По телефону")), {256, 24, 87, 17});
    edvozr2 = makeEdit(GroupBox2, {16, 44, 49, 25}, 3);
    edbukv = makeEdit(GroupBox2, {160, 44, 25, 25}, 1);
    edtel2 = makeEdit(GroupBox2, {256, 44, 97, 25}, kTelCapacity, EntryKind::Phone);

    btnHelp = makeButton(this, QStringLiteral("?"), {368, 376, 25, 25});
    btnQuit = makeButton(this, qtext(_("Выход")), {400, 376, 65, 25});
    btnQuit->setEnabled(false);

    // In the gap between Memo1 and the search group, seen only while lines arrive.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 282, 457, 5);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(0);
    createFindBar();
}

void TForm1::createFindBar()
{
    Panel1 = new QWidget(this);
    Panel1->setGeometry(kMemoPlace.left(), kMemoPlace.bottom() + 1 - kFindBarHeight + 2, kMemoPlace.width(),
                        kFindBarHeight - 2);
    Label7 = makeLabel(Panel1, qtext(_("Найти:")), {0, 4, 48, 17});
    edFind = new QLineEdit(Panel1);
    edFind->setGeometry(50, 1, 170, 25);
    // Room for the longest count, "Найдено: 1000000, прервано".
    Label8 = makeLabel(Panel1, QString(), {226, 4, 204, 17});
    btnFindClose = makeButton(Panel1, QStringLiteral("✕"), {432, 1, 25, 25});
    Panel1->hide();
    Timer2 = new QTimer(this);
    Timer2->setInterval(0);
    findPass_ = std::make_unique<FindPass>(*memoFeed_);
    foundHighlight_ = new FoundHighlight(Memo1, *memoFeed_);
    edFind->installEventFilter(this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), Panel1);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, guarded([this] { btnFindCloseClick(); }));
}

void TForm1::createActions()
{
    actImport = new QAction(qtext(_("Импорт…")), this);
    actImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    actExport = new QAction(qtext(_("Экспорт…")), this);
    actExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    for (QAction* action : {actImport, actExport}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    actEdit = new QAction(qtext(_("Изменить запись…")), this);
    actEdit->setShortcut(QKeySequence(Qt::Key_F2));
    // Not Shift+Delete: that is the text area's Cut, as everywhere on the desktop.
    actDelete = new QAction(qtext(_("Удалить запись")), this);
    actDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    for (QAction* action : {actEdit, actDelete}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        Memo1->addAction(action);
    }
    actFind = new QAction(qtext(_("Найти…")), this);
    actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFind->setShortcutContext(Qt::WindowShortcut);
    addAction(actFind);
    actRepeats = new QAction(qtext(_("Найти повторы")), this);
    actUndo = new QAction(this);
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actRedo = new QAction(this);
    actRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {actUndo, actRedo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    showHistory();
    // Memo1 gets the two entry commands before the entries Qt gives every text area, and
    // the exchange after them.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    giveWayToWindowShortcuts(this, {actImport->shortcut(), actExport->shortcut(), actFind->shortcut()});
    deferOwnUndo(this, actUndo, actRedo);
    acceptFileDrops(this, {QStringLiteral("vcf"), QStringLiteral("csv")},
                    [this](const QStringList& files) { guarded([&] { importFiles(files); })(); });
    createPrintActions();
}

void TForm1::arrangeTabOrder()
{
    // Name, age, phone: the age field comes before the phone field to its left.
    // The find bar, when open, right after the text area it lists into.
    QWidget* const order[] = {edFio,   edVozr1, edTel1, Memo1,   edFind,  btnFindClose, btncalc, btnFind,
                              btnAdd,  btnDiagr, edvozr2, edbukv, edtel2, btnHelp,      btnQuit};
    for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void TForm1::nameControlsForScreenReaders()
{
    labelField(Label1, edFio);
    labelField(Label3, edTel1);
    labelField(Label5, edVozr1);
    labelField(Label2, edvozr2);
    labelField(Label4, edbukv);
    labelField(Label6, edtel2);
    // The text area has no label on screen; its name says what it shows.
    Memo1->setAccessibleName(qtext(_("Записи")));
    nameScrollBars(Memo1, Memo1->accessibleName());
    ProgressBar1->setAccessibleName(qtext(_("Вывод записей")));
    Panel1->setAccessibleName(qtext(_("Найти")));
    labelField(Label7, edFind);
    Label8->setAccessibleName(emptyCountName());
    btnFindClose->setAccessibleName(qtext(_("Закрыть поиск")));
    btnFindClose->setAccessibleDescription(qtext(_("Закрыть поиск (Escape)")));
    // "?" read aloud says nothing of what the button does.
    btnHelp->setAccessibleName(qtext(_("Справка")));
    btnHelp->setAccessibleDescription(qtext(_("Справка (F1)")));
}

void TForm1::connectHandlers()
{
    connect(btnAdd, &QPushButton::clicked, this, guarded([this] { btnAddClick(); }));
    connect(btncalc, &QPushButton::clicked, this, guarded([this] { btncalcClick(); }));
    connect(btnFind, &QPushButton::clicked, this, guarded([this] { btnFindClick(); }));
    connect(btnDiagr, &QPushButton::clicked, this, guarded([this] { btnDiagrClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, guarded([this] { btnHelpClick(); }));
    connect(btnQuit, &QPushButton::clicked, this, guarded([this] { btnQuitClick(); }));
    // textEdited comes from the user's typing, deleting and pasting, and from the text an
    // assistive tool puts in (forms/Accessibility), never from the emptying of the other
    // fields, so choosing a criterion cannot set off another.
    connect(edvozr2, &QLineEdit::textEdited, this, guarded([this] { edvozr2Change(); }));
    connect(edbukv, &QLineEdit::textEdited, this, guarded([this] { edbukvChange(); }));
    connect(edtel2, &QLineEdit::textEdited, this, guarded([this] { edtel2Change(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(actImport, &QAction::triggered, this, guarded([this] { actImportExecute(); }));
    connect(actExport, &QAction::triggered, this, guarded([this] { actExportExecute(); }));
    connect(actEdit, &QAction::triggered, this, guarded([this] { actEditExecute(); }));
    connect(actDelete, &QAction::triggered, this, guarded([this] { actDeleteExecute(); }));
    connect(actFind, &QAction::triggered, this, guarded([this] { actFindExecute(); }));
    connect(actRepeats, &QAction::triggered, this, guarded([this] { actRepeatsExecute(); }));
    connect(actUndo, &QAction::triggered, this, guarded([this] { actUndoExecute(); }));
    connect(actRedo, &QAction::triggered, this, guarded([this] { actRedoExecute(); }));
    connect(edFind, &QLineEdit::textChanged, this, guarded([this] { edFindChange(); }));
    connect(btnFindClose, &QPushButton::clicked, this, guarded([this] { btnFindCloseClick(); }));
    connect(Timer2, &QTimer::timeout, this, guarded([this] { Timer2Timer(); }));
    connect(actPrint, &QAction::triggered, this, guarded([this] { actPrintExecute(); }));
    connect(actSavePdf, &QAction::triggered, this, guarded([this] { actSavePdfExecute(); }));
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { guarded([&] { Memo1ContextPopup(pos); })(); });
}

void TForm1::checkBookExists()
{
    if (!FileExists(kBookFileName))
        Memo1->setPlainText(qtext(_("Файл NoteBook.dat не существует")));
}

void TForm1::btnAddClick()
{
    stopListing();
    const std::string fio = toCp1251(edFio->text());
    const std::string tel = toCp1251(edTel1->text());
    const std::string vozr = edVozr1->text().toStdString();
    const NoteRecord record = buildRecord(fio, tel, vozr);
    // Another program may hold the book locked for a while; the wait is bounded.
    {
        BusyCursor busy;
        BookChange addition;
        addition.additions = {record};
        history_.make(BookChangeKind::Addition, addition, kBookFileName, [&busy] { busy.show(); });
    }
    showHistory();
    if (findShown_) startFind();
}

void TForm1::btncalcClick()
{
    stopListing();
    leaveFind();
    Memo1->clear();
    ListingText lines;
    readingBook([&] { listAll(lines, listingOrder_.order()); });
    showListing(std::move(lines));
    memoFeed_->markWholeBook();
}

void TForm1::btnFindClick()
{
    stopListing();
    leaveFind();
    Memo1->clear();
    std::string criterion;
    switch (findMode) {
    case kFindAge: criterion = edvozr2->text().toStdString(); break;
    case kFindLetter: criterion = toCp1251(edbukv->text()); break;
    case kFindPhone: criterion = toCp1251(edtel2->text()); break;
    }
    // A bad age throws at the first record, before anything reaches Memo1.
    ListingText found;
    readingBook([&] {
        ListedEntries entries;
        findRecords(findMode, criterion,
                    [&](const NoteRecord& record, uint64_t index) { entries.push_back({index, record}); });
        found = listingInOrder(std::move(entries), listingOrder_.order());
    });
    showListing(std::move(found));
}

void TForm1::showListing(ListingText listing)
{
    memoFeed_->start(std::move(listing));
    if (!memoFeed_->pending()) return;
    ProgressBar1->setValue(memoFeed_->percentShown());
    ProgressBar1->show();
    Timer1->start();
}

void TForm1::listInChosenOrder()
{
    // The find bar lists afresh, as each keystroke does. Any other listing shows the same
    // entries again, as they were read (and corrected since), not a new read of the book.
    if (findShown_) return startFind();
    ListedEntries listed = memoFeed_->listedEntries();
    // Nothing listed (the start-up warning, typed text): the order waits for a listing.
    if (listed.empty()) return;
    stopListing();
    Memo1->clear();
    ListingText lines;
    {
        BusyCursor busy;
        if (listed.size() * kRecordSize >= kLargeBook) busy.show();
        lines = listingInOrder(std::move(listed), listingOrder_.order());
    }
    showListing(std::move(lines));
}

void TForm1::Timer1Timer()
{
    if (memoFeed_->appendSome(kListingTick))
        ProgressBar1->setValue(memoFeed_->percentShown());
    else
        stopListing();
}

void TForm1::stopListing()
{
    Timer2->stop();
    // The find's pass lets the book go: a change of the window's may follow. The count
    // says that it stopped short.
    findPass_->stop();
    if (findShown_) showFoundCount();
    Timer1->stop();
    memoFeed_->stop();
    ProgressBar1->hide();
}

void TForm1::Memo1ContextPopup(const QPoint& pos)
{
    delete memoMenu_;
    // The line under the mouse, or the selection's lines when the click is on it.
    const QTextCursor selection = Memo1->textCursor();
    QTextCursor target = Memo1->cursorForPosition(pos);
    if (selection.hasSelection() && target.position() >= selection.selectionStart() &&
        target.position() <= selection.selectionEnd())
        target = selection;
    menuTarget_ = std::make_unique<QTextCursor>(target);
    std::vector<ReadRecord> entries;
    const std::vector<QTextBlock> lines = targetLines();
    for (const QTextBlock& line : lines)
        if (const auto entry = memoFeed_->entryOf(line)) entries.push_back(*entry);

    memoMenu_ = Memo1->createStandardContextMenu(pos);
    QAction* qtsFirst = memoMenu_->actions().value(0);
    // The book's undo first, while there is a change to take back or to make again: the
    // entry says which.
    for (QAction* action : {actUndo, actRedo})
        if (action->isEnabled()) memoMenu_->insertAction(qtsFirst, menuEntryFor(memoMenu_, action, true));
    if (actUndo->isEnabled() || actRedo->isEnabled()) memoMenu_->insertSeparator(qtsFirst);
    memoMenu_->insertAction(qtsFirst, menuEntryFor(memoMenu_, actFind, true));
    memoMenu_->insertSeparator(qtsFirst);
    memoMenu_->insertAction(qtsFirst, menuEntryFor(memoMenu_, actEdit, lines.size() == 1 && entries.size() == 1));
    memoMenu_->insertAction(qtsFirst, menuEntryFor(memoMenu_, actDelete, !entries.empty()));
    memoMenu_->insertSeparator(qtsFirst);
    // A listing of its own, whose extras the two entries above then delete.
    memoMenu_->insertAction(qtsFirst, menuEntryFor(memoMenu_, actRepeats, true));
    memoMenu_->insertSeparator(qtsFirst);
    memoMenu_->addSeparator();
    memoMenu_->addMenu(listingOrder_.submenu(memoMenu_, guarded([this] { listInChosenOrder(); })));
    memoMenu_->addAction(menuEntryFor(memoMenu_, actPrint, !Memo1->document()->isEmpty()));
    memoMenu_->addAction(menuEntryFor(memoMenu_, actSavePdf, !Memo1->document()->isEmpty()));
    memoMenu_->addSeparator();
    memoMenu_->addAction(menuEntryFor(memoMenu_, actImport, true));
    memoMenu_->addAction(menuEntryFor(memoMenu_, actExport, true));
    memoMenu_->exec(Memo1->mapToGlobal(pos));
    // The keys act on the cursor's lines again.
    menuTarget_.reset();
}

std::vector<QTextBlock> TForm1::targetLines() const
{
    const QTextCursor cursor = menuTarget_ ? *menuTarget_ : Memo1->textCursor();
    QTextDocument* document = Memo1->document();
    if (!cursor.hasSelection()) return {cursor.block()};
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    QTextBlock last = document->findBlock(cursor.selectionEnd());
    // A selection that ends where a line begins (a line selected with its line break)
    // does not take that line.
    if (last != first && cursor.selectionEnd() == last.position()) last = last.previous();
    std::vector<QTextBlock> lines;
    for (QTextBlock line = first; line.isValid(); line = line.next()) {
        lines.push_back(line);
        if (line == last) break;
    }
    return lines;
}

bool TForm1::holdListing()
{
    // Only a listing that Timer1 brings in (Считать, Поиск) is held. The find bar's pass
    // reads the book as it lists, and lets it go here as for any command; a change of the
    // book lists the find afresh.
    if (!Timer1->isActive() || !memoFeed_->pending()) {
        stopListing();
        return false;
    }
    Timer1->stop();
    memoFeed_->pause();
    return true;
}

void TForm1::goOnListing()
{
    if (!memoFeed_->pending()) {
        stopListing();
        return;
    }
    memoFeed_->resume();
    ProgressBar1->setValue(memoFeed_->percentShown());
    Timer1->start();
}

template <class Command>
void TForm1::withListingHeld(Command&& command)
{
    if (!holdListing()) return command();
    // However the command ends: a failure is told first, then the lines go on arriving.
    try {
        command();
    } catch (...) {
        Application->HandleException();
    }
    goOnListing();
}

void TForm1::actEditExecute()
{
    const std::vector<QTextBlock> lines = targetLines();
    // No more lines arrive while the dialog is up and the book is written: the line stays
    // where it is. The rest of a long listing arrives afterwards.
    withListingHeld([&] { editEntry(lines); });
}

void TForm1::editEntry(const std::vector<QTextBlock>& lines)
{
    if (lines.size() != 1) return;
    const std::optional<ReadRecord> was = memoFeed_->entryOf(lines.front());
    if (!was) return;
    EntryDialog dialog(was->record, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const NoteRecord now = dialog.entry();
    BookChange correction;
    correction.replacements = {{*was, now}};
    changingBook([&](const std::function<void()>& onLockWait) {
        history_.make(BookChangeKind::Correction, correction, kBookFileName, onLockWait);
    });
    showHistory();
    memoFeed_->entryReplaced(lines.front(), now);
    entriesChanged();
}

void TForm1::actDeleteExecute()
{
    const std::vector<QTextBlock> targets = targetLines();
    withListingHeld([&] { deleteEntries(targets); });
}

void TForm1::deleteEntries(const std::vector<QTextBlock>& targets)
{
    std::vector<QTextBlock> lines;
    std::vector<ReadRecord> entries;
    std::set<uint64_t> named;
    for (const QTextBlock& line : targets) {
        const std::optional<ReadRecord> entry = memoFeed_->entryOf(line);
        // A line copied back by the undo history may name an entry a second time.
        if (!entry || !named.insert(entry->index).second) continue;
        lines.push_back(line);
        entries.push_back(*entry);
    }
    if (entries.empty()) return;
    DeleteConfirmation box(lines.front().text(), entries.size(), this);
    box.exec();
    if (!box.deleting()) return;
    BookChange deletion;
    deletion.removals = entries;
    changingBook([&](const std::function<void()>& onLockWait) {
        history_.make(BookChangeKind::Deletion, deletion, kBookFileName, onLockWait);
    });
    showHistory();
    memoFeed_->entriesRemoved(lines);
    entriesChanged();
}

void TForm1::actUndoExecute()
{
    takeBack(false);
}

void TForm1::actRedoExecute()
{
    takeBack(true);
}

void TForm1::takeBack(bool again)
{
    if (again ? !history_.canRedo() : !history_.canUndo()) return;
    bool listAgain = false;
    withListingHeld([&] {
        BookChange written;
        changingBook([&](const std::function<void()>& onLockWait) {
            written = again ? history_.redo(kBookFileName, onLockWait) : history_.undo(kBookFileName, onLockWait);
        });
        showHistory();
        listAgain = memoFeed_->bookChanged(written);
        entriesChanged();
    });
    // Entries put back that the whole book's listing had no lines for: it was listed
    // after they were deleted. Listed again, it shows them where they are.
    if (listAgain) btncalcClick();
}

void TForm1::showHistory()
{
    const std::string undo = history_.undoText(), redo = history_.redoText();
    actUndo->setText(undo.empty() ? qtext(_("Отменить изменение книжки")) : QString::fromStdString(undo));
    actRedo->setText(redo.empty() ? qtext(_("Вернуть изменение книжки")) : QString::fromStdString(redo));
    actUndo->setEnabled(history_.canUndo());
    actRedo->setEnabled(history_.canRedo());
}

void TForm1::entriesChanged()
{
    // The chart is part of the change, not a new command: a listing held goes on after it.
    if (Form2 && Form2->isVisible()) Form2->showBook();
    if (findShown_) startFind();
}

void TForm1::actImportExecute()
{
    stopListing();
    ImportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    importFiles(dialog.selectedFiles());
}

void TForm1::importFiles(const QStringList& files)
{
    stopListing();
    if (!importAgreed(files)) return;
    // The chart first: its reading of the book stops any listing, and the listing of the
    // book with its new entries is what the user looks at next.
    if (Form2 && Form2->isVisible()) Form2->FormActivate();
    if (findShown_)
        startFind();
    else
        btncalcClick();
}

bool TForm1::importAgreed(const QStringList& files)
{
    std::vector<std::string> names;
    for (const QString& file : files) names.push_back(QFile::encodeName(file).toStdString());
    refuseWhatIsNoFile(files, names);
    ImportBatch batch;
    readingImport(names, [&] { readImport(names, kBookFileName, false, batch); });
    ImportConfirmation box(batch, files, this);
    box.exec();
    if (!box.adding()) return false;
    BusyCursor busy;
    BookChange import;
    import.additions.assign(batch.records.begin(), batch.records.end());
    if (import.additions.empty()) return true;
    if (import.additions.size() >= kLargeImportEntries) {
        busy.show();
        runAside([&] { history_.make(BookChangeKind::Import, import, kBookFileName); });
    } else {
        history_.make(BookChangeKind::Import, import, kBookFileName, [&busy] { busy.show(); });
    }
    showHistory();
    return true;
}

void TForm1::actExportExecute()
{
    stopListing();
    ExportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString file = dialog.file();
    const ExportFormat format = dialog.format();
    uint64_t count = 0;
    readingBookAside([&] { count = exportBookTo(kBookFileName, format, QFile::encodeName(file).toStdString()); });
    QMessageBox done(QMessageBox::Information, qtext(_("Экспорт книжки")),
                     qtext(_("В файл %1 записано записей: %2")).arg(file).arg(count), QMessageBox::NoButton,
                     this);
    done.setTextFormat(Qt::PlainText);
    done.setDefaultButton(done.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    done.exec();
}

void TForm1::createPrintActions()
{
    actPrint = new QAction(qtext(_("Печать…")), this);
    actPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    actSavePdf = new QAction(qtext(_("Сохранить как PDF…")), this);
    for (QAction* action : {actPrint, actSavePdf}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    giveWayToWindowShortcuts(this, {actPrint->shortcut()});
}

bool TForm1::listingUnderWay() const
{
    return memoFeed_->pending() || (findShown_ && !findPass_->finished());
}

ListingPages TForm1::listedPages(bool cutShort) const
{
    BusyCursor busy;
    if (Memo1->document()->blockCount() > static_cast<int>(MemoFeed::kWholeAtOnce)) busy.show();
    const std::vector<std::optional<NoteRecord>> entries = listedEntries(*Memo1->document(), *memoFeed_);
    if (entries.empty())
        throw Exception(_("В списке нет записей, печатать нечего: выведите их кнопкой «Считать», "
                          "«Поиск» или через «Найти…»"));
    return ListingPages(entries, QDate::currentDate(), font(), cutShort);
}

void TForm1::actPrintExecute()
{
    // What has arrived of a listing is printed, and the title says so; the rest arrives
    // once the preview is closed.
    const bool cutShort = listingUnderWay();
    withListingHeld([&] { previewAndPrint(listedPages(cutShort), this); });
}

void TForm1::actSavePdfExecute()
{
    const bool cutShort = listingUnderWay();
    withListingHeld([&] {
        const ListingPages pages = listedPages(cutShort);
        PdfFileDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted) return;
        BusyCursor busy;
        busy.show();
        writePdf(pages, dialog.file());
    });
}

void TForm1::actFindExecute()
{
    showFindBar();
    edFind->setFocus(Qt::ShortcutFocusReason);
    edFind->selectAll();
}

void TForm1::actRepeatsExecute()
{
    stopListing();
    leaveFind();
    Memo1->clear();
    ListingText lines;
    // Grouping a large book takes longer than reading it: aside, so the window repaints.
    // The whole book is held while it is grouped, which a huge one may not find room for.
    try {
        readingBookAside([&] { listRepeats(lines, kBookFileName); });
    } catch (const std::bad_alloc&) {
        throw EInOutError(textf("Недостаточно памяти, чтобы найти повторы в книжке %s", {kBookFileName}));
    }
    if (lines.lines() == 0) {
        memoFeed_->start(ListingText());
        Memo1->setPlainText(qtext(_("Повторов не найдено")));
        return;
    }
    showListing(std::move(lines));
}

void TForm1::showFindBar()
{
    if (Panel1->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    focusBeforeFind_ = focus && isAncestorOf(focus) ? focus : edFio;
    Memo1->setGeometry(kMemoPlace.adjusted(0, 0, 0, -kFindBarHeight));
    Panel1->show();
}

void TForm1::edFindChange()
{
    // Text put into the closed bar's field (an assistive tool reaches it hidden) opens
    // the bar, so that what it lists is seen, with its count, and Escape closes it.
    showFindBar();
    startFind();
}

void TForm1::startFind()
{
    stopListing();
    findShown_ = true;
    foundHighlight_->show(nullptr);
    // A book that cannot be read leaves no count of an earlier find behind.
    setFoundCountText(QString());
    findPass_->start(edFind->text().toStdString(), listingOrder_.order());
    foundHighlight_->show(findPass_->query());
    showFoundCount();
    if (!findPass_->finished()) Timer2->start();
}

void TForm1::leaveFind()
{
    findShown_ = false;
    foundHighlight_->show(nullptr);
    setFoundCountText(QString());
}

void TForm1::Timer2Timer()
{
    if (!findPass_->step(kFindTick)) Timer2->stop();
    showFoundCount();
}

void TForm1::showFoundCount()
{
    const uint64_t count = findPass_->foundCount();
    QString text = count == 0 && findPass_->finished() ? qtext(_("Не найдено"))
                                                        : qtext(_("Найдено: %1")).arg(count);
    if (findPass_->interrupted()) text = qtext(_("Найдено: %1, прервано")).arg(count);
    setFoundCountText(text);
}

void TForm1::setFoundCountText(const QString& text)
{
    if (Label8->text() == text) return;
    Label8->setText(text);
    // The label's name is what it says, and screen readers are told of each new one.
    Label8->setAccessibleName(text.isEmpty() ? emptyCountName() : text);
}

void TForm1::btnFindCloseClick()
{
    if (!Panel1->isVisible()) return;
    stopListing();
    leaveFind();
    {
        const QSignalBlocker quiet(edFind);
        edFind->clear();
    }
    Panel1->hide();
    Memo1->setGeometry(kMemoPlace);
    QWidget* back = focusBeforeFind_ ? focusBeforeFind_.data() : edFio;
    back->setFocus(Qt::OtherFocusReason);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edFind && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Taken from the window's F1, which asks for the program's first topic.
        event->accept();
        if (event->type() == QEvent::KeyPress) guarded([] { Application->HelpContext(kFindHelpContext); })();
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TForm1::chooseCriterion(int mode, QLineEdit* emptiedFirst, QLineEdit* emptiedSecond)
{
    btnFind->setEnabled(true);
    findMode = mode;
    emptiedFirst->clear();
    emptiedSecond->clear();
}

void TForm1::edvozr2Change()
{
    chooseCriterion(kFindAge, edbukv, edtel2);
}

void TForm1::edbukvChange()
{
    chooseCriterion(kFindLetter, edtel2, edvozr2);
}

void TForm1::edtel2Change()
{
    chooseCriterion(kFindPhone, edbukv, edvozr2);
}

void TForm1::btnDiagrClick()
{
    stopListing();
    // Also when it is shown already, behind the main window or minimised: the user asks
    // for the chart of the book as it is now.
    bringToFront(Form2);
    // Activated here, within the click, so the chart comes up computed whether or not a
    // window manager later hands it the focus.
    Application->ActivateForm(Form2);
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
    stopListing();
    event->accept();
    // The main window's end is the program's end, whatever other windows are open.
    QApplication::quit();
}
