#include "WindowText.h"
#include "FileDrops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWidget>

namespace {

// Where a dragged text is the field's own business: an entry field, or a text area's
// viewport, that takes text.
bool takesText(QObject* target)
{
    if (auto* edit = qobject_cast<QLineEdit*>(target)) return !edit->isReadOnly();
    // Drags over a text area arrive at its viewport, so the area is found through the parent.
    // Comparing with viewport() rules out the area's other children.
    if (auto* viewport = qobject_cast<QWidget*>(target))
        if (auto* area = qobject_cast<QPlainTextEdit*>(viewport->parentWidget()))
            return area->viewport() == viewport && !area->isReadOnly();
    return false;
}

// Called only after fileDropRefusal found nothing wrong, so each URL is local; toLocalFile would
// give an empty path for another kind.
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls()) files << url.toLocalFile();
    return files;
}

class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget* window, QStringList suffixes, std::function<void(const QStringList&)> dropped)
        : QObject(window), suffixes_(std::move(suffixes)), dropped_(std::move(dropped))
    {
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        // QDragEnterEvent derives from QDragMoveEvent, so one cast and one handler serve both.
        case QEvent::DragMove: return dragOver(target, static_cast<QDragMoveEvent*>(event));
        case QEvent::Drop: return drop(target, static_cast<QDropEvent*>(event));
        // Returning false still lets the widget see the drag leave and tidy up its own drop
        // cursor.
        case QEvent::DragLeave: QToolTip::hideText(); return false;
        default: return false;
        }
    }

private:
    bool dragOver(QObject* target, QDragMoveEvent* event)
    {
        const QMimeData* data = event->mimeData();
        // URLs come first: a drag that carries both URLs and text is judged as files, even over an
        // entry field.
        if (!data->hasUrls() && takesText(target)) return false;
        const QString refusal = fileDropRefusal(data, suffixes_);
        if (refusal.isEmpty()) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            QToolTip::hideText();
        } else {
            event->ignore();
            if (auto* widget = qobject_cast<QWidget*>(target))
                QToolTip::showText(widget->mapToGlobal(event->position().toPoint()), refusal, widget);
        }
        // Refused or accepted, the event ends here, so the target's own handler cannot change the
        // answer.
        return true;
    }

    bool drop(QObject* target, QDropEvent* event)
    {
        const QMimeData* data = event->mimeData();
        if (!data->hasUrls() && takesText(target)) return false;
        QToolTip::hideText();
        if (!fileDropRefusal(data, suffixes_).isEmpty()) {
            event->ignore();
            return true;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The paths are taken now because the mime data need not outlive the drop. With the filter
        // as context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this, files = localFiles(data)] { dropped_(files); });
        return true;
    }

    QStringList suffixes_;
    std::function<void(const QStringList&)> dropped_;
};

} // namespace

QString fileDropRefusal(const QMimeData* data, const QStringList& suffixes)
{
    // The kinds wanted, ".vcf или .csv": a list of names, joined by the word alone.
    const QString kinds =
        QStringLiteral(".") + suffixes.join(QStringLiteral(" ") + qtext(_("или")) + QStringLiteral(" ."));
    if (!data->hasUrls()) return qtext(_("Это не файл: перетащите сюда файлы %1")).arg(kinds);
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return qtext(_("«%1» — не файл на этом компьютере: перетащите сюда файлы %2"))
                .arg(url.toDisplayString(), kinds);
        const QFileInfo file(url.toLocalFile());
        if (file.isDir()) return qtext(_("«%1» — папка: перетащите сюда файлы %2")).arg(file.fileName(), kinds);
        if (!suffixes.contains(file.suffix(), Qt::CaseInsensitive))
            return qtext(_("«%1» — не файл контактов: перетащите сюда файлы %2")).arg(file.fileName(), kinds);
    }
    return {};
}

void acceptFileDrops(QWidget* window, const QStringList& suffixes,
                     std::function<void(const QStringList& files)> dropped)
{
    auto* filter = new FileDropFilter(window, suffixes, std::move(dropped));
    // A drag goes to the innermost widget under it that takes drops, else to the window.
    window->setAcceptDrops(true);
    window->installEventFilter(filter);
    // The search is recursive, so it also reaches the viewports that takesText looks for.
    for (QWidget* widget : window->findChildren<QWidget*>()) widget->installEventFilter(filter);
}
