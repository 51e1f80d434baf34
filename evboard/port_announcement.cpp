/*
 * Makes an emulator's terminal known as a symlink NAME in a folder, guarded by a file NAME.lock
 * that the announcing object holds with an exclusive flock until Withdraw or destruction. Announce
 * withdraws any earlier announcement, checks the name, makes the folder, takes the lock without
 * waiting and then replaces the link. ListAnnouncedPorts reads only a folder that
 * tapwire::wire::IsPrivateFolder accepts. It keeps a name only when the name passes the same
 * check, its link is a symlink and its lock turns out to be held.
 */
#include "evboard/port_announcement.h"

#include "tapwire/wire.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port_announcement {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kMaxNameLength = 64;

// The text must be strictly longer than the suffix, so ".lock" alone does not count and a lock
// never yields an empty name.
bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The name becomes part of a path: nothing that could leave the folder or
// pass for a lock file.
bool IsSafeName(const std::string& name) {
    // A leading dot rules out "." and ".." along with hidden names. A name ending in .lock is
    // refused because its lock file, "x.lock.lock", would list as "x.lock".
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '.' || EndsWith(name, kLockSuffix))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // Only letters, digits, dot, underscore and hyphen are allowed, so no slash can take the
        // path out of the folder. isalnum gets the byte as unsigned char because a negative char
        // is undefined for it.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// Someone holds the lock file: its emulator runs.
bool IsHeld(const std::string& lockPath) {
    // With O_NOFOLLOW a lock path that is itself a symlink fails to open, and it then counts as
    // not held, like a missing lock file.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared lock refused with EWOULDBLOCK means the exclusive lock is taken. A shared lock that
    // succeeds means nobody held it, and closing the descriptor drops it again. Any other error
    // counts as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

// Order of choice: the explicit variable, then the runtime folder, then a per-user name under
// /tmp; an empty variable counts as unset.
std::string Folder() {
    if (const char* chosen = std::getenv("PARAMORA_EVBOARD_DIR"); chosen && *chosen)
        return chosen;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/paramora-evboard";
    return "/tmp/paramora-evboard-" + std::to_string(::getuid());
}

std::vector<AnnouncedPort> ListAnnouncedPorts(const std::string& folder) {
    std::vector<AnnouncedPort> ports;
    if (!tapwire::wire::IsPrivateFolder(folder))
        return ports;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return ports;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string lockName = entry->d_name;
        if (!EndsWith(lockName, kLockSuffix))
            continue;
        const std::string name = lockName.substr(0, lockName.size() - kLockSuffix.size());
        const std::string link = folder + "/" + name;
        struct stat info {};
        // lstat looks at the link itself, not its target, so a link whose terminal is gone still
        // qualifies, provided its lock is held.
        if (IsSafeName(name) && ::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
            IsHeld(folder + "/" + lockName))
            ports.push_back({name, link});
    }
    ::closedir(dir);
    // readdir gives no particular order, so the list is sorted by name.
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return ports;
}

bool CPortAnnouncement::Announce(const std::string& folder, const std::string& name, const std::string& device,
                                 std::string& error) {
    // A second Announce on the same object first gives up the earlier name, so one object never
    // holds two locks.
    Withdraw();
    if (!IsSafeName(name)) {
        error = "unusable name " + name;
        return false;
    }
    if (!tapwire::wire::MakePrivateFolder(folder, error))
        return false;
    const std::string link = folder + "/" + name;
    const std::string lock = link + std::string(kLockSuffix);
    // Without O_TRUNC or O_EXCL, a lock file left by an emulator that is gone is simply reused;
    // only a held lock stands in the way.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot create " + lock + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB refuses at once instead of waiting for a running emulator to exit.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        error = "another board emulator announces " + name;
        return false;
    }
    ::unlink(link.c_str());
    // The old link was removed just before because symlink fails on an existing path. On failure
    // the lock file is removed while it is still locked.
    if (::symlink(device.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        ::unlink(lock.c_str());
        ::close(fd);
        return false;
    }
    // State is stored only on success, so Withdraw after a failed Announce does nothing.
    m_lockFd = fd;
    m_link = link;
    m_lock = lock;
    return true;
}

void CPortAnnouncement::Withdraw() {
    if (m_lockFd < 0)
        return;
    // The link goes first: a host that still sees the lock held finds no link.
    ::unlink(m_link.c_str());
    ::unlink(m_lock.c_str());
    ::close(m_lockFd);
    // With the descriptor reset to -1, a second Withdraw, such as the destructor's, returns at
    // once.
    m_lockFd = -1;
    m_link.clear();
    m_lock.clear();
}

}  // namespace port_announcement
