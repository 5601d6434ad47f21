#include "ListingPrint.h"

#include "MemoFeed.h"
#include "forms/WindowText.h"
#include "exchange/OutputFile.h"
#include "forms/Application.h"
#include "forms/BusyCursor.h"
#include "forms/WorkAside.h"
#include "runtime/SysUtils.h"

#include <QDir>
#include <QIODevice>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>

namespace {

QString documentName() { return qtext(_("Записная книжка")); }

// The PDF as Qt writes it, handed to the output file in large pieces. Qt's writer knows
// nothing of exceptions, so a failed write is kept and told after the painting.
class OutputFileDevice : public QIODevice {
public:
    explicit OutputFileDevice(OutputFile& file) : file_(file) {}

    // Writes what is still held; throws what any write threw.
    void flush()
    {
        if (error_.empty()) pass(0);
        if (!error_.empty()) throw EInOutError(error_);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (!error_.empty()) return -1;
        held_.append(std::string_view(data, static_cast<size_t>(size)));
        return pass(kPiece) ? size : -1;
    }

private:
    static constexpr size_t kPiece = size_t{1} << 16;

    bool pass(size_t atLeast)
    {
        if (held_.size() < atLeast || held_.size() == 0) return true;
        try {
            file_.write(held_);
        } catch (const std::exception& e) {
            error_ = e.what();
            return false;
        }
        return true;
    }

    OutputFile& file_;
    TextBuffer held_;
    std::string error_;
};

} // namespace

std::vector<std::optional<NoteRecord>> listedEntries(const QTextDocument& text, const MemoFeed& feed)
{
    std::vector<std::optional<NoteRecord>> entries;
    bool gap = false;
    for (QTextBlock line = text.begin(); line.isValid(); line = line.next()) {
        if (const std::optional<ReadRecord> entry = feed.entryOf(line)) {
            if (gap && !entries.empty()) entries.emplace_back();
            entries.emplace_back(entry->record);
            gap = false;
        } else {
            gap |= line.length() == 1;
        }
    }
    return entries;
}

void previewAndPrint(const ListingPages& pages, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ListingPages::proposedLayout());
    printer.setDocName(documentName());
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(qtext(_("Печать списка")));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&pages](QPrinter* to) {
                         guarded([&] {
                             BusyCursor busy;
                             if (pages.count() >= kLongToPaint) busy.show();
                             pages.paint(*to);
                         })();
                     });
    preview.exec();
}

void writePdf(const ListingPages& pages, const QString& file)
{
    const std::string name = QFile::encodeName(file).toStdString();
    // Qt paints onto a PDF on any thread; the window's own thread would stand still for
    // seconds over a hundred thousand entries.
    runAsideIf(pages.count() >= kLongToPaint, [&] {
        OutputFile output(name);
        {
            OutputFileDevice device(output);
            device.open(QIODevice::WriteOnly);
            QPdfWriter writer(&device);
            writer.setPageLayout(ListingPages::proposedLayout());
            writer.setTitle(documentName());
            writer.setCreator(documentName());
            pages.paint(writer);
            device.flush();
        }
        output.commit();
    });
}

PdfFileDialog::PdfFileDialog(QWidget* parent) : QFileDialog(parent)
{
    setWindowTitle(qtext(_("Сохранить список как PDF")));
    resize(860, 480);
    setDirectory(QDir::current());
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({QStringLiteral("PDF (*.pdf)")});
    setDefaultSuffix(QStringLiteral("pdf"));
    selectFile(QStringLiteral("NoteBook.pdf"));
}

QString PdfFileDialog::file() const
{
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
