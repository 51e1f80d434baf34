#include "production/postgres_serial_store.h"
#include "tests/production/serial_store_cases.h"
#include "tests/support/postgres_server.h"
#include "tests/support/qt_print.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

QString TextOf(const platform::TextArg& arg) {
    const QString* text = std::get_if<QString>(&arg.value());
    return text ? *text : QString();
}

// The key and its texts: a refusal's detail is the database's own words.
std::string Described(const Message& message) {
    QStringList parts{message.text};
    for (const platform::TextArg& arg : message.args)
        parts << TextOf(arg);
    return parts.join(QLatin1Char(' ')).toStdString();
}

// One server for the whole program; every test draws from a database of its own.
class PostgresSerialStoreTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_server->Started()) << s_server->Error().toStdString();
        const QString database =
            QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
        QString error;
        ASSERT_TRUE(s_server->CreateDatabase(database, error)) << error.toStdString();
        m_uri = s_server->Connection(database).Uri();
    }

    std::unique_ptr<SerialStore> OpenStore() const {
        Message error;
        auto store = OpenSerialStore(m_uri, &error);
        EXPECT_TRUE(store) << Described(error);
        return store;
    }

    static std::unique_ptr<PostgresServer> s_server;
    QString m_uri;
};

std::unique_ptr<PostgresServer> PostgresSerialStoreTest::s_server;

TEST_F(PostgresSerialStoreTest, TheRuleContinuesAfterReopeningAndSkipsIssuedValues) {
    const UserDataItem item = Rule(SeedMode::PlusK, 3, 4, 0x0);
    std::vector<std::uint64_t> got;
    {
        auto store = OpenStore();
        ASSERT_TRUE(store);
        ASSERT_EQ(Reserve(*store, "P", FromList({0x3})), 0x3u);
        ASSERT_EQ(Reserve(*store, "P", FromList({0x9})), 0x9u);
        got.push_back(Reserve(*store, "P", FromRule(item)));
        got.push_back(Reserve(*store, "P", FromRule(item)));
    }
    auto store = OpenStore();
    ASSERT_TRUE(store);
    for (int i = 0; i < 3; ++i)
        got.push_back(Reserve(*store, "P", FromRule(item)));
    EXPECT_EQ(got, (std::vector<std::uint64_t>{0x0, 0x6, 0xC, 0xF, 0x2}));
}

TEST_F(PostgresSerialStoreTest, ReservationsWithoutOutcomeStayIssuedAsUnknown) {
    ExpectReservationsWithoutOutcomeStayUnknown([this] { return OpenStore(); });
}

TEST_F(PostgresSerialStoreTest, AFullPoolIsRefused) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const ValueSource source = FromRule(Rule(SeedMode::PlusOne, 1, 2, 0));
    std::set<std::uint64_t> values;
    for (int i = 0; i < 4; ++i)
        values.insert(Reserve(*store, "P", source));
    EXPECT_EQ(values.size(), 4u);
    EXPECT_FALSE(store->Reserve("P", source, kStation));
    EXPECT_EQ(store->LastError().text, "S_Serial_PoolFull");
}

TEST_F(PostgresSerialStoreTest, StationsDrawingAtOnceNeverShareAValue) {
    // The stations meet an empty database: the schema is made once, too.
    constexpr int kStations = 3;
    constexpr int kChips = 30;
    ExpectStationsNeverShareAValue(
        [this] {
            Message error;
            return OpenSerialStore(m_uri, &error);
        },
        kStations, kChips);
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const auto summaries = store->Summaries();
    ASSERT_TRUE(summaries && summaries->size() == 1u);
    EXPECT_EQ(summaries->front().issued, kStations * kChips);
}

TEST_F(PostgresSerialStoreTest, ReadOnlyAnEmptyDatabaseIsNoStoreAndStaysEmpty) {
    for (int open = 0; open < 2; ++open) {
        Message error;
        EXPECT_FALSE(OpenSerialStore(m_uri, &error, StoreAccess::ReadOnly));
        EXPECT_EQ(error.text, "S_Serial_NotAStore");
    }
    auto store = OpenStore();
    ASSERT_TRUE(store);
    Reserve(*store, "P", FromList({0x7}));
    Message error;
    auto reader = OpenSerialStore(m_uri, &error, StoreAccess::ReadOnly);
    ASSERT_TRUE(reader) << Described(error);
    const auto summaries = reader->Summaries();
    ASSERT_TRUE(summaries && summaries->size() == 1u);
    EXPECT_EQ(summaries->front().issued, 1);
}

TEST(PostgresSerialStoreRefusalTest, ServersThatCannotServeAndMalformedAddressesAreRefused) {
    const QTemporaryDir noServer;  // a socket folder nobody listens in
    struct Case {
        const char* name;
        QString uri;
        QString key;
    };
    const Case cases[] = {
        {"NoServerAtTheSocket", "postgresql://u:secret@/db?host=" + noServer.path() + "&port=5432", "S_Serial_Failed"},
        {"RefusedPort", "postgres://u@127.0.0.1:1/db", "S_Serial_Failed"},
        {"NoDatabase", "postgresql://localhost:5432", "S_Serial_BadServerUri"},
        {"PathBelowTheDatabase", "postgresql:///db/more", "S_Serial_BadServerUri"},
        {"PortNotANumber", "postgresql:///db?port=fast", "S_Serial_BadServerUri"},
        {"UnknownParameter", "postgresql:///db?sslmode=require", "S_Serial_BadServerUri"},
        {"NotAUri", "postgresql:db", "S_Serial_BadServerUri"},
        // A scheme in capitals is a server all the same, not a file.
        {"SchemeInCapitals", "PostgreSQL://u:secret@localhost/db/more", "S_Serial_BadServerUri"},
        {"PortNotANumberWithAPassword", "postgresql://u:secret@localhost:fast/db", "S_Serial_BadServerUri"},
        {"PasswordInTheQuery", "postgres:///db?password=secret", "S_Serial_BadServerUri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Message error;
        EXPECT_FALSE(OpenSerialStore(c.uri, &error));
        EXPECT_EQ(error.text, c.key);
        ASSERT_FALSE(error.args.empty());
        EXPECT_FALSE(TextOf(error.args[0]).contains("secret"));
        EXPECT_FALSE(TextOf(error.args[0]).isEmpty()) << Described(error);
        if (c.key == "S_Serial_Failed") {
            // The driver's own words say why.
            ASSERT_EQ(error.args.size(), 2u);
            EXPECT_FALSE(TextOf(error.args[1]).isEmpty());
        }
    }
}

TEST(SerialStoreFactoryTest, AnythingButAServerUriIsAStoreFile) {
    const QTemporaryDir dir;
    const QString path = dir.filePath("postgresql.sqlite");
    Message error;
    auto store = OpenSerialStore(path, &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    EXPECT_EQ(store->Location(), path);
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
