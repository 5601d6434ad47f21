#pragma once
// What the find bar's words found, highlighted in the lines of the text area that are in
// view. Only the lines in view are looked at, when the text area is painted, so a million
// lines found cost no more than a screenful.

#include <QObject>
#include <QTextEdit>

#include <functional>

class FindQuery;
class MemoFeed;
class QPlainTextEdit;

class FoundHighlight : public QObject {
public:
    FoundHighlight(QPlainTextEdit* memo, const MemoFeed& feed);

    // Highlights what the query finds in the listed lines, or nothing (nullptr). The
    // query must outlive its highlighting.
    void show(const FindQuery* query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPlainTextEdit* memo_;
    QWidget* viewport_;
    const MemoFeed& feed_;
    const FindQuery* query_ = nullptr;
    // What the highlighting was made for: the query, the lines in view, the text's revision.
    struct Made {
        const FindQuery* query = nullptr;
        int first = -1, last = -1, revision = -1;
        bool operator==(const Made&) const = default;
    } made_;
};
