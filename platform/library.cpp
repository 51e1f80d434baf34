#include "platform/library.h"

#include <QDir>

namespace platform {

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
    return true;
}

QFunctionPointer SharedLibrary::Resolve(const char* exportName) {
    return m_library.isLoaded() ? m_library.resolve(exportName) : nullptr;
}

void SharedLibrary::Unload() {
    if (m_library.isLoaded())
        m_library.unload();
}

}  // namespace platform
