#pragma once
// The application object: the program's title, its help file, and the error box that
// shows whatever a command handler or start-up throws.

#include "Forms.h"
#include "WindowText.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class HelpViewer;

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Caption of the error box.
    QString Title;
    // Bare name, looked up in the working directory and then with the program's data.
    QString HelpFile;

    int Run();

    // Shows the help topic of this context number in the help viewer.
    void HelpContext(int context);
    // Where HelpFile is looked for, in turn: the working folder (""), the program's own
    // folder, and the data folder of an installed program.
    std::vector<std::string> helpFolders() const;
    HelpViewer* helpViewer() const { return helpViewer_; }

    // The error box: stop icon, one OK button, the title above, the message with its period.
    void ShowException(const QString& message);
    // Shows the exception being handled; call it only inside a catch block.
    void HandleException();

    // Tests set this to see what the error box would say instead of blocking on it.
    std::function<void(const QString& caption, const QString& text)> onErrorBox;

    // The program's window that is active, as the program counts it: the help viewer, an
    // error box or another program taking the focus leaves it as it was.
    TForm* ActiveForm() const { return activeForm_; }
    // Makes the form the active one; when it was not, the form's FormActivate runs.
    void SetActiveForm(TForm* form);
    // Makes the form the active one and runs its FormActivate, also when it was active.
    void ActivateForm(TForm* form);
    void FormHidden(TForm* form);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void focusWindowChanged(QWindow* window);

    QPointer<TForm> activeForm_;
    HelpViewer* helpViewer_ = nullptr;
};

extern TApplication* Application;

// Wraps a command handler so that what it throws goes to the error box and never
// through Qt's event dispatch.
template <class Handler>
auto guarded(Handler handler)
{
    return [handler](auto&&...) {
        try {
            handler();
        } catch (...) {
            Application->HandleException();
        }
    };
}
