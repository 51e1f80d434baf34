#pragma once
// A PostgreSQL server of the test's own for as long as the object lives: a
// cluster made by initdb in a temporary folder, reached only through a Unix
// socket in that folder (no TCP at all; the port only names the socket),
// every local connection trusted. The destructor stops it, with clients still
// connected, and its files go with the folder, also when the test failed.
//
// initdb and postgres refuse to run as root, which the tests do here and in
// CI: as root, both run as the system's postgres user. A test program that
// dies without its destructor takes the server with it: the server gets
// SIGQUIT (an immediate shutdown) when the thread that started it ends.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <optional>

// Where one database of the server is reached.
struct PostgresConnection {
    QString host;  // the socket's folder
    int port = 0;
    QString user;
    QString database;

    // libpq's URI form: postgresql:///DATABASE?host=FOLDER&port=N&user=USER
    QString Uri() const;
};

class PostgresServer {
public:
    // Starts the server and waits until it takes connections.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Started() const { return m_error.isEmpty(); }
    // Why it did not start, with what the tools said.
    const QString& Error() const { return m_error; }

    // The superuser's database initdb makes, or another one.
    PostgresConnection Connection(const QString& database = QStringLiteral("postgres")) const;
    bool CreateDatabase(const QString& name, QString& error) const;

private:
    // Who initdb and postgres run as: as root the postgres user, else whoever we are.
    struct Account {
        std::optional<uid_t> uid;
        gid_t gid = 0;
    };

    bool Start();
    bool PrepareFolders();
    void SetUpServerProcess(QProcess& process) const;
    bool RunTool(const QString& tool, const QStringList& args, bool asServer, QString& output) const;
    bool WaitUntilReady();
    QString Tool(const QString& name) const { return m_binFolder + u'/' + name; }
    QString ServerLog() const;
    void Stop();

    QTemporaryDir m_dir;
    QString m_binFolder;
    Account m_account;
    int m_port = 0;
    QProcess m_server;
    QString m_error;
};
