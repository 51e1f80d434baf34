#include "programming/operations.h"

#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/register_image.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <algorithm>

namespace {

const quint8* Data(const QByteArray& bytes) { return reinterpret_cast<const quint8*>(bytes.constData()); }

// The first byte that is not 0, or -1.
qsizetype FirstNonZero(const QByteArray& bytes) {
    const auto found = std::find_if(bytes.begin(), bytes.end(), [](char byte) { return byte != 0; });
    return found == bytes.end() ? -1 : found - bytes.begin();
}

}  // namespace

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
    if (device.compare(m_device, Qt::CaseInsensitive) != 0)
        m_downloaded = false;
    m_device = device;
}

QString CChipProgrammer::Text(const QString& key, const platform::TextArgs& args) const {
    return m_state.language.Format(key, args);
}

int CChipProgrammer::ImageLength() const { return ReadImageLength(m_state.folders.DeviceFolders, m_device); }

QString CChipProgrammer::HexDump(const QByteArray& bytes) {
    QString dump;
    dump.reserve(bytes.size() * 4);
    for (char byte : bytes)
        dump += QStringLiteral("%1H ").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return dump;
}

std::optional<QByteArray> DriverInformationBlock(const CDriverCatalogue& drivers, const QString& device,
                                                 QString& errorKey) {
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

std::optional<QString> CChipProgrammer::CheckDriverAndChip() {
    QString errorKey;
    const std::optional<QByteArray> block = DriverInformationBlock(m_drivers, m_device, errorKey);
    if (!block)
        return Text(errorKey);
    if (!m_link.DownloadDriverInfo(Data(*block), quint16(block->size())))
        return Text(QStringLiteral("S_ERR43"));
    const std::optional<DriverIdentity> identity = m_drivers.GetDriverIdentity(m_device);
    if (!identity || !m_link.VerifyChipId(identity->idAddress, identity->chipId))
        return Text(QStringLiteral("S_Err56"), {m_device});
    return std::nullopt;
}

BlankRead CChipProgrammer::ReadBlank() {
    BlankRead result;
    const int size = ImageLength();
    if (size < 0) {
        result.text = Text(QStringLiteral("S_MSG2"));
        return result;
    }
    QByteArray bytes(size, '\0');
    if (!m_link.ReadChip(reinterpret_cast<quint8*>(bytes.data()), quint16(size))) {
        result.text = Text(QStringLiteral("S_MSG5"), {m_link.GetLastErrorText()});
        return result;
    }
    result.read = true;
    result.bytes = bytes;
    const qsizetype first = FirstNonZero(bytes);
    result.blank = first < 0;
    result.text = result.blank ? Text(QStringLiteral("S_MSG4"))
                               : Text(QStringLiteral("S_MSG3"), {int(first), int(quint8(bytes[first]))});
    return result;
}

bool CChipProgrammer::BlankCheck() {
    MonitorPause pause(m_monitor);
    m_pane.Append(Text(QStringLiteral("S_MSG1")));
    if (const std::optional<QString> failure = CheckDriverAndChip()) {
        m_pane.Append(Text(QStringLiteral("S_MSG5"), {*failure}));
        return false;
    }
    const BlankRead blank = ReadBlank();
    m_pane.Append(HexDump(blank.bytes));
    m_pane.Append(blank.text);
    return blank.read && blank.blank;
}

bool CChipProgrammer::Program() {
    const QByteArray& image = m_state.ProgramImage;
    if (image.isEmpty()) {
        m_pane.Append(Text(QStringLiteral("S_MSG7")));
        return false;
    }
    MonitorPause pause(m_monitor);
    m_pane.Append(Text(QStringLiteral("S_MSG8")));
    if (const std::optional<QString> failure = CheckDriverAndChip()) {
        m_pane.Append(Text(QStringLiteral("S_MSG9"), {*failure}));
        return false;
    }
    const BlankRead blank = ReadBlank();
    if (!blank.read) {
        m_pane.Append(blank.text);
        return false;
    }
    if (!blank.blank &&
        m_sink.Show({QStringLiteral("S_MSG6"), {}, kQuestionCaption, MessageButtons::YesNo}) != MessageAnswer::Yes)
        return false;
    if (!m_link.ProgramChip(Data(image), quint16(image.size()))) {
        m_pane.Append(Text(QStringLiteral("S_MSG9"), {m_link.GetLastErrorText()}));
        return false;
    }
    m_pane.Append(Text(QStringLiteral("S_MSG10")));
    return true;
}

bool CChipProgrammer::Verify() {
    const QByteArray& image = m_state.ProgramImage;
    if (image.isEmpty()) {
        m_pane.Append(Text(QStringLiteral("S_MSG7")));
        return false;
    }
    MonitorPause pause(m_monitor);
    m_pane.Append(Text(QStringLiteral("S_MSG11")));
    if (const std::optional<QString> failure = CheckDriverAndChip()) {
        m_pane.Append(Text(QStringLiteral("S_MSG13"), {*failure}));
        return false;
    }
    QByteArray chip(image.size(), '\0');
    if (!m_link.ReadChip(reinterpret_cast<quint8*>(chip.data()), quint16(chip.size()))) {
        m_pane.Append(Text(QStringLiteral("S_MSG13"), {m_link.GetLastErrorText()}));
        return false;
    }
    if (FirstNonZero(chip) < 0) {
        m_sink.Show({QStringLiteral("S_MSG4"), {}, QStringLiteral("S_App_Title")});
        m_pane.Append(Text(QStringLiteral("S_MSG4")));
        return false;
    }
    const auto [chipByte, imageByte] = std::mismatch(chip.begin(), chip.end(), image.begin());
    if (chipByte == chip.end()) {
        m_pane.Append(Text(QStringLiteral("S_MSG14")));
        return true;
    }
    m_pane.Append(Text(QStringLiteral("S_MSG15"),
                       {int(chipByte - chip.begin()), int(quint8(*chipByte)), int(quint8(*imageByte))}));
    return false;
}

std::optional<QByteArray> CChipProgrammer::ReadChip() {
    MonitorPause pause(m_monitor);
    m_pane.Append(Text(QStringLiteral("S_MSG17")));
    const int size = ImageLength();
    if (const std::optional<QString> failure = CheckDriverAndChip()) {
        m_pane.Append(Text(QStringLiteral("S_MSG18"), {*failure}));
        return std::nullopt;
    }
    if (size < 0) {
        m_pane.Append(Text(QStringLiteral("S_MSG18"), {Text(QStringLiteral("S_MSG16"))}));
        return std::nullopt;
    }
    QByteArray bytes(size, '\0');
    if (!m_link.ReadChip(reinterpret_cast<quint8*>(bytes.data()), quint16(size))) {
        m_pane.Append(Text(QStringLiteral("S_MSG18"), {m_link.GetLastErrorText()}));
        return std::nullopt;
    }
    return bytes;
}

bool CChipProgrammer::Read() {
    const std::optional<QByteArray> chip = ReadChip();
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
    m_state.CurrentDevice = m_device;
    m_parameters.OnDeviceChange();
    m_parameters.ReadBackImage(bytes, true);
    m_pane.Append(Text(QStringLiteral("S_MSG22")));
    if (!m_parameters.CrcCheck()) {
        m_sink.Show({QStringLiteral("S_Err82")});
        return false;
    }
    return true;
}

bool CChipProgrammer::BuildDownloadImage() {
    if (ImageLength() < 0) {
        m_sink.Show({QStringLiteral("S_Err83")});
        return false;
    }
    m_parameters.BuildProgramImage();
    m_parameters.RefreshComputedTexts();
    return m_parameters.BuildCompleteProgramImage();
}

bool CChipProgrammer::Download() { return BuildDownloadImage() && DownloadImage(); }

bool CChipProgrammer::DownloadImage() {
    if (m_device.isEmpty()) {
        m_pane.Append(Text(QStringLiteral("S_Err51")));
        return false;
    }
    QString errorKey;
    if (!LoadPackageData(m_state.folders.ProgramFolder, m_device, m_packages, errorKey)) {
        m_pane.Append(Text(errorKey));
        return false;
    }
    if (m_state.ProgramImage.isEmpty()) {
        m_pane.Append(Text(QStringLiteral("S_MSG7")));
        return false;
    }
    MonitorPause pause(m_monitor);
    m_pane.Append(Text(QStringLiteral("S_MSG19")));
    if (const std::optional<QString> failure = DownloadToWriter()) {
        m_pane.Append(*failure);
        return false;
    }
    m_pane.Append(Text(QStringLiteral("S_MSG21")));
    m_downloaded = true;
    return true;
}

std::optional<QString> CChipProgrammer::DownloadToWriter() {
    const auto failed = [this](const QString& text) { return Text(QStringLiteral("S_MSG20"), {text}); };
    if (!m_packages.names.isEmpty()) {
        const std::optional<int> chosen = m_choosePackage(m_packages.names, m_packages.mode & 0x0F);
        if (!chosen)
            return QStringLiteral("Please select IC package!");
        const std::optional<QByteArray> pins = BuildPinConfig(m_packages.configurationLines.value(*chosen));
        if (!pins)
            return failed(Text(QStringLiteral("S_ERR76")));
        if (!m_link.DownloadPinConfig(Data(*pins), quint16(pins->size())))
            return failed(QString());
    }
    QString errorKey;
    const std::optional<QByteArray> block = DriverInformationBlock(m_drivers, m_device, errorKey);
    if (!block)
        return failed(Text(errorKey));
    if (!m_link.DownloadDriverInfo(Data(*block), quint16(block->size())))
        return failed(Text(QStringLiteral("S_ERR43")));

    const QByteArray& image = m_state.ProgramImage;
    const QByteArray header =
        BuildDriverHeader(m_state.CurrentProjectPath, ImageChecksum(image), QStringLiteral(PARAMORA_VERSION),
                          DriverTag(FindDriverFile(m_state.folders.ProgramFolder)), m_device);
    if (!m_link.DownloadDriverHeader(Data(header), quint16(header.size())))
        return failed(Text(QStringLiteral("S_ERR74")));
    // A chip that does not answer yet is the user's to find out when programming.
    if (const std::optional<DriverIdentity> identity = m_drivers.GetDriverIdentity(m_device))
        m_link.VerifyChipId(identity->idAddress, identity->chipId);
    if (!m_link.DownloadProgramData(Data(image), quint16(image.size())))
        return failed(m_link.GetLastErrorText());
    const QByteArray settings = BuildProgramSettings(program_flags::kPage, int(image.size()));
    if (!m_link.DownloadProgramSettings(Data(settings), quint16(settings.size())))
        return Text(QStringLiteral("S_SP_ERROR2"), {m_link.GetLastErrorText()});
    const QByteArray userData(kUserDataBytes, '\0');
    if (!m_link.DownloadUserData(Data(userData), quint16(userData.size())))
        return Text(QStringLiteral("S_SP_ERROR2"), {m_link.GetLastErrorText()});
    return std::nullopt;
}

ProgrammingButtons UpdateButtons(const QString& device, WriterModel model, int family, bool downloaded,
                                 bool projectOpen, const ProgrammingButtons& previous) {
    ProgrammingButtons buttons = previous;
    buttons.downloaded = downloaded;
    const bool ready = !device.isEmpty() && model != WriterModel::None;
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
    buttons.emulation = !device.isEmpty() && projectOpen;
    return buttons;
}
