#pragma once
// A PDF as outside readers see it: poppler's pdftotext for its text, pdffonts for its
// fonts, pdftoppm for its pages as pictures.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

// Runs the tool to its end (a minute at most) and returns what it wrote on its standard
// output; a tool that fails fails the test.
inline QString runPdfTool(const QString& program, const QStringList& args)
{
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": " << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The text of the PDF as pdftotext lays it out (-layout), a form feed after each page.
inline QString pdfLayoutText(const QString& pdf)
{
    return runPdfTool(QStringLiteral(PDFTOTEXT), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// The fonts the PDF embeds, one a line after pdffonts' two lines of heads.
inline QStringList pdfFonts(const QString& pdf)
{
    QStringList lines = runPdfTool(QStringLiteral(PDFFONTS), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(2);
}

// The PDF's pages at this resolution, as pdftoppm draws them, in order.
inline std::vector<QImage> pdfPagePictures(const QString& pdf, int dpi, const QString& folder)
{
    QDir().mkpath(folder);
    const QString prefix = folder + QStringLiteral("/page");
    runPdfTool(QStringLiteral(PDFTOPPM), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix});
    QStringList names = QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    // page-1.png ... page-10.png: numbered with leading zeros when many, so by name is in order.
    std::vector<QImage> pages;
    for (const QString& name : names) pages.emplace_back(folder + QLatin1Char('/') + name);
    return pages;
}
