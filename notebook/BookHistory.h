#pragma once
// The changes of the book made from the window, to be taken back and made again in the
// order made, for as long as the program runs.
//
// Each change is kept as the change that takes it back, worked out from what the change
// found and left (BookChangeMade): a correction's old 80 bytes, a deletion's records
// put back at their places, an addition's or an import's records removed. Taking back is
// a change of the book like any other (store/BookChange.h): one journaled write, made
// only while every record it names or relies on (those beside a deletion's places) is
// still as the change left them; else EBookChanged and nothing is written. Changes of
// other records in between, by a sync or an import, do not stand in its way: records
// removed or added before its own are followed, each found again by its bytes, in the
// same order, nearest to where the records before it moved. (Of identical records, the
// nearest stands for the one the change left.)

#include "store/BookChange.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The menu texts of BookHistory.cpp are tables in this order.
enum class BookChangeKind { Addition, Correction, Deletion, Import };

class BookHistory {
public:
    // Makes the change (changeBook) and keeps it as the last one to take back; what was
    // taken back before can no longer be made again. The change is of one kind alone:
    // additions, replacements or removals. When it fails, the history is as it was.
    void make(BookChangeKind kind, const BookChange& change, const char* fileName = kBookFileName,
              const std::function<void()>& onLockWait = {});

    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    // What the menu says, in UTF-8: "Отменить удаление «Петров Иван…»", "Вернуть …";
    // empty when there is nothing.
    std::string undoText() const;
    std::string redoText() const;

    // Takes the last change back, or makes the last one taken back again, and returns
    // the change written, for the listing to follow. On a failure (EBookChanged when the
    // records it relies on changed, EInOutError) nothing is written and the history is as
    // it was.
    BookChange undo(const char* fileName = kBookFileName, const std::function<void()>& onLockWait = {});
    BookChange redo(const char* fileName = kBookFileName, const std::function<void()>& onLockWait = {});

    // What a change is named by in the menu: the entry's name, quoted, when it touched
    // one entry (empty for an import), and how many it touched.
    struct Subject {
        size_t count;
        std::string name;  // "«Петров Иван…»"
    };

private:
    struct Step {
        BookChangeKind kind;
        Subject subject;
        BookChange inverse;   // the change that takes this one back, or makes it again
    };
    static Step stepOf(BookChangeKind kind, const Subject& subject, const BookChange& change,
                       const char* fileName, const std::function<void()>& onLockWait);
    static BookChange takeBack(Step& step, std::vector<Step>& into, const char* fileName,
                               const std::function<void()>& onLockWait);

    std::vector<Step> done_;
    std::vector<Step> undone_;
};

// The records a change inserted, at their places in the book after it, in book order.
std::vector<ReadRecord> insertedRecords(const BookChange& change);

// The start of the name, in UTF-8, for a menu: its first words, "…" where it was cut.
std::string shortName(const NoteRecord& record);
