#include "platform/library.h"

#include <QDir>

#include <map>
#include <mutex>

namespace platform {

namespace {

// Every QLibrary of one file shares one handle, and the first unload() of any
// of them unmaps the file for all: so the last user unloads, and only it.
std::mutex g_usersLock;
std::map<QString, int> g_users;

}  // namespace

QString PlatformLibraryName(const QString& baseName) {
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".dll");
#else
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
}

bool SharedLibrary::Load(const QString& absolutePath) {
    Unload();
    if (QDir::isRelativePath(absolutePath)) {
        m_error = QStringLiteral("not an absolute path: ") + absolutePath;
        return false;
    }
    m_library.setFileName(absolutePath);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    m_error.clear();
    std::lock_guard lock(g_usersLock);
    ++g_users[absolutePath];
    m_path = absolutePath;
    m_loaded = true;
    return true;
}

QFunctionPointer SharedLibrary::Resolve(const char* exportName) {
    return m_loaded ? m_library.resolve(exportName) : nullptr;
}

void SharedLibrary::Unload() {
    if (!m_loaded)
        return;
    m_loaded = false;
    std::lock_guard lock(g_usersLock);
    const auto users = g_users.find(m_path);
    if (users != g_users.end() && --users->second > 0)
        return;
    if (users != g_users.end())
        g_users.erase(users);
    m_library.unload();
}

}  // namespace platform
