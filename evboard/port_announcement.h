#pragma once
// How a running board emulator makes its pseudo-terminal known, and how the
// host finds it: a folder of the current user that nobody else may write to
// ($PARAMORA_EVBOARD_DIR when set, else $XDG_RUNTIME_DIR/paramora-evboard, or
// /tmp/paramora-evboard-<uid> without a runtime folder) holds, per emulator,
// a link NAME to its terminal and a file NAME.lock that the emulator keeps
// locked while it runs. The lock, not the link, says the emulator is alive:
// a killed emulator cannot remove its link, and the terminal number it
// pointed at may already belong to someone else's terminal.

#include <string>
#include <vector>

namespace port_announcement {

// The folder, whether it exists or not.
std::string Folder();

struct AnnouncedPort {
    std::string name;  // the link's name
    std::string path;  // the link
};

// The ports of emulators that still run, in name order; none unless the
// folder is private.
std::vector<AnnouncedPort> ListAnnouncedPorts(const std::string& folder);

// One emulator's announcement, withdrawn by Withdraw or the destructor.
class CPortAnnouncement {
public:
    CPortAnnouncement() = default;
    ~CPortAnnouncement() { Withdraw(); }
    CPortAnnouncement(const CPortAnnouncement&) = delete;
    CPortAnnouncement& operator=(const CPortAnnouncement&) = delete;

    // Creates the folder when missing, takes over what an emulator that is
    // gone left under the name and links the name to `device`. Refused for a
    // name that could leave the folder or that a running emulator holds.
    bool Announce(const std::string& folder, const std::string& name, const std::string& device, std::string& error);
    void Withdraw();
    const std::string& LinkPath() const { return m_link; }

private:
    int m_lockFd = -1;
    std::string m_link;
    std::string m_lock;
};

}  // namespace port_announcement
