// paramora-cli approval-sheet run as users run it from the staged tree, the
// PDF read back as text with pdftotext.

#include "tests/app/cli_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The PDF's pages as text, blanks squeezed: pdftotext keeps the layout only
// roughly.
QStringList PdfPages(const QString& path) {
    // pdftotext writes the text to standard output because of the "-". A timeout, a failure or a
    // missing tool gives an empty list, which the page count check then catches.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        return {};
    // Pages are split at form feeds; in each, empty lines are dropped and runs of blanks squeezed
    // to one.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    for (QString& page : pages) {
        QStringList lines;
        for (const QString& line : page.split(u'\n', Qt::SkipEmptyParts))
            lines << line.simplified();
        page = lines.join(u'\n');
    }
    return pages;
}

// Adds every byte into 16 bits, letting the sum wrap, and writes four upper-case hexadecimal
// digits; bytes FF and 02 give 0101. An unreadable file gives empty text.
QString ByteSum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::uint16_t sum = 0;
    for (char byte : file.readAll())
        sum = std::uint16_t(sum + std::uint8_t(byte));
    return QStringLiteral("%1").arg(sum, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TEST(ApprovalSheetCommand, WritesTheSheetOfAProjectOnOnePage) {
    QTemporaryDir folder;
    const QString project = folder.filePath("remote.efs");
    const QString pdf = folder.filePath("remote.pdf");
    // A saved project and its image come first: the sheet names the file, and its data checksum is
    // compared with the one the image command reports.
    const CliRun saved = RunCli({"project", "save", "TQ8808", project, "--set", "Modulation=OOK"});
    ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    const CliRun image = RunCli({"image", "TQ8808", "--project", project});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();

    const CliRun sheet = RunCli({"approval-sheet", "TQ8808", "--project", project, "--pdf", pdf});
    ASSERT_EQ(sheet.exitCode, 0) << sheet.errors.toStdString();
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages[0].split(u'\n');
    // The title carries today's date because the command runs now; each expected line must appear
    // whole, in any order.
    for (const QString& line :
         {QString("Option Approval Sheet " + QDate::currentDate().toString("yyyy/MM/dd")), QString("MCU Name : TQ8808"),
          "File Name : " + project, QString("RF S/W Ver. : V1.65.2"), QString("RFG Ver. : V1.1"),
          "File Checksum : [ " + ByteSum(project) + "H ]",
          // The image command's checksum: both fronts build the same image.
          "Data Checksum : [ " + image.lines.value(1).mid(9) + "H ]", QString("Modulation OOK"),
          QString("Deviation This parameter is disabled"), QString("( Name , Date & Company Chop ) ( Name & Date )")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << pages[0].toStdString();

    // Without a project: the device's defaults, no file and no file checksum.
    const CliRun defaults = RunCli({"approval-sheet", "TQ8808", "--pdf", pdf});
    ASSERT_EQ(defaults.exitCode, 0) << defaults.errors.toStdString();
    // The same PDF path is written again, so this reads the second sheet.
    const QStringList defaultLines = PdfPages(pdf).value(0).split(u'\n');
    // With no file the name is empty, and squeezing removes the blank after the colon.
    EXPECT_TRUE(defaultLines.contains("File Name :")) << defaultLines.join(u'\n').toStdString();
    EXPECT_TRUE(defaultLines.contains("File Checksum : [ 0000H ]")) << defaultLines.join(u'\n').toStdString();
}

TEST(ApprovalSheetCommand, ExitCodes) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath("sheet.pdf");
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;  // part of the standard error text
    };
    // Usage and input errors exit with 2, and a PDF that cannot be created exits with 1; each row
    // also names part of the error text.
    const Row rows[] = {
        {{"approval-sheet", "TQ8808"}, 2, "usage: paramora-cli approval-sheet DEVICE"},
        {{"approval-sheet", "TQ8808", "--pdf"}, 2, "usage:"},
        {{"approval-sheet", "--pdf", pdf}, 2, "usage:"},
        // A sheet is always of what a file holds.
        {{"approval-sheet", "TQ8808", "--set", "Modulation=FSK", "--pdf", pdf}, 2, "usage:"},
        {{"approval-sheet", "TQ8808", "--project", folder.filePath("none.efs"), "--pdf", pdf}, 2, "no file"},
        {{"approval-sheet", "TQ0000", "--pdf", pdf}, 2, "no device TQ0000"},
        {{"approval-sheet", "TQ8808", "--pdf", folder.filePath("missing/sheet.pdf")}, 1, "Cannot create the file"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
    // None of these runs succeeds, and none may leave a file or folder behind, not even a partial
    // PDF.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}
