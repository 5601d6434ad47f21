/*
 * Keeps both main forms on the stack, published through globals, while the event loop runs under a
 * catch-all handler.
 */
#include "Grafik.h"
#include "Unit1.h"
#include "forms/Application.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    try {
        Application->HelpFile = QStringLiteral("MORVEL.HLP");
        TForm1 form1;
        Form1 = &form1;
        TForm2 form2;
        Form2 = &form2;
        form1.show();
        Application->Run();
        // Cleared before the block's end destroys form2, then form1.
        Form1 = nullptr;
        Form2 = nullptr;
    } catch (...) {
        Application->HandleException();
    }
    return 0;
}
