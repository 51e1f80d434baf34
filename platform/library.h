#pragma once
// Our peer libraries are loaded by absolute path from the program folder,
// never through the system's search path, so a library of the same name
// elsewhere can never be picked up in their place.

#include <QLibrary>
#include <QString>

namespace platform {

// "Formulon" → "libFormulon.so" here, "Formulon.dll" on Windows.
QString PlatformLibraryName(const QString& baseName);

class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary() { Unload(); }

    // Fails for a relative path.
    bool Load(const QString& absolutePath);
    QFunctionPointer Resolve(const char* exportName);
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    QString ErrorText() const { return m_error; }

private:
    QLibrary m_library;
    QString m_error;
    QString m_path;  // as loaded: the key of its users
    bool m_loaded = false;
};

}  // namespace platform
