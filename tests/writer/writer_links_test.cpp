// Several writers at once: the writers present as ListWriters finds them,
// and a link of its own to each through LinkTo, against emulator processes.

#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"
#include "tests/writer/tapwire_spy.h"

#include <QDir>

#include <thread>

namespace {

QString SocketOf(const QTemporaryDir& folder, const char* name) {
    return folder.path() + u'/' + QLatin1String(name) + QStringLiteral(".sock");
}

// What a test compares of a present writer.
struct Listed {
    QString path;
    quint16 productId;
    QString name;
    std::optional<quint16> firmware;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> Compared(const std::vector<PresentWriter>& writers) {
    std::vector<Listed> listed;
    for (const PresentWriter& writer : writers)
        listed.push_back({writer.path, writer.productId, writer.name, writer.firmware});
    return listed;
}

void PrintTo(const Listed& writer, std::ostream* out) {
    *out << writer.path.toStdString() << ' ' << std::hex << writer.productId << ' ' << writer.name.toStdString() << ' '
         << (writer.firmware ? int(*writer.firmware) : -1);
}

}  // namespace

class WriterLinksTest : public LinkFixture {};

// The emulators are named against the order of the id list: the list goes by
// the id list first (adapter, download model, direct model), then by path.
TEST_F(WriterLinksTest, ListsEveryWriterOfTheIdListOnceInScanOrder) {
    EmulatorProcess direct({"--name", "a", "--pid", "5D41", "--fw", "0101"});
    EmulatorProcess downloadB({"--name", "b", "--pid", "5D43", "--fw", "0102"});
    EmulatorProcess adapter({"--name", "c", "--pid", "5D50", "--fw", "0103"});
    EmulatorProcess unlisted({"--name", "d", "--pid", "1234"});
    EmulatorProcess downloadA({"--name", "a-dl", "--pid", "5D43", "--fw", "1a2"});
    ASSERT_EQ(direct.SocketPath(), SocketOf(m_sockets, "a")) << "named as --name says";

    const std::vector<Listed> expected{
        {SocketOf(m_sockets, "c"), 0x5D50, QStringLiteral("Tanlo Adapter"), 0x0103},
        {SocketOf(m_sockets, "a-dl"), 0x5D43, QStringLiteral("Paramora Writer DL"), 0x01A2},
        {SocketOf(m_sockets, "b"), 0x5D43, QStringLiteral("Paramora Writer DL"), 0x0102},
        {SocketOf(m_sockets, "a"), 0x5D41, QStringLiteral("Paramora Writer"), 0x0101},
    };
    EXPECT_EQ(Compared(m_link->ListWriters()), expected);
    EXPECT_FALSE(m_link->IsOpen()) << "listing opens nothing on the link itself";

    // One device under two entries is listed once, under the one Scan would open it by.
    UseSettings("[TA_ID]\n0=5D43, As adapter\n[SX_ID]\n0=5D43, As writer\n");
    const std::vector<PresentWriter> twice = m_link->ListWriters();
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].name, QStringLiteral("As adapter"));
    EXPECT_EQ(twice[1].name, QStringLiteral("As adapter"));
    EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(WriterLinksTest, NothingPresentListsNothing) {
    EXPECT_TRUE(m_link->ListWriters().empty());
    EmulatorProcess unlisted({"--pid", "1234"});
    EXPECT_TRUE(m_link->ListWriters().empty());
}

TEST_F(WriterLinksTest, EachLinkTalksToItsOwnWriter) {
    EmulatorProcess first({"--name", "a", "--fw", "0101"});
    EmulatorProcess second({"--name", "b", "--fw", "0202"});
    const std::unique_ptr<CWriterLink> toFirst = m_link->LinkTo(first.SocketPath());
    const std::unique_ptr<CWriterLink> toSecond = m_link->LinkTo(second.SocketPath());
    ASSERT_TRUE(toSecond->Scan());
    ASSERT_TRUE(toFirst->Scan());
    EXPECT_EQ(toSecond->GetDevicePath(), second.SocketPath());
    EXPECT_EQ(toSecond->GetDeviceName(), QStringLiteral("Paramora Writer DL"));
    EXPECT_TRUE(toSecond->IsDownloadModel());

    // Both at once, each from a thread of its own.
    quint16 firstVersion = 0;
    quint16 secondVersion = 0;
    std::thread other([&] { EXPECT_TRUE(toSecond->GetFirmwareVersion(secondVersion)); });
    EXPECT_TRUE(toFirst->GetFirmwareVersion(firstVersion));
    other.join();
    EXPECT_EQ(firstVersion, 0x0101);
    EXPECT_EQ(secondVersion, 0x0202);

    // The process-wide link still opens the first writer.
    ASSERT_TRUE(m_link->Scan());
    EXPECT_EQ(m_link->GetDevicePath(), first.SocketPath());

    // Pulling one out fails its own link only.
    second.Kill();
    quint16 status = 0;
    quint32 progress = 0;
    EXPECT_FALSE(toSecond->GetStatus(status, progress));
    EXPECT_TRUE(toSecond->GetLastErrorText().startsWith(Text("S_Err28"))) << toSecond->GetLastErrorText().toStdString();
    EXPECT_FALSE(toSecond->Scan());
    EXPECT_TRUE(toFirst->GetStatus(status, progress));
    EXPECT_TRUE(toFirst->GetLastErrorText().isEmpty());
    EXPECT_TRUE(toFirst->Scan()) << "its own writer again, though another was pulled out";
    EXPECT_EQ(toFirst->GetDevicePath(), first.SocketPath());
}

TEST_F(WriterLinksTest, ALinkToWhatIsNoWriterOpensNothing) {
    EmulatorProcess writer({"--name", "a"});
    EmulatorProcess unlisted({"--name", "u", "--pid", "1234"});
    QTemporaryDir elsewhere;
    const QString rounding =
        m_sockets.path() + QStringLiteral("/../") + QDir(m_sockets.path()).dirName() + QStringLiteral("/a.sock");
    const std::pair<const char*, QString> cases[] = {
        {"gone", SocketOf(m_sockets, "gone")},
        {"an id not in the list", unlisted.SocketPath()},
        {"round about the folder", rounding},
        {"another folder", elsewhere.path() + QStringLiteral("/a.sock")},
        {"empty", QString()},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        const std::unique_ptr<CWriterLink> link = m_link->LinkTo(path);
        EXPECT_FALSE(link->Scan());
        EXPECT_FALSE(link->IsOpen());
        EXPECT_EQ(link->GetFamily(), -1);
        quint16 status = 0;
        quint32 progress = 0;
        EXPECT_FALSE(link->GetStatus(status, progress));
        EXPECT_EQ(link->GetLastErrorText(), Text("S_Err27"));
    }

    // A link to a writer that is pulled out and plugged in again finds it again.
    const std::unique_ptr<CWriterLink> link = m_link->LinkTo(writer.SocketPath());
    ASSERT_TRUE(link->Scan());
    writer.Stop();
    EXPECT_FALSE(link->Scan());
    EmulatorProcess replugged({"--name", "a"});
    EXPECT_TRUE(link->Scan());
    EXPECT_TRUE(m_sink.Messages().empty());
}

// A Tapwire without the two calls for several writers: the first writer only.
TEST_F(WriterLinksTest, WithoutTheGangCallsOnlyTheFirstWriterIsListed) {
    EmulatorProcess first({"--name", "a", "--fw", "0101"});
    EmulatorProcess second({"--name", "b"});
    m_link->UseCalls(SpiedTapwireCalls());
    const std::vector<Listed> expected{{first.SocketPath(), 0x5D43, QStringLiteral("Paramora Writer DL"), 0x0101}};
    EXPECT_EQ(Compared(m_link->ListWriters()), expected);
    EXPECT_FALSE(m_link->LinkTo(second.SocketPath())->Scan());
    EXPECT_TRUE(m_link->Scan());
}
