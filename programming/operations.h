#pragma once
// The writer operations of the Chip Programming page: Download, Blank Check,
// Program, Verify and Read, as the page and the command line both run them.
//
// Each operation pauses the connection monitor for its whole exchange,
// reports its progress and result as lines of the user's language through
// the pane it was given, and asks or tells in boxes through the message
// sink. The page shows the lines in its message pane; the command line
// prints them on standard error. UI thread only.

#include "programming/driver_file.h"
#include "programming/monitor_pause.h"
#include "shell/message_sink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct AppState;
class CDriverCatalogue;
class CParameterSet;
class CWriterLink;

// Where an operation's lines go.
class MessagePane {
public:
    virtual ~MessagePane() = default;
    virtual void Append(const QString& line) = 0;
};

// Which package a download uses: the index of the chosen configuration, or
// nothing when the user cancelled. Given the package names and the mode's
// low 4 bits.
using PackageChooser = std::function<std::optional<int>(const QStringList& names, int mode)>;

// What a blank read found.
struct BlankRead {
    bool read = false;   // the chip answered
    bool blank = false;  // every byte is 0
    QByteArray bytes;
    QString text;  // the line that says so, or why the read failed
};

class CChipProgrammer {
public:
    CChipProgrammer(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                    CParameterSet& parameters, MessagePane& pane);

    // The monitor is paused around every exchange; no monitor until given.
    void SetMonitorControl(MonitorControl monitor) { m_monitor = std::move(monitor); }
    // The first package unless another chooser is given.
    void SetPackageChooser(PackageChooser chooser) { m_choosePackage = std::move(chooser); }

    // The device the page shows. Another device forgets the download.
    void SetDevice(const QString& device);
    const QString& Device() const { return m_device; }
    bool Downloaded() const { return m_downloaded; }
    void ForgetDownload() { m_downloaded = false; }
    const PackageData& Packages() const { return m_packages; }

    // The program image for a download: the device's length, the register
    // image written into it, the computed parameters refreshed and written
    // again. False (after "S_Err83") when the device has no length, and
    // after its message when a field could not be written: such an image
    // is not the configuration.
    bool BuildDownloadImage();

    // The page's Download: the image built, then DownloadImage.
    bool Download();
    // The program image as it stands sent to the writer with the package,
    // the driver blocks and the settings; what a program file holds goes
    // out this way.
    bool DownloadImage();
    // True when the chip is blank.
    bool BlankCheck();
    // True when the chip was programmed; a chip that is not blank is
    // programmed only when the sink answers Yes to "S_MSG6".
    bool Program();
    // True when the chip holds the program image.
    bool Verify();
    // True when the chip was read and its parameters loaded (marked modified).
    bool Read();
    // The chip's bytes, the device's image length of them, leaving the
    // parameters and the program image as they are; nothing (after the line
    // that says why) when the read failed.
    std::optional<QByteArray> ReadChip();

    // The bytes as the pane shows them: "%02XH " each.
    static QString HexDump(const QByteArray& bytes);

private:
    QString Text(const QString& key, const platform::TextArgs& args = {}) const;
    // Driver information to the writer, then the chip's identity: the
    // rendered text of what failed, or nothing.
    std::optional<QString> CheckDriverAndChip();
    BlankRead ReadBlank();
    // The steps of a download after its checks: the text of what failed, or nothing.
    std::optional<QString> DownloadToWriter();
    int ImageLength() const;

    AppState& m_state;
    MessageSink& m_sink;
    CWriterLink& m_link;
    CDriverCatalogue& m_drivers;
    CParameterSet& m_parameters;
    MessagePane& m_pane;
    MonitorControl m_monitor;
    PackageChooser m_choosePackage;
    QString m_device;
    bool m_downloaded = false;
    PackageData m_packages;
};

// The driver information block of a device, or nothing with the key of
// what is missing ("S_ERR41" no block, "S_ERR42" it cannot be built).
std::optional<QByteArray> DriverInformationBlock(const CDriverCatalogue& drivers, const QString& device,
                                                 QString& errorKey);

// Which buttons of the Chip Programming page are enabled.
struct ProgrammingButtons {
    bool download = false;
    bool program = false;
    bool smart = false;
    bool read = false;
    bool blankCheck = false;
    bool verify = false;
    bool emulation = false;
    bool downloaded = false;  // the downloaded flag after the update
};

enum class WriterModel { None, Download, Direct };

// The page's button rules. `previous` holds the states Read, Blank Check and
// Verify keep on the direct model of the writer family.
ProgrammingButtons UpdateButtons(const QString& device, WriterModel model, int family, bool downloaded,
                                 bool projectOpen, const ProgrammingButtons& previous);
