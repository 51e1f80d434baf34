#pragma once
// The writer operations of the Chip Programming page: Download, Blank Check,
// Program, Verify and Read, as the page and the command line both run them.
//
// Each operation is made on the front's thread (the page's, the command
// line's): it reads there what it needs of the device, the driver catalogue
// and the program image, so the configuration may change while it runs.
// Its job then talks to the writer on the job runner's worker, reporting
// its progress and result as lines of the user's language and asking
// through the job's observer. What an operation changes of the
// configuration (the parameters a read loads, the downloaded flag) it
// changes on the front's thread, in the operation's finish, with its
// lines through the pane and its boxes through the sink it was given.

#include "jobs/job_runner.h"
#include "programming/driver_file.h"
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

// Where the lines of an operation's finish go.
class MessagePane {
public:
    virtual ~MessagePane() = default;
    virtual void Append(const QString& line) = 0;
};

// Which package a download uses: the index of the chosen configuration, or
// nothing when the user cancelled. Given the package names and the mode's
// low 4 bits. Called on the job's worker.
using PackageChooser = std::function<std::optional<int>(const QStringList& names, int mode)>;

// A writer operation: the job for the runner, then what follows on the
// front's thread once the job has ended, which gives the operation's result.
struct ChipOperation {
    Job job;
    std::function<bool(bool jobSucceeded)> finish = [](bool jobSucceeded) { return jobSucceeded; };
};

// The chip's bytes as a read left them, on the front's thread: nothing when
// the read failed (after the line that says why).
using ChipBytesTaker = std::function<bool(const std::optional<QByteArray>& chip)>;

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

    // The first package unless another chooser is given; not while a job runs.
    void SetPackageChooser(PackageChooser chooser) { m_choosePackage = std::move(chooser); }

    // The device the page shows. Another device forgets the download.
    void SetDevice(const QString& device);
    const QString& Device() const { return m_device; }
    bool Downloaded() const { return m_downloaded; }
    void ForgetDownload() { m_downloaded = false; }

    // The program image for a download: the device's length, the register
    // image written into it, the computed parameters refreshed and written
    // again. False (after "S_Err83") when the device has no length, and
    // after its message when a field could not be written: such an image
    // is not the configuration.
    bool BuildDownloadImage();

    // The program image as it stands sent to the writer with the package,
    // the driver blocks and the settings; what a program file holds goes
    // out this way. The page's Download builds the image first.
    ChipOperation DownloadImage();
    // Succeeds when the chip is blank.
    ChipOperation BlankCheck();
    // Succeeds when the chip was programmed; a chip that is not blank is
    // programmed only when the observer answers Yes to "S_MSG6".
    ChipOperation Program();
    // Succeeds when the chip holds the program image.
    ChipOperation Verify();
    // Succeeds when the chip was read and its parameters loaded (marked modified).
    ChipOperation Read();
    // The chip's bytes, the device's image length of them, handed to `take`,
    // leaving the parameters and the program image as they are.
    ChipOperation ReadChip(ChipBytesTaker take);

    // The bytes as the pane shows them: "%02XH " each.
    static QString HexDump(const QByteArray& bytes);

private:
    struct Target;
    struct DownloadInputs;

    QString Text(const QString& key, const platform::TextArgs& args = {}) const;
    // What every job needs of the device, read now.
    Target ReadTarget() const;
    // Driver information to the writer, then the chip's identity: the
    // rendered text of what failed, or nothing.
    std::optional<QString> CheckDriverAndChip(const Target& target) const;
    BlankRead ReadBlank(const Target& target) const;
    // The steps of a download after its checks: the text of what failed
    // (empty when cancelled between steps), or nothing.
    std::optional<QString> DownloadToWriter(const DownloadInputs& inputs, JobContext& job) const;
    // Loads what a read brought into the parameters.
    bool TakeReadChip(const std::optional<QByteArray>& chip);

    AppState& m_state;
    MessageSink& m_sink;
    CWriterLink& m_link;
    CDriverCatalogue& m_drivers;
    CParameterSet& m_parameters;
    MessagePane& m_pane;
    PackageChooser m_choosePackage;
    QString m_device;
    bool m_downloaded = false;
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
