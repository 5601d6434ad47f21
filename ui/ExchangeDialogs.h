#pragma once
// The file dialogs of the window's import (Ctrl+I) and export (Ctrl+E).

#include "exchange/BookExport.h"

#include <QFileDialog>

// Chooses one or more contact files to import.
class ImportDialog : public QFileDialog {
public:
    explicit ImportDialog(QWidget* parent = nullptr);
};

// Chooses the file to export the book to, and its format: an extension .vcf or .csv
// typed with the name decides it, else the chosen filter, whose extension a name typed
// without one then gets.
class ExportDialog : public QFileDialog {
public:
    explicit ExportDialog(QWidget* parent = nullptr);

    QString file() const;
    ExportFormat format() const;
};
