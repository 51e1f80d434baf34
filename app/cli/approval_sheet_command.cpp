/*
 * Runs the approval-sheet command. It makes the PDF path absolute and stops with FileError when
 * WritesOverProject objects to it. It then opens a session on the device and collects the sheet
 * data from the session's set. A drawing callback paints that data into the page, and a failed
 * write is reported through the sink and ends as Failed.
 */
#include "app/cli/approval_sheet_command.h"

#include "app/cli/device_session.h"
#include "printing/sheet_drawing.h"

#include <QFileInfo>

namespace {

const QString kCommand = QStringLiteral("approval-sheet");

}  // namespace

CliExit RunApprovalSheetCommand(CliContext& cli, const CommandArguments& args) {
    const QString pdf = QFileInfo(args.Value(u"--pdf")).absoluteFilePath();
    const Options options = SessionOptions(args);
    if (WritesOverProject(cli, pdf, options))
        return CliExit::FileError;

    Session session(cli);
    if (const CliExit exit = StartSession(cli, args.Operand(0), options, session); exit != CliExit::Ok)
        return exit;
    ApprovalSheetData data = CollectApprovalSheetData(session.Set());
    // The defaults live in a throw-away project whose name means nothing.
    if (options.project.isEmpty())
        data.fileName.clear();
    const bool written = WriteSheetPdf(pdf, ApprovalSheetPageLayout(), [&data](QPainter& painter, const QRect& page) {
        DrawApprovalSheet(painter, page, data);
    });
    if (!written) {
        cli.sink.Show({QStringLiteral("S_Err62"), {pdf}});
        return CliExit::Failed;
    }
    return CliExit::Ok;
}

bool RunsApprovalSheet(const QStringList& args) {
    // The command follows "--root DIR" when that is given.
    const qsizetype command = args.value(0) == QLatin1String("--root") ? 2 : 0;
    return args.value(command) == kCommand;
}
