// The private PostgreSQL server the serial store's tests run against: Qt's
// QPSQL driver and libpq's URI both reach it, servers side by side stay apart,
// and the object takes its server and files with it even while clients are
// still connected.

#include "tests/support/postgres_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A connection through Qt SQL that is removed again with the object.
class SqlSession {
public:
    SqlSession(const PostgresConnection& connection, const QString& name) : m_name(name) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        m_db.setHostName(connection.host);
        m_db.setPort(connection.port);
        m_db.setUserName(connection.user);
        m_db.setDatabaseName(connection.database);
        m_db.open();
    }
    ~SqlSession() {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;

    bool IsOpen() const { return m_db.isOpen(); }
    QString LastError() const { return m_db.lastError().text(); }

    // Runs a statement; its error text, empty when it ran.
    QString Exec(const QString& statement) {
        QSqlQuery query(m_db);
        return query.exec(statement) ? QString() : query.lastError().text();
    }
    // The first column of the first row, or an invalid value.
    QVariant Value(const QString& statement) {
        QSqlQuery query(m_db);
        return query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// What psql, through libpq, prints for a query on the URI.
QString PsqlAnswer(const QString& uri, const QString& statement) {
    QProcess psql;
    psql.start(QStandardPaths::findExecutable(QStringLiteral("psql")),
               {QStringLiteral("-AtX"), QStringLiteral("-c"), statement, uri});
    if (!psql.waitForFinished(30000) || psql.exitCode() != 0)
        return QStringLiteral("psql failed: ") + QString::fromLocal8Bit(psql.readAllStandardError());
    return QString::fromLocal8Bit(psql.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(PostgresServer, KeepsWhatQtSqlWritesAndLibpqReadsItThroughTheUri) {
    PostgresServer server;
    ASSERT_TRUE(server.Started()) << server.Error().toStdString();
    QString error;
    ASSERT_TRUE(server.CreateDatabase(QStringLiteral("line"), error)) << error.toStdString();
    const PostgresConnection line = server.Connection(QStringLiteral("line"));
    {
        SqlSession session(line, QStringLiteral("station"));
        ASSERT_TRUE(session.IsOpen()) << session.LastError().toStdString();
        ASSERT_EQ(session.Exec(QStringLiteral("CREATE TABLE chips (serial INTEGER PRIMARY KEY, station TEXT)")), "");
        ASSERT_EQ(session.Exec(QStringLiteral("INSERT INTO chips VALUES (4096, 'station-1')")), "");
        EXPECT_EQ(session.Value(QStringLiteral("SELECT station FROM chips WHERE serial = 4096")).toString(),
                  QStringLiteral("station-1"));
    }
    EXPECT_EQ(PsqlAnswer(line.Uri(), QStringLiteral("SELECT serial, station FROM chips")),
              QStringLiteral("4096|station-1"))
        << line.Uri().toStdString();
    EXPECT_FALSE(server.CreateDatabase(QStringLiteral("line"), error)) << "it exists already";
    EXPECT_FALSE(error.isEmpty());
}

TEST(PostgresServer, ServersSideBySideStayApartAndGoWithTheirObjects) {
    auto first = std::make_unique<PostgresServer>();
    PostgresServer second;
    ASSERT_TRUE(first->Started()) << first->Error().toStdString();
    ASSERT_TRUE(second.Started()) << second.Error().toStdString();
    const PostgresConnection one = first->Connection(), two = second.Connection();
    EXPECT_NE(one.Uri(), two.Uri());

    SqlSession onFirst(one, QStringLiteral("first")), onSecond(two, QStringLiteral("second"));
    ASSERT_TRUE(onFirst.IsOpen() && onSecond.IsOpen()) << onFirst.LastError().toStdString();
    ASSERT_EQ(onFirst.Exec(QStringLiteral("CREATE TABLE pools (name TEXT)")), "");
    EXPECT_NE(onSecond.Exec(QStringLiteral("SELECT * FROM pools")), "") << "a table of the first server";

    // Gone while a client is still connected: the client's next query fails,
    // the other server goes on, and no file of the first is left.
    const QString folder = QFileInfo(one.host).absolutePath();
    first.reset();
    EXPECT_NE(onFirst.Exec(QStringLiteral("SELECT 1")), "");
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_EQ(onSecond.Value(QStringLiteral("SELECT 1")).toInt(), 1);
}
