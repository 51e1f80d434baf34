// The command line's writer commands against a real emulator process.

#include "app/cli/writer_commands.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"

#include <QTextStream>

class WriterCommandsTest : public LinkFixture {
protected:
    int Run(const QStringList& args) {
        m_output.clear();
        QTextStream out(&m_output);
        CountingSink counting(m_sink);
        CliContext cli{m_state, counting, out};
        const int code = ExitCode(RunWriterCommand(*m_link, cli, args));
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

TEST_F(WriterCommandsTest, ScanReportsALoader) {
    EmulatorProcess writer({"--loader"});
    EXPECT_EQ(Run({"scan"}), 0);
    EXPECT_TRUE(m_output.endsWith(QStringLiteral("identity: mismatch\n")));
}

TEST_F(WriterCommandsTest, NoWriterExitsOneWithErr27) {
    EXPECT_EQ(Run({"scan"}), 1);
    EXPECT_EQ(Run({"status"}), 1);
    EXPECT_TRUE(m_output.isEmpty());
    EXPECT_EQ(m_sink.Texts(), (std::vector<QString>{QStringLiteral("S_Err27"), QStringLiteral("S_Err27")}));
}

TEST_F(WriterCommandsTest, StatusPrintsWordAndProgress) {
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
