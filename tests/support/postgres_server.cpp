/*
 * Starts a throw-away PostgreSQL server for tests and stops it again. The constructor runs Start,
 * which finds the newest installed bin folder and, under root, the postgres account. Start then
 * picks a free loopback port to name the socket, prepares a temporary folder and runs initdb. Next
 * it starts postgres listening only on a Unix socket in that folder and polls pg_isready until the
 * server answers. On any failure m_error holds the reason and Stop ends whatever did start.
 * Connection and CreateDatabase reach the server through the socket folder and port as kUser, and
 * RunTool runs each client tool, as the server's account when asked.
 */
#include "tests/support/postgres_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

namespace {

const QString kInstallRoot = QStringLiteral("/usr/lib/postgresql");
const QString kUser = QStringLiteral("paramora");
const QString kDataFolder = QStringLiteral("data");
const QString kSocketFolder = QStringLiteral("socket");
const QString kLogFile = QStringLiteral("server.log");

// Each client tool gets up to 60 s before it is killed.
constexpr int kToolTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 30000;
// The pause between pg_isready attempts, spent waiting on the server's exit.
constexpr int kReadyPollMs = 20;
constexpr int kFastShutdownMs = 10000;
constexpr int kImmediateShutdownMs = 5000;
// A child that could not become the server's account ends with this code.
constexpr int kNoAccount = 125;

// The bin folder of the newest server version installed.
QString FindBinFolder() {
    QString found;
    QVersionNumber newest;
    for (const QString& version : QDir(kInstallRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = kInstallRoot + u'/' + version + QStringLiteral("/bin");
        const QVersionNumber number = QVersionNumber::fromString(version);
        // A version counts only when both initdb and postgres are present, and it replaces an
        // earlier find only with a strictly higher number, so 14 then 16 gives 16.
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/postgres")) &&
            (found.isEmpty() || number > newest)) {
            found = bin;
            newest = number;
        }
    }
    return found;
}

// A TCP port nobody listens on now; the server takes none, but its socket
// and its URI then differ from every other server's.
std::optional<int> FreePort() {
    // SOCK_CLOEXEC keeps the descriptor out of any child started meanwhile.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // A zeroed address leaves the port 0, so bind lets the kernel pick a free one and getsockname
    // reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    // The port comes back in network byte order, hence ntohs.
    return bound ? std::optional<int>(ntohs(address.sin_port)) : std::nullopt;
}

// Every character but '/' that needs it is escaped, so a socket folder path stays readable inside
// the query while '&', '?' and spaces cannot break it.
QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "/")); }

}  // namespace

QString PostgresConnection::Uri() const {
    // The authority is left empty, and host, port and user travel as query parameters, so host can
    // name a socket folder.
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4")
        .arg(Encoded(database), Encoded(host), QString::number(port), Encoded(user));
}

// A short folder name: the socket's path must stay within a Unix socket's limit.
PostgresServer::PostgresServer() : m_dir(QDir::tempPath() + QStringLiteral("/pg-XXXXXX")) {
    // Stop ends a postgres that started but never answered; when nothing started, it returns at
    // once.
    if (!Start())
        Stop();
}

PostgresServer::~PostgresServer() { Stop(); }

PostgresConnection PostgresServer::Connection(const QString& database) const {
    // The host is the socket folder's path, not a network name.
    return {m_dir.filePath(kSocketFolder), m_port, kUser, database};
}

bool PostgresServer::CreateDatabase(const QString& name, QString& error) const {
    const PostgresConnection server = Connection();
    QString output;
    // Runs as this process's own user and connects as kUser, which trust authentication admits
    // without a password.
    if (RunTool(QStringLiteral("createdb"),
                {QStringLiteral("-h"), server.host, QStringLiteral("-p"), QString::number(server.port),
                 QStringLiteral("-U"), server.user, name},
                false, output))
        return true;
    error = QStringLiteral("createdb %1 failed: %2").arg(name, output);
    return false;
}

bool PostgresServer::Start() {
    m_binFolder = FindBinFolder();
    if (m_binFolder.isEmpty()) {
        m_error = QStringLiteral("no PostgreSQL server under %1 (the postgresql package)").arg(kInstallRoot);
        return false;
    }
    // PostgreSQL refuses to run as root, so a root test runs the server and initdb as the postgres
    // account.
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam("postgres");
        if (!account) {
            m_error = QStringLiteral("running as root, and there is no postgres user to run the server as");
            return false;
        }
        // uid stays empty when not running as root, and later steps then skip chown and setuid.
        m_account = {account->pw_uid, account->pw_gid};
    }
    const std::optional<int> port = FreePort();
    if (!port) {
        m_error = QStringLiteral("no free port to name the server's socket");
        return false;
    }
    m_port = *port;
    if (!PrepareFolders())
        return false;

    const QString data = m_dir.filePath(kDataFolder);
    QString output;
    // A throw-away cluster needs no flush to disk, here nor in the server.
    if (!RunTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), kUser, QStringLiteral("--auth=trust"),
                  QStringLiteral("--no-locale"), QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-sync")},
                 true, output)) {
        m_error = QStringLiteral("initdb failed: ") + output;
        return false;
    }
    m_server.setProgram(Tool(QStringLiteral("postgres")));
    // An empty listen_addresses opens no TCP socket, so the port only names the Unix socket file
    // in the socket folder.
    m_server.setArguments({QStringLiteral("-D"), data, QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                           QStringLiteral("-c"), QStringLiteral("unix_socket_directories=") + Connection().host,
                           QStringLiteral("-c"), QStringLiteral("port=") + QString::number(m_port),
                           QStringLiteral("-c"), QStringLiteral("fsync=off")});
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Merged output goes to the log that ServerLog reads when startup fails.
    m_server.setStandardOutputFile(m_dir.filePath(kLogFile));
    SetUpServerProcess(m_server);
    m_server.start();
    // This only shows that the process launched; readiness is polled next.
    if (!m_server.waitForStarted()) {
        m_error = QStringLiteral("postgres did not start: ") + m_server.errorString();
        return false;
    }
    return WaitUntilReady();
}

// The folder is ours; the cluster and the socket belong to the server's
// account, which only needs to pass through ours.
bool PostgresServer::PrepareFolders() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the server: ") + m_dir.errorString();
        return false;
    }
    // The socket file the server will create, named .s.PGSQL. followed by the port.
    const QByteArray socketPath =
        (Connection().host + QStringLiteral("/.s.PGSQL.") + QString::number(m_port)).toLocal8Bit();
    // sun_path must also hold the terminating NUL, so a path as long as sun_path (108 bytes on
    // Linux) is already rejected.
    if (std::size_t(socketPath.size()) >= sizeof(sockaddr_un{}.sun_path)) {
        m_error =
            QStringLiteral("the socket path %1 is too long for a Unix socket").arg(QString::fromLocal8Bit(socketPath));
        return false;
    }
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Others may only pass through the top folder, which is all the server's account needs to
    // reach its own subfolders.
    QFile::setPermissions(m_dir.path(), ownerOnly | QFile::ExeGroup | QFile::ExeOther);
    for (const QString& name : {kDataFolder, kSocketFolder}) {
        const QByteArray path = m_dir.filePath(name).toLocal8Bit();
        // Each subfolder is made owner-only and, under root, handed to the server's account.
        if (!QDir().mkdir(m_dir.filePath(name), ownerOnly) ||
            (m_account.uid && ::chown(path.constData(), *m_account.uid, m_account.gid) != 0)) {
            m_error = QStringLiteral("cannot prepare the server's folder %1").arg(m_dir.filePath(name));
            return false;
        }
    }
    return true;
}

// Runs as the server's account, and ends with the thread that starts it.
void PostgresServer::SetUpServerProcess(QProcess& process) const {
    const Account account = m_account;
    // The modifier runs in the child between fork and exec, so the account is captured by value.
    process.setChildProcessModifier([account] {
        // The groups and gid are set before the uid, because once root is dropped they can no
        // longer be changed; any failure ends the child with kNoAccount.
        if (account.uid &&
            (::setgroups(1, &account.gid) != 0 || ::setgid(account.gid) != 0 || ::setuid(*account.uid) != 0))
            ::_exit(kNoAccount);
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    });
}

bool PostgresServer::RunTool(const QString& tool, const QStringList& args, bool asServer, QString& output) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (asServer)
        SetUpServerProcess(process);
    process.start(Tool(tool), args);
    if (!process.waitForStarted()) {
        output = process.errorString();
        return false;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // The killed process is waited on again so it is reaped before returning.
        process.kill();
        process.waitForFinished();
        output = QStringLiteral("%1 did not end within %2 ms").arg(tool).arg(kToolTimeoutMs);
        return false;
    }
    output = QString::fromLocal8Bit(process.readAll());
    // A crash or a nonzero exit counts as failure, and its output is still returned for the
    // message.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostgresServer::WaitUntilReady() {
    const PostgresConnection server = Connection();
    // -q keeps pg_isready quiet, so only its exit code matters.
    const QStringList args{QStringLiteral("-q"), QStringLiteral("-h"),         server.host,
                           QStringLiteral("-p"), QString::number(server.port), QStringLiteral("-U"),
                           server.user,          QStringLiteral("-d"),         server.database};
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QString output;
    while (!RunTool(QStringLiteral("pg_isready"), args, false, output)) {
        // Waiting on the server doubles as the pause between polls and catches a server that
        // exited during startup.
        if (m_server.waitForFinished(kReadyPollMs)) {
            m_error = QStringLiteral("postgres ended while starting:\n") + ServerLog();
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("postgres took no connection within %1 ms:\n").arg(kStartTimeoutMs) + ServerLog();
            return false;
        }
    }
    return true;
}

QString PostgresServer::ServerLog() const {
    QFile log(m_dir.filePath(kLogFile));
    // Gives an empty text when the log cannot be opened.
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

// A fast shutdown ends the clients' sessions; an immediate one does not
// wait for anything.
void PostgresServer::Stop() {
    // Nothing was started, or the server has already ended.
    if (m_server.state() == QProcess::NotRunning)
        return;
    const pid_t pid = pid_t(m_server.processId());
    ::kill(pid, SIGINT);
    if (m_server.waitForFinished(kFastShutdownMs))
        return;
    ::kill(pid, SIGQUIT);
    if (m_server.waitForFinished(kImmediateShutdownMs))
        return;
    // SIGKILL comes last, followed by a wait that reaps the process.
    m_server.kill();
    m_server.waitForFinished();
}
