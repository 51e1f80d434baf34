// The command line's writer commands against a real emulator process; the
// firmware commands with the staged updater libraries and firmware files;
// the writer that scripts/run plugs in, programming the sample device; a
// package named for a device without packages.

#include "app/cli/writer_commands.h"
#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"

#include <QFile>
#include <QTextStream>

#include <map>

namespace {

// What follows "writer", read by the command table's forms and run over
// `link`, as the front runs it over a link of its own.
CliExit RunWriterCommand(CWriterLink& link, CliContext& cli, const QStringList& args) {
    using WriterCommand = CliExit (*)(CWriterLink&, CliContext&, const CommandArguments&);
    // Maps each form's first word to its handler; at() below throws for a word not in this map.
    const std::map<QString, WriterCommand> actions = {{"list", RunWriterListCommand},
                                                      {"scan", RunWriterScanCommand},
                                                      {"status", RunWriterStatusCommand},
                                                      {"firmware", RunWriterFirmwareCommand},
                                                      {"update-firmware", RunUpdateFirmwareCommand}};
    // Parses the words after "writer" against the forms the command table lists; call.form is null
    // when none matches, as for "erase" or an unknown option.
    const CliCall call = ReadCommandLine(*FindCommand(QStringLiteral("writer")), args);
    // A usage error returns before any handler touches the link.
    if (!call.form)
        return CliExit::BadUsage;
    return actions.at(call.form->syntax.words.value(0))(link, cli, call.args);
}

}  // namespace

class WriterCommandsTest : public LinkFixture {
protected:
    // Each call starts with empty output, so m_output holds only the last run's output, while
    // m_sink's messages pile up across calls in one test.
    int Run(const QStringList& args) {
        m_output.clear();
        QTextStream out(&m_output);
        CountingSink counting(m_sink);
        CliContext cli{m_state, counting, out};
        // BadUsage becomes exit code 2 and a failure 1, as the usage and no-writer tests show.
        const int code = ExitCode(RunWriterCommand(*m_link, cli, args));
        // Flushed so m_output holds everything the stream buffered before a test reads it.
        out.flush();
        return code;
    }

    QString m_output;
};

TEST_F(WriterCommandsTest, ScanDescribesTheWriterFound) {
    EmulatorProcess writer({"--pid", "5D41", "--fw", "1a2"});
    EXPECT_EQ(Run({"scan"}), 0);
    EXPECT_EQ(m_output, QStringLiteral("name: Paramora Writer\nproduct id: 5D41\nfamily: 1\nfirmware: 01A2\n"
                                       "identity: normal firmware\n"));
    EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(WriterCommandsTest, ListPrintsOneLinePerWriter) {
    // With no writer, list prints nothing on standard output, reports through the sink and still
    // exits 0.
    EXPECT_EQ(Run({"list"}), 0);
    EXPECT_TRUE(m_output.isEmpty());
    EXPECT_EQ(m_sink.Texts(), std::vector<QString>{QStringLiteral("paramora-cli: no writer")});

    // Started in the order b then a, yet listed a then b, so the listing does not follow start
    // order.
    EmulatorProcess second({"--name", "b", "--pid", "5D41", "--fw", "1a2"});
    EmulatorProcess first({"--name", "a"});
    EXPECT_EQ(Run({"list"}), 0);
    EXPECT_EQ(m_output, first.SocketPath() + QStringLiteral("\t5D43\tParamora Writer DL\t0100\n") +
                            second.SocketPath() + QStringLiteral("\t5D41\tParamora Writer\t01A2\n"));
    // Only the earlier "no writer" note; a list that finds writers adds no message.
    EXPECT_EQ(m_sink.Texts().size(), 1u);
    // --all is no option of list, so it is a usage error.
    EXPECT_EQ(Run({"list", "--all"}), 2);
}

TEST_F(WriterCommandsTest, ScanReportsALoader) {
    EmulatorProcess writer({"--loader"});
    EXPECT_EQ(Run({"scan"}), 0);
    EXPECT_TRUE(m_output.endsWith(QStringLiteral("identity: mismatch\n")));
}

TEST_F(WriterCommandsTest, NoWriterExitsOneWithErr27) {
    EXPECT_EQ(Run({"scan"}), 1);
    EXPECT_EQ(Run({"status"}), 1);
    EXPECT_TRUE(m_output.isEmpty());
    // One S_Err27 per command, none on standard output.
    EXPECT_EQ(m_sink.Texts(), (std::vector<QString>{QStringLiteral("S_Err27"), QStringLiteral("S_Err27")}));
}

TEST_F(WriterCommandsTest, StatusPrintsWordAndProgress) {
    // The fault shows only once the writer runs standalone: the status word is 0000 before
    // StartStandalone and 0EFF after.
    EmulatorProcess writer({"--fault", "burn-error=2A"});
    EXPECT_EQ(Run({"status"}), 0);
    EXPECT_EQ(m_output, QStringLiteral("status: 0000\nprogress: 0\n"));
    ASSERT_TRUE(m_link->StartStandalone());
    EXPECT_EQ(Run({"status"}), 0);
    EXPECT_EQ(m_output, QStringLiteral("status: 0EFF\nprogress: 0\n"));
}

TEST_F(WriterCommandsTest, UnknownCommandIsAUsageError) {
    EXPECT_EQ(Run({"erase"}), 2);
    EXPECT_TRUE(m_output.isEmpty());
}

TEST_F(WriterCommandsTest, FirmwareComparesTheDeviceWithTheNewestFile) {
    EmulatorProcess writer({"--fw", "0010"});
    EXPECT_EQ(Run({"firmware"}), 0);
    // The newest staged file carries 0012, newer than the device's 0010.
    EXPECT_EQ(m_output, QStringLiteral("device firmware: 0010\nnewest file: ") + StagedProgramFolder() +
                            QStringLiteral("/WriterFW/ParamoraWriter_0012.hex\nfile firmware: 0012\nnewer: yes\n"));
}

TEST_F(WriterCommandsTest, UpdateFirmwareOfBothFamiliesPrintsItsProgress) {
    // Each product id gets its own emulator, which ends with its loop iteration.
    for (const QString& productId : {QStringLiteral("5D43"), QStringLiteral("5D50")}) {
        EmulatorProcess device({"--pid", productId, "--fw", "0010"});
        ASSERT_EQ(Run({"update-firmware"}), 0) << productId.toStdString();
        const QStringList lines = m_output.split(u'\n', Qt::SkipEmptyParts);
        // Exactly these three status lines in this order, whatever other lines the update prints
        // between them.
        EXPECT_EQ(lines.filter(QStringLiteral("status: ")),
                  QStringList({"status: " + Text("FWMSG_ERASING"), "status: " + Text("FWMSG_DOWNLOAD"),
                               "status: " + Text("FWMSG_SUCCESS")}));
        EXPECT_EQ(lines.filter(QStringLiteral("progress: ")).last(), QStringLiteral("progress: 100%"));
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("updated with "))) << lines.last().toStdString();
        // A fresh scan shows the device now runs the staged 0012.
        EXPECT_EQ(Run({"scan"}), 0);
        EXPECT_TRUE(m_output.contains(QStringLiteral("firmware: 0012\nidentity: normal firmware\n")));
    }
    EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(WriterCommandsTest, UpdateFirmwareFailsWithTheUpdatersStatus) {
    // A file the updater refuses; its status text becomes the last sink message and the exit code
    // 1.
    const QString damaged = m_tree.Write(QStringLiteral("FW_0013.hex"), ":0100000011EF\n:00000001FF\n");
    EmulatorProcess writer({"--fw", "0010"});
    EXPECT_EQ(Run({"update-firmware", damaged}), 1);
    ASSERT_FALSE(m_sink.Messages().empty());
    EXPECT_EQ(m_sink.Messages().back().text, Text("FWMSG_ERR_OPENFILE"));
    // The failed update left the writer on 0010 with normal firmware.
    EXPECT_EQ(Run({"scan"}), 0);
    EXPECT_TRUE(m_output.contains(QStringLiteral("firmware: 0010\nidentity: normal firmware\n"))) << "untouched";
}

TEST_F(WriterCommandsTest, UnpluggedMidUpdateLeavesTheLoaderWhichTakesTheNextUpdate) {
    EmulatorProcess writer({"--fw", "0010", "--fault", "unplug-mid-update"});
    EXPECT_EQ(Run({"update-firmware"}), 1);
    EXPECT_EQ(m_sink.Messages().back().text, Text("FWMSG_ERR_DOWNLOAD"));
    EXPECT_EQ(Run({"scan"}), 0);
    // Unplugged mid-update, the writer now answers as a loader.
    EXPECT_TRUE(m_output.endsWith(QStringLiteral("identity: mismatch\n")));
    // The loader starts before the faulted emulator stops, and the next update, run on the loader,
    // succeeds.
    EmulatorProcess replugged({"--loader", "--fw", "0"});
    writer.Stop();
    EXPECT_EQ(Run({"update-firmware"}), 0);
}

TEST_F(WriterCommandsTest, UpdateFirmwareOfAWriterThatIsNotOlderNeedsYes) {
    EmulatorProcess writer({"--fw", "0012"});
    // The device already has the newest file's version, so the updater asks and the command line
    // answers No, exiting 1.
    EXPECT_EQ(Run({"update-firmware"}), 1);
    // The question is answered No, and the user learns how to answer Yes.
    const std::vector<QString> declined{"IDS_FW_OLDVER",
                                        "paramora-cli: answered No; run it again with --yes to update anyway"};
    EXPECT_EQ(m_sink.Texts(), declined);
    EXPECT_EQ(Run({"update-firmware", "--yes"}), 0);
    // Two files, an unknown flag and a file that does not exist are each usage errors, exiting 2.
    EXPECT_EQ(Run({"update-firmware", "a.hex", "b.hex"}), 2);
    EXPECT_EQ(Run({"update-firmware", "--force"}), 2);
    EXPECT_EQ(Run({"update-firmware", m_tree.Path("missing_0013.hex")}), 2);
}

// The writer as scripts/run plugs it in, from the file both read: a new
// user's first steps program the sample TQ3307 through it.
TEST_F(WriterCommandsTest, TheWriterOfScriptsRunProgramsTheSampleDevice) {
    QFile argsFile(SourceFolder() + QStringLiteral("/scripts/writer.args"));
    ASSERT_TRUE(argsFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList args;
    // One argument per line; blank lines and lines starting with # are skipped, so the file may
    // carry comments.
    for (const QString& line : QString::fromUtf8(argsFile.readAll()).split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            args << line;
    }
    // The chip's memory goes to a file in the temporary tree, shared by every step below.
    EmulatorProcess writer(args + QStringList{"--memory", m_tree.Path("chip.bin")});
    // An empty socket path means the emulator never came up, so no step is run.
    ASSERT_FALSE(writer.SocketPath().isEmpty());

    const QString project = m_tree.Path("Config/first.efs");
    const QStringList steps[] = {
        {"project", "save", "TQ3307", project},
        {"download", "TQ3307", "--project", project},
        {"blank-check", "TQ3307"},
        {"program", "TQ3307", "--project", project},
        {"verify", "TQ3307", "--project", project},
        {"read", "TQ3307"},
        {"diff", project, "--chip"},
    };
    // EXPECT rather than ASSERT, so one failing step still lets the later steps report.
    for (const QStringList& step : steps) {
        const CliRun run = RunCli(step);
        EXPECT_EQ(run.exitCode, 0) << step.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
}

// A device without packages gets no package dialog: a package named for it
// is refused before anything goes to the writer, not silently left unread.
TEST_F(WriterCommandsTest, DownloadRefusesAPackageForADeviceWithoutPackages) {
    EmulatorProcess writer({"--chip-id", "3307", "--chip-id-addr", "F0"});
    const CliRun download = RunCli({"download", "TQ3307", "--package", "SOP8"});
    EXPECT_EQ(download.exitCode, 1);
    EXPECT_TRUE(download.errors.contains("TQ3307 has no packages to choose from")) << download.errors.toStdString();
    // No success message means nothing was downloaded after the refusal.
    EXPECT_FALSE(download.errors.contains("Download succeeded.")) << download.errors.toStdString();
}
