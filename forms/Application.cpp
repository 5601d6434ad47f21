#include "Application.h"

#include "Accessibility.h"
#include "ErrorBox.h"
#include "runtime/HelpFile.h"
#include "HelpViewer.h"
#include "SessionEnd.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <QTranslator>
#include <QWindow>

#include <csignal>

TApplication* Application = nullptr;

namespace {

// The launcher's icon, built into the program, drawn at the sizes window lists and
// switchers ask for.
QIcon programIcon()
{
    QSvgRenderer drawing(QStringLiteral(":/notebook.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Under a file-size limit the kernel would end the program with SIGXFSZ in the middle
// of an addition; ignored, the write fails instead and the user is told. Ignored before
// Qt starts, since its start-up may already write a file (the font cache).
int& ignoringFileSizeSignal(int& argc)
{
    std::signal(SIGXFSZ, SIG_IGN);
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(ignoringFileSizeSignal(argc), argv)
{
    Application = this;
    // Ties the windows to the launcher, so the desktop shows its name and icon for them
    // (on Wayland it is all the desktop goes by); X11 takes the icon from the windows.
    setDesktopFileName(QStringLiteral("notebook"));
    setWindowIcon(programIcon());
    installAccessibility();
    // After QApplication has set the locale, which would undo what the choice sets.
    chooseLanguage();
    Title = qtext(_("Записная книжка"));
    // Qt's own texts (the file dialogs, a text area's context menu) in the program's
    // language, where Qt's translations are installed; else they stay in English, Qt's own.
    if (language() != "en") {
        auto* qtTexts = new QTranslator(this);
        if (qtTexts->load(QLocale(QString::fromStdString(language())), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            installTranslator(qtTexts);
    }
    closeWindowsOnTerminate();
    connect(this, &QGuiApplication::focusWindowChanged, this,
            [this](QWindow* window) { focusWindowChanged(window); });
}

TApplication::~TApplication()
{
    delete helpViewer_;
    Application = nullptr;
}

int TApplication::Run()
{
    return exec();
}

std::vector<std::string> TApplication::helpFolders() const
{
    const QString appDir = applicationDirPath();
    return {
        "",
        appDir.toStdString(),
        QDir::cleanPath(appDir + QStringLiteral("/" NOTEBOOK_DATA_FROM_BIN)).toStdString(),
    };
}

void TApplication::HelpContext(int context)
{
    HelpResult help = loadHelpTopic(HelpFile.toStdString(), helpFoldersFor(language(), helpFolders()), context);
    if (!helpViewer_) helpViewer_ = new HelpViewer;
    if (help.topic)
        helpViewer_->showTopics(std::move(help.topics), context);
    else
        helpViewer_->showProblem(QString::fromStdString(help.error));
}

void TApplication::ShowException(const QString& message)
{
    const QString text = QString::fromStdString(ErrorBoxText(message.toStdString()));
    if (onErrorBox) {
        onErrorBox(Title, text);
        return;
    }
    ErrorBox box(Title, text, activeWindow());
    box.exec();
}

void TApplication::HandleException()
{
    QString message;
    try {
        throw;
    } catch (const Exception& e) {
        message = QString::fromStdString(e.Message);
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // An error of unknown kind has no message to show.
    }
    ShowException(message);
}

void TApplication::SetActiveForm(TForm* form)
{
    if (form == activeForm_) return;
    if (form)
        ActivateForm(form);
    else
        activeForm_ = nullptr;
}

void TApplication::ActivateForm(TForm* form)
{
    activeForm_ = form;
    guarded([form] { form->FormActivate(); })();
}

void TApplication::FormHidden(TForm* form)
{
    if (form == activeForm_) activeForm_ = nullptr;
}

void TApplication::focusWindowChanged(QWindow* window)
{
    if (!window) return;
    for (QWidget* top : topLevelWidgets())
        if (top->windowHandle() == window) {
            if (auto* form = dynamic_cast<TForm*>(top)) SetActiveForm(form);
            return;
        }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return false;
    }
}
