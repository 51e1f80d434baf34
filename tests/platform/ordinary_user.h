#pragma once
// Root passes every permission check, so a test of what an ordinary user
// meets with a read-only folder takes an ordinary user's rights for as long
// as this object lives. Only the effective ids change; the real ones bring
// root back afterwards.

#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

class OrdinaryUserScope {
public:
    OrdinaryUserScope() {
        if (::geteuid() != 0)
            return;
        m_dropped = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        m_usable = m_dropped;
        if (!m_dropped) [[maybe_unused]]
            const int restored = ::setegid(0);
    }
    ~OrdinaryUserScope() {
        if (m_dropped) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
    OrdinaryUserScope(const OrdinaryUserScope&) = delete;
    OrdinaryUserScope& operator=(const OrdinaryUserScope&) = delete;

    // False when root could not give up its rights (no CAP_SETUID).
    bool Usable() const { return m_usable; }

    // What the ordinary user needs to reach a file below a temporary folder
    // that root made private to itself.
    static void OpenFolderToOthers(const QString& folder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_dropped = false;
    bool m_usable = true;
};
