/*
 * Builds the writer jobs of the Chip Programming page and the button states that go with them.
 * Each ChipOperation pairs a job with a completion that gets the job's result. The job writes
 * progress lines through its JobContext and checks for cancel. Device data, image and driver
 * inputs are read when the operation is created, so the job works on that snapshot. BlankCheck,
 * Program, Verify and ReadChip first send the driver information block and check the chip id.
 * m_downloaded tells whether the writer holds what the page shows; SetDevice, TakeReadChip and the
 * download's completion change it.
 */
#include "programming/operations.h"

#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/register_image.h"
#include "platform/number_text.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <algorithm>
#include <memory>

namespace {

const quint8* Data(const QByteArray& bytes) { return reinterpret_cast<const quint8*>(bytes.constData()); }

// The first byte that is not 0, or -1.
qsizetype FirstNonZero(const QByteArray& bytes) {
    // Used as the blank test: a chip counts as blank only when every byte read is 0, and empty
    // data counts as blank too.
    const auto found = std::find_if(bytes.begin(), bytes.end(), [](char byte) { return byte != 0; });
    return found == bytes.end() ? -1 : found - bytes.begin();
}

}  // namespace

// What every job needs of the device, read when the operation is made.
struct CChipProgrammer::Target {
    // A snapshot taken by ReadTarget. Later SetDevice calls do not reach a job already made.
    QString device;
    int imageLength = -1;  // none in the device file
    // Built once per operation. When it is missing, driverBlockError keeps the key for
    // CheckDriverAndChip and DownloadToWriter to show.
    std::optional<QByteArray> driverBlock;
    QString driverBlockError;  // the key of why there is no driver block
    std::optional<DriverIdentity> identity;
};

// Everything a download needs, gathered on the caller's side. A non-empty refusal means the job
// only prints that line.
struct CChipProgrammer::DownloadInputs {
    Target target;
    QString refusal;  // the line that ends the download before any exchange
    PackageData packages;
    QByteArray image;
    QByteArray header;
};

CChipProgrammer::CChipProgrammer(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                                 CParameterSet& parameters, MessagePane& pane)
    : m_state(state),
      m_sink(sink),
      m_link(link),
      m_drivers(drivers),
      m_parameters(parameters),
      m_pane(pane),
      m_choosePackage([](const QStringList&, int) { return std::optional<int>(0); }) {}

void CChipProgrammer::SetDevice(const QString& device) {
    // The device name is compared ignoring case, so changing only its case keeps the downloaded
    // state.
    if (device.compare(m_device, Qt::CaseInsensitive) != 0)
        m_downloaded = false;
    m_device = device;
}

QString CChipProgrammer::Text(const QString& key, const platform::TextArgs& args) const {
    return m_state.language.Format(key, args);
}

CChipProgrammer::Target CChipProgrammer::ReadTarget() const {
    Target target;
    target.device = m_device;
    target.imageLength = ReadImageLength(m_state.folders.DeviceFolders, m_device);
    target.driverBlock = DriverInformationBlock(m_drivers, m_device, target.driverBlockError);
    target.identity = m_drivers.GetDriverIdentity(m_device);
    return target;
}

QString CChipProgrammer::HexDump(const QByteArray& bytes) {
    QString dump;
    // Each byte takes four characters, two hex digits plus "H ", so 0x1A dumps as "1AH ".
    dump.reserve(bytes.size() * 4);
    for (char byte : bytes)
        dump += platform::HexText(quint8(byte), 2) + QStringLiteral("H ");
    return dump;
}

std::optional<QByteArray> DriverInformationBlock(const CDriverCatalogue& drivers, const QString& device,
                                                 QString& errorKey) {
    // A size of 0 means there is no block for the device ("S_ERR41"). A build that fails gives
    // "S_ERR42".
    const int size = drivers.GetDriverBlockSize(device);
    if (size == 0) {
        errorKey = QStringLiteral("S_ERR41");
        return std::nullopt;
    }
    QByteArray block(size, '\0');
    if (!drivers.BuildDriverBlock(device, {reinterpret_cast<std::uint8_t*>(block.data()), std::size_t(size)})) {
        errorKey = QStringLiteral("S_ERR42");
        return std::nullopt;
    }
    return block;
}

// Nothing means both steps passed. The driver information is sent before the chip id is checked,
// and a device with no identity fails the same way as a wrong id ("S_Err56" with the device name).
std::optional<QString> CChipProgrammer::CheckDriverAndChip(const Target& target) const {
    const std::optional<QByteArray>& block = target.driverBlock;
    if (!block)
        return Text(target.driverBlockError);
    if (!m_link.DownloadDriverInfo(Data(*block), quint16(block->size())))
        return Text(QStringLiteral("S_ERR43"));
    if (!target.identity || !m_link.VerifyChipId(target.identity->idAddress, target.identity->chipId))
        return Text(QStringLiteral("S_Err56"), {target.device});
    return std::nullopt;
}

BlankRead CChipProgrammer::ReadBlank(const Target& target) const {
    BlankRead result;
    // With no image length in the device file nothing is read, and read stays false.
    if (target.imageLength < 0) {
        result.text = Text(QStringLiteral("S_MSG2"));
        return result;
    }
    QByteArray bytes(target.imageLength, '\0');
    // On a failed read, bytes stays empty in the result, so a hex dump of it is an empty line.
    if (!m_link.ReadChip(reinterpret_cast<quint8*>(bytes.data()), quint16(bytes.size()))) {
        result.text = Text(QStringLiteral("S_MSG5"), {m_link.GetLastErrorText()});
        return result;
    }
    result.read = true;
    result.bytes = bytes;
    const qsizetype first = FirstNonZero(bytes);
    result.blank = first < 0;
    // S_MSG3 gets the offset and value of the first nonzero byte. For the bytes 00 00 7F it gets 2
    // and 127.
    result.text = result.blank ? Text(QStringLiteral("S_MSG4"))
                               : Text(QStringLiteral("S_MSG3"), {int(first), int(quint8(bytes[first]))});
    return result;
}

ChipOperation CChipProgrammer::BlankCheck() {
    return {[this, target = ReadTarget()](JobContext& job) {
        job.Line(Text(QStringLiteral("S_MSG1")));
        if (const std::optional<QString> failure = CheckDriverAndChip(target)) {
            job.Line(Text(QStringLiteral("S_MSG5"), {*failure}));
            return false;
        }
        if (job.CancelRequested())
            return false;
        const BlankRead blank = ReadBlank(target);
        job.Line(HexDump(blank.bytes));
        job.Line(blank.text);
        // Succeeds only when the chip was read and every byte is 0.
        return blank.read && blank.blank;
    }};
}

ChipOperation CChipProgrammer::Program() {
    // The image is taken from the app state when the operation is made, not when the job runs.
    return {[this, target = ReadTarget(), image = m_state.ProgramImage](JobContext& job) {
        if (image.isEmpty()) {
            job.Line(Text(QStringLiteral("S_MSG7")));
            return false;
        }
        job.Line(Text(QStringLiteral("S_MSG8")));
        if (const std::optional<QString> failure = CheckDriverAndChip(target)) {
            job.Line(Text(QStringLiteral("S_MSG9"), {*failure}));
            return false;
        }
        const BlankRead blank = ReadBlank(target);
        if (!blank.read) {
            job.Line(blank.text);
            return false;
        }
        // Before writing, the chip is read with the device's image length. A chip that is not
        // blank needs a Yes before it is burned over; any other answer stops the job.
        if (!blank.blank &&
            job.Ask({QStringLiteral("S_MSG6"), {}, kQuestionCaption, MessageButtons::YesNo}) != MessageAnswer::Yes)
            return false;
        // The last moment to stop: a burn, once started, runs to its end.
        if (job.CancelRequested())
            return false;
        if (!m_link.ProgramChip(Data(image), quint16(image.size()))) {
            job.Line(Text(QStringLiteral("S_MSG9"), {m_link.GetLastErrorText()}));
            return false;
        }
        job.Line(Text(QStringLiteral("S_MSG10")));
        return true;
    }};
}

ChipOperation CChipProgrammer::Verify() {
    return {[this, target = ReadTarget(), image = m_state.ProgramImage](JobContext& job) {
        if (image.isEmpty()) {
            job.Line(Text(QStringLiteral("S_MSG7")));
            return false;
        }
        job.Line(Text(QStringLiteral("S_MSG11")));
        if (const std::optional<QString> failure = CheckDriverAndChip(target)) {
            job.Line(Text(QStringLiteral("S_MSG13"), {*failure}));
            return false;
        }
        if (job.CancelRequested())
            return false;
        // Reads as many bytes as the image has, not the device's image length, so the comparison
        // below covers the whole image.
        QByteArray chip(image.size(), '\0');
        if (!m_link.ReadChip(reinterpret_cast<quint8*>(chip.data()), quint16(chip.size()))) {
            job.Line(Text(QStringLiteral("S_MSG13"), {m_link.GetLastErrorText()}));
            return false;
        }
        // A blank chip is both shown as a message and logged, and verifying fails.
        if (FirstNonZero(chip) < 0) {
            job.Sink().Show({QStringLiteral("S_MSG4"), {}, QStringLiteral("S_App_Title")});
            job.Line(Text(QStringLiteral("S_MSG4")));
            return false;
        }
        // Both arrays have the same size, so the image iterator never passes its end. If the first
        // difference is at offset 3 with chip 0x00 and image 0x12, S_MSG15 gets 3, 0 and 18.
        const auto [chipByte, imageByte] = std::mismatch(chip.begin(), chip.end(), image.begin());
        if (chipByte == chip.end()) {
            job.Line(Text(QStringLiteral("S_MSG14")));
            return true;
        }
        job.Line(Text(QStringLiteral("S_MSG15"),
                      {int(chipByte - chip.begin()), int(quint8(*chipByte)), int(quint8(*imageByte))}));
        return false;
    }};
}

// Reads the device's image length of bytes on the worker and hands them to take when the job ends.
// take's result becomes the operation's result.
ChipOperation CChipProgrammer::ReadChip(ChipBytesTaker take) {
    // Filled on the worker, taken on the front's thread once the job has ended.
    auto chip = std::make_shared<std::optional<QByteArray>>();
    Job job = [this, target = ReadTarget(), chip](JobContext& job) {
        job.Line(Text(QStringLiteral("S_MSG17")));
        if (const std::optional<QString> failure = CheckDriverAndChip(target)) {
            job.Line(Text(QStringLiteral("S_MSG18"), {*failure}));
            return false;
        }
        if (target.imageLength < 0) {
            job.Line(Text(QStringLiteral("S_MSG18"), {Text(QStringLiteral("S_MSG16"))}));
            return false;
        }
        if (job.CancelRequested())
            return false;
        // The length is checked after the driver and chip check, so a device without a length
        // still sends its driver block first.
        QByteArray bytes(target.imageLength, '\0');
        if (!m_link.ReadChip(reinterpret_cast<quint8*>(bytes.data()), quint16(bytes.size()))) {
            job.Line(Text(QStringLiteral("S_MSG18"), {m_link.GetLastErrorText()}));
            return false;
        }
        *chip = bytes;
        return true;
    };
    return {std::move(job), [chip, take = std::move(take)](bool) { return take(*chip); }};
}

ChipOperation CChipProgrammer::Read() {
    return ReadChip([this](const std::optional<QByteArray>& chip) { return TakeReadChip(chip); });
}

// Loads a read chip into the parameters and shows its dump. It gives false for nothing read, a
// blank chip or a CRC failure.
bool CChipProgrammer::TakeReadChip(const std::optional<QByteArray>& chip) {
    // Once a chip was read, what the writer holds no longer belongs to what
    // the page shows, whatever the bytes turn out to be.
    if (chip && m_link.IsDownloadModel())
        m_downloaded = false;
    const QByteArray bytes = chip.value_or(QByteArray());
    // Nothing read and an empty chip alike leave nothing to show.
    if (FirstNonZero(bytes) < 0) {
        m_parameters.Reset();
        m_sink.Show({QStringLiteral("S_Err85")});
        return false;
    }
    m_pane.Append(HexDump(bytes));
    // The image is opened before the CRC check, so the parameters show what was read even when the
    // check fails.
    m_parameters.OpenImage(m_device, bytes);
    m_pane.Append(Text(QStringLiteral("S_MSG22")));
    if (!m_parameters.CrcCheck()) {
        m_sink.Show({QStringLiteral("S_Err82")});
        return false;
    }
    return true;
}

// Checks that the device file gives an image length before building. Then it builds the program
// image, refreshes the texts computed from it, and returns whether the complete image could be
// built.
bool CChipProgrammer::BuildDownloadImage() {
    if (ReadImageLength(m_state.folders.DeviceFolders, m_device) < 0) {
        m_sink.Show({QStringLiteral("S_Err83")});
        return false;
    }
    m_parameters.BuildProgramImage();
    m_parameters.RefreshComputedTexts();
    return m_parameters.BuildCompleteProgramImage();
}

ChipOperation CChipProgrammer::DownloadImage() {
    // All inputs are gathered here, on the caller's side. The first problem found becomes the
    // refusal: no device, then the package data, then an empty program image.
    DownloadInputs inputs;
    inputs.target = ReadTarget();
    QString errorKey;
    if (m_device.isEmpty()) {
        inputs.refusal = Text(QStringLiteral("S_Err51"));
    } else if (!LoadPackageData(m_state.folders.ProgramFolder, m_device, inputs.packages, errorKey)) {
        inputs.refusal = Text(errorKey);
    } else if (m_state.ProgramImage.isEmpty()) {
        inputs.refusal = Text(QStringLiteral("S_MSG7"));
    } else {
        inputs.image = m_state.ProgramImage;
        // The header carries the image's checksum, the application version, and the tag of the
        // newest driver file in the program folder.
        inputs.header =
            BuildDriverHeader(m_state.CurrentProjectPath, ImageChecksum(inputs.image), QStringLiteral(PARAMORA_VERSION),
                              DriverTag(FindDriverFile(m_state.folders.ProgramFolder)), m_device);
    }
    // The job holds its own copy of inputs, so later changes to the app state do not reach it.
    Job job = [this, inputs](JobContext& job) {
        if (!inputs.refusal.isEmpty()) {
            job.Line(inputs.refusal);
            return false;
        }
        job.Line(Text(QStringLiteral("S_MSG19")));
        if (const std::optional<QString> failure = DownloadToWriter(inputs, job)) {
            // A cancelled download ends between its steps without a word.
            if (!failure->isEmpty())
                job.Line(*failure);
            return false;
        }
        job.Line(Text(QStringLiteral("S_MSG21")));
        return true;
    };
    // The completion only ever sets m_downloaded. A failed download leaves the earlier state as it
    // was.
    return {std::move(job), [this](bool downloaded) {
                if (downloaded)
                    m_downloaded = true;
                return downloaded;
            }};
}

// Sends the download in this order: pin configuration (only when the device has packages), driver
// information, header, chip id check, program data, settings, then zeroed user data. Nothing means
// all steps passed. An empty text means the job was cancelled.
std::optional<QString> CChipProgrammer::DownloadToWriter(const DownloadInputs& inputs, JobContext& job) const {
    const auto failed = [this](const QString& text) { return Text(QStringLiteral("S_MSG20"), {text}); };
    const PackageData& packages = inputs.packages;
    if (!packages.names.isEmpty()) {
        // The chooser gets the package names and the mode's low four bits. It returns nothing when
        // the user picks no package.
        const std::optional<int> chosen = m_choosePackage(packages.names, packages.mode & 0x0F);
        if (!chosen)
            return QStringLiteral("Please select IC package!");
        const std::optional<QByteArray> pins = BuildPinConfig(packages.configurationLines.value(*chosen));
        if (!pins)
            return failed(Text(QStringLiteral("S_ERR76")));
        if (!m_link.DownloadPinConfig(Data(*pins), quint16(pins->size())))
            return failed(QString());
    }
    const Target& target = inputs.target;
    // This is checked after the pin block is sent, so a device without a driver block still gets
    // its pin configuration first.
    if (!target.driverBlock)
        return failed(Text(target.driverBlockError));
    // Cancel is checked twice: before the driver information and before the program data.
    if (job.CancelRequested())
        return QString();
    if (!m_link.DownloadDriverInfo(Data(*target.driverBlock), quint16(target.driverBlock->size())))
        return failed(Text(QStringLiteral("S_ERR43")));
    if (!m_link.DownloadDriverHeader(Data(inputs.header), quint16(inputs.header.size())))
        return failed(Text(QStringLiteral("S_ERR74")));
    // A chip that does not answer yet is the user's to find out when programming.
    if (target.identity)
        m_link.VerifyChipId(target.identity->idAddress, target.identity->chipId);
    if (job.CancelRequested())
        return QString();
    const QByteArray& image = inputs.image;
    if (!m_link.DownloadProgramData(Data(image), quint16(image.size())))
        return failed(m_link.GetLastErrorText());
    // The settings block asks for blank check, program and verify.
    const QByteArray settings = BuildProgramSettings(program_flags::kPage, int(image.size()));
    if (!m_link.DownloadProgramSettings(Data(settings), quint16(settings.size())))
        return Text(QStringLiteral("S_SP_ERROR2"), {m_link.GetLastErrorText()});
    const QByteArray userData(kUserDataBytes, '\0');
    if (!m_link.DownloadUserData(Data(userData), quint16(userData.size())))
        return Text(QStringLiteral("S_SP_ERROR2"), {m_link.GetLastErrorText()});
    return std::nullopt;
}

// Starts from the previous states, so buttons that no branch sets keep their values.
ProgrammingButtons UpdateButtons(const QString& device, WriterModel model, int family, bool downloaded,
                                 bool projectOpen, const ProgrammingButtons& previous) {
    ProgrammingButtons buttons = previous;
    buttons.downloaded = downloaded;
    const bool ready = !device.isEmpty() && model != WriterModel::None;
    // Family 0 enables read, blank check and verify as soon as a device and a writer are there.
    // Both branches below overwrite these buttons, so family matters only for writers other than
    // the download model.
    if (family == 0)
        buttons.read = buttons.blankCheck = buttons.verify = ready;
    if (!ready) {
        buttons.download = buttons.program = buttons.smart = false;
        buttons.read = buttons.blankCheck = buttons.verify = false;
        buttons.downloaded = false;
    } else if (model == WriterModel::Download) {
        buttons.download = true;
        buttons.program = buttons.smart = buttons.read = buttons.blankCheck = buttons.verify = downloaded;
    } else {
        buttons.download = false;
        buttons.program = true;
        buttons.smart = false;
    }
    // Emulation needs a device and an open project, whatever writer is connected.
    buttons.emulation = !device.isEmpty() && projectOpen;
    return buttons;
}
