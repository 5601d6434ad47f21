#pragma once
// The main window: entry of a new contact, the text area with the listing, the search
// group and the command buttons.

#include "forms/Forms.h"
#include "FindPass.h"
#include "FoundHighlight.h"
#include "ListingOrderMenu.h"
#include "MemoFeed.h"
#include "notebook/BookHistory.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class ListingPages;
class QAction;
class QTextBlock;
class QTextCursor;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class TForm1 : public TForm {
public:
    explicit TForm1(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label5;
    QLineEdit* edFio;
    QLineEdit* edVozr1;
    QLineEdit* edTel1;
    QPlainTextEdit* Memo1;
    QPushButton* btncalc;
    QPushButton* btnFind;
    QPushButton* btnAdd;
    QPushButton* btnDiagr;
    QGroupBox* GroupBox2;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label6;
    QLineEdit* edvozr2;
    QLineEdit* edbukv;
    QLineEdit* edtel2;
    QPushButton* btnHelp;
    QPushButton* btnQuit;
    // Shown under Memo1 while a long listing is still arriving.
    QProgressBar* ProgressBar1;
    // Brings the rest of a long listing into Memo1 from the event loop.
    QTimer* Timer1;
    // The exchange: Ctrl+I and Ctrl+E from any control, and in Memo1's context menu.
    QAction* actImport;
    QAction* actExport;
    // Correcting and deleting the entries of listed lines: F2 and Ctrl+Shift+Delete in
    // Memo1 for the cursor's line (or the selection's lines), and first in Memo1's context
    // menu for the line under the mouse (or the selection's, when it is clicked).
    QAction* actEdit;
    QAction* actDelete;
    // The find bar along Memo1's lower edge (Ctrl+F, and first in Memo1's context menu):
    // it lists the entries that any part of a name or number finds as it is typed.
    // Closed, it takes no room, and the window is as designed.
    QAction* actFind;
    // Lists the entries that look like one contact (notebook/Repeats.h), group by group,
    // each line standing for its entry, so the extras are deleted as any entry is.
    QAction* actRepeats;
    // Taking back the window's last change of the book, and making it again (Ctrl+Z,
    // Ctrl+Shift+Z where the focus has no typing of its own to take back, and first in
    // Memo1's context menu), named by what they do.
    QAction* actUndo;
    QAction* actRedo;
    QWidget* Panel1;
    QLabel* Label7;
    QLineEdit* edFind;
    QLabel* Label8;  // how many were found
    QPushButton* btnFindClose;
    // Takes the find's pass through the book on from the event loop.
    QTimer* Timer2;
    // The entries listed in Memo1, printed (Ctrl+P, through the print preview) or saved as
    // PDF, from any control and in Memo1's context menu.
    QAction* actPrint;
    QAction* actSavePdf;

    // The search criterion: the search field the user last edited (FindMode values).
    int findMode = 0;

    void btnAddClick();
    void btncalcClick();
    void btnFindClick();
    void btnDiagrClick();
    void btnHelpClick();
    void btnQuitClick();
    void edvozr2Change();
    void edbukvChange();
    void edtel2Change();
    void Timer1Timer();
    void actImportExecute();
    void actExportExecute();
    void actEditExecute();
    void actDeleteExecute();
    void actFindExecute();
    void actRepeatsExecute();
    void actUndoExecute();
    void actRedoExecute();
    void edFindChange();
    void btnFindCloseClick();
    void Timer2Timer();
    void actPrintExecute();
    void actSavePdfExecute();
    void Memo1ContextPopup(const QPoint& pos);
    // Reads the files as the import command does, asks the user, and appends what they
    // agree to; files dropped on the window come here.
    void importFiles(const QStringList& files);

    // The entry of the book a line of Memo1 stands for (MemoFeed.h); none for a line that
    // stands for no entry.
    std::optional<ReadRecord> entryOf(const QTextBlock& line) const { return memoFeed_->entryOf(line); }

    // Drops the lines of a listing not shown yet; every command that touches the book
    // or Memo1 calls it first, so that two listings never mix.
    void stopListing();

protected:
    void closeEvent(QCloseEvent* event) override;
    // F1 in the find field asks for the help on finding.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createFindBar();
    void showFindBar();
    // Lists what the find text finds, afresh from the book.
    void startFind();
    void showFoundCount();
    void setFoundCountText(const QString& text);
    // Memo1 no longer shows what the find bar found: no highlighting, no count.
    void leaveFind();
    void arrangeTabOrder();
    void nameControlsForScreenReaders();
    void connectHandlers();
    void createActions();
    void createPrintActions();
    // The pages of the entries Memo1 lists now; throws when it lists none.
    ListingPages listedPages(bool cutShort) const;
    // Whether lines of the listing or of the find are still to come.
    bool listingUnderWay() const;
    void checkBookExists();
    // The import up to the addition: the entries read, the user asked, the entries added;
    // false when the user did not agree. What was read is let go before the book is listed.
    bool importAgreed(const QStringList& files);
    void chooseCriterion(int mode, QLineEdit* emptiedFirst, QLineEdit* emptiedSecond);
    void showListing(ListingText listing);
    // Lists again what Memo1 lists, in the order just chosen in its context menu.
    void listInChosenOrder();
    // The lines the entry commands act on: those of the menu's target while Memo1's
    // context menu is up, else those of Memo1's cursor.
    std::vector<QTextBlock> targetLines() const;
    // Shows that an entry changed in the book: an open chart recomputes.
    void entriesChanged();
    // The correction and the deletion of listed entries, once the lines are known.
    void editEntry(const std::vector<QTextBlock>& lines);
    void deleteEntries(const std::vector<QTextBlock>& targets);
    // Runs a command on listed entries with a long listing's remaining lines held: they
    // arrive once it is over, whether it changed the book, was cancelled or failed (told
    // in the error box first). Any other listing stops, as for every command.
    template <class Command>
    void withListingHeld(Command&& command);
    // Whether a listing is held (else it is stopped), and its going on.
    bool holdListing();
    void goOnListing();
    // The last change taken back, or made again; the listing follows, the chart recomputes.
    void takeBack(bool again);
    // The undo actions say what they would do.
    void showHistory();

    std::unique_ptr<MemoFeed> memoFeed_;
    // The order of the listed lines, chosen in Memo1's context menu.
    ListingOrderMenu listingOrder_;
    // The changes of the book made from this window, to take back.
    BookHistory history_;
    std::unique_ptr<FindPass> findPass_;
    FoundHighlight* foundHighlight_ = nullptr;
    // Memo1 shows what the find bar found: a change of the book lists it again.
    bool findShown_ = false;
    // Where the focus was when the find bar opened, to go back to when it closes.
    QPointer<QWidget> focusBeforeFind_;
    // Memo1's last context menu, kept after it closes until the next one opens (it is
    // Memo1's child): with a screen reader listening to the keyboard, Qt hands the menu
    // the keys that closed it back only afterwards, and loses them if it is gone.
    QPointer<QMenu> memoMenu_;
    // Where Memo1's context menu was asked for, while it is up.
    std::unique_ptr<QTextCursor> menuTarget_;
};

extern TForm1* Form1;
