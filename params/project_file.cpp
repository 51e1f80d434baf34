/*
 * Writes whole project texts and reads or rewrites parts of stored ones, always through the
 * scrambled container. A full save turns the content into an ordered list of profile edits applied
 * to an empty text. Reads decode the file to a temporary plain copy and pick single keys from it.
 * Rewriting mass production's sections edits that decoded text and encodes it back over the same
 * path. Failures come back as message keys for the caller to show.
 */
#include "params/project_file.h"

#include "devices/container_file.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Parameter sections keep the value text under "v" and the unit under "u"; the version, "IC" and
// mass production sections use only "v".
const QString kValueKey = QStringLiteral("v");
const QString kUnitKey = QStringLiteral("u");
const QString kSmartProgramSection = QStringLiteral("Smart Program");
const QString kSpecialDataSection = QStringLiteral("Special Data");

// As projects have always been written: key by key into an INI file, which
// puts an empty line between sections.
const platform::ProfileLayout kProjectLayout{QStringLiteral("\r\n"), true};

// "197,1,0,255": the bytes as decimal numbers, in order.
QString ByteListText(const QByteArray& bytes) {
    // The uint8_t cast keeps bytes above 127 positive where char is signed, so 0xFF is written as
    // 255 and not -1.
    QStringList numbers;
    for (char byte : bytes)
        numbers << QString::number(std::uint8_t(byte));
    return numbers.join(u',');
}

// Each comma-separated number becomes one byte holding its low eight bits, so 257 becomes 1; empty
// pieces such as the middle of "1,,2" are skipped, and an empty text gives no bytes.
QByteArray ByteListBytes(const QString& text) {
    QByteArray bytes;
    for (const QString& number : text.split(u',', Qt::SkipEmptyParts))
        bytes.append(char(platform::ParseNumberText(number)));
    return bytes;
}

// The flags go out as "0x" plus hex text; an empty record becomes an edit naming only its section,
// with neither key nor value, not an empty number list.
void AddSmartProgramEdits(const SmartProgramSections& sections, std::vector<platform::ProfileEdit>& edits) {
    edits.push_back({kSmartProgramSection, kValueKey, QStringLiteral("0x") + platform::HexText(sections.flags)});
    if (sections.specialData.isEmpty())
        edits.push_back({kSpecialDataSection, std::nullopt, std::nullopt});
    else
        edits.push_back({kSpecialDataSection, kValueKey, ByteListText(sections.specialData)});
}

}  // namespace

QByteArray ProjectText(const ProjectContent& content) {
    // The edits go onto an empty text in this order: version, device, each value's "v" then "u"
    // under its list name, and last the two mass production sections.
    std::vector<platform::ProfileEdit> edits = {{QStringLiteral("version"), kValueKey, content.version},
                                                {QStringLiteral("IC"), kValueKey, content.device}};
    for (const ProjectValue& value : content.values) {
        edits.push_back({value.listName, kValueKey, value.value});
        edits.push_back({value.listName, kUnitKey, value.unit});
    }
    AddSmartProgramEdits({content.smartProgram, content.specialData}, edits);
    return platform::EditProfileText({}, edits, kProjectLayout);
}

bool WriteProjectFile(const QString& path, const ProjectContent& content) {
    return EncodeContainerData(ProjectText(content), path) == ContainerCode::Ok;
}

// A missing path returns 0 before any decoding, and a decoding failure's message is dropped, so a
// missing file, an undecodable one and stored flags of 0 all look the same.
std::uint32_t ReadSmartProgramFlags(const QString& path, const QString& programFolder) {
    if (!QFileInfo(path).isFile())
        return 0;
    Message ignored;
    const std::optional<SmartProgramSections> sections = ReadSmartProgramSections(path, programFolder, ignored);
    return sections ? sections->flags : 0;
}

std::optional<SmartProgramSections> ReadSmartProgramSections(const QString& path, const QString& programFolder,
                                                             Message& failure) {
    // The record was written with a buffer of this size.
    constexpr int kSpecialDataBuffer = 260;
    const std::optional<DecodedTempFile> decoded = DecodeToTempFile(path, programFolder);
    if (!decoded) {
        failure = {QStringLiteral("S_Err53"), {path}};
        return std::nullopt;
    }
    const QString& plain = decoded->Path();
    return SmartProgramSections{
        platform::ParseNumberText(platform::ReadProfileString(plain, kSmartProgramSection, kValueKey)),
        ByteListBytes(platform::ReadProfileString(plain, kSpecialDataSection, kValueKey, {}, kSpecialDataBuffer))};
}

bool WriteSmartProgramSections(const QString& path, const QString& programFolder, const SmartProgramSections& sections,
                               Message& failure) {
    const std::optional<DecodedTempFile> decoded = DecodeToTempFile(path, programFolder);
    QFile plain(decoded ? decoded->Path() : QString());
    // A text that could not be read back would leave a project of nothing
    // but these two sections.
    if (!decoded || !plain.open(QIODevice::ReadOnly)) {
        failure = {QStringLiteral("S_Err53"), {path}};
        return false;
    }
    std::vector<platform::ProfileEdit> edits;
    AddSmartProgramEdits(sections, edits);
    // The edits go onto the whole decoded text without kProjectLayout, and the result is encoded
    // back to the same path it came from.
    if (EncodeContainerData(platform::EditProfileText(plain.readAll(), edits), path) != ContainerCode::Ok) {
        failure = {QStringLiteral("S_Err54"), {path}};
        return false;
    }
    return true;
}

// Only the part after the last dot of the file name is cut, so dots in folder names are not looked
// at: "a.b.prj" gives "a.b.rfp", "chip" gives "chip.rfp" and ".prj" gives ".rfp".
QString ProgramFilePath(const QString& projectPath) {
    const QFileInfo file(projectPath);
    QString name = file.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return QDir(file.path()).filePath(name + QStringLiteral(".rfp"));
}

std::optional<QString> ReadProjectDevice(const QString& path, const QString& programFolder, Message& failure) {
    // The name is read with the buffer the files were written for.
    constexpr int kDeviceNameBuffer = 200;
    const std::optional<DecodedTempFile> decoded = DecodeToTempFile(path, programFolder);
    if (!decoded) {
        failure = {QStringLiteral("S_Err53"), {path}};
        return std::nullopt;
    }
    const QString device =
        platform::ReadProfileString(decoded->Path(), QStringLiteral("IC"), QStringLiteral("v"), {}, kDeviceNameBuffer);
    if (device.isEmpty()) {
        failure = {QStringLiteral("S_Err58"), {path}};
        return std::nullopt;
    }
    return device;
}
