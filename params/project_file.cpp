#include "params/project_file.h"

#include "devices/container_file.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kValueKey = QStringLiteral("v");
const QString kUnitKey = QStringLiteral("u");
const QString kSmartProgramSection = QStringLiteral("Smart Program");
const QString kSpecialDataSection = QStringLiteral("Special Data");

// Sections in the order they were first written, with their keys; a later
// write to a section or key of the same name (case aside) replaces the value
// in place, as writing the keys one by one into an INI file would.
class IniText {
public:
    void Set(const QString& section, const QString& key, const QString& value) {
        Section& target = Find(section);
        for (auto& [name, text] : target.keys) {
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                text = value;
                return;
            }
        }
        target.keys.push_back({key, value});
    }
    QByteArray Bytes() const {
        const QString lineEnd = QStringLiteral("\r\n");
        QString text;
        for (const Section& section : m_sections) {
            if (!text.isEmpty())
                text += lineEnd;
            text += u'[' + section.name + u']' + lineEnd;
            for (const auto& [key, value] : section.keys)
                text += key + u'=' + value + lineEnd;
        }
        return text.toUtf8();
    }

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> keys;
    };
    Section& Find(const QString& name) {
        for (Section& section : m_sections) {
            if (section.name.compare(name, Qt::CaseInsensitive) == 0)
                return section;
        }
        m_sections.push_back({name, {}});
        return m_sections.back();
    }

    std::vector<Section> m_sections;
};

// The bytes as decimal numbers separated by commas.
QString SpecialDataText(const QByteArray& bytes) {
    QStringList numbers;
    for (char byte : bytes)
        numbers << QString::number(std::uint8_t(byte));
    return numbers.join(u',');
}

}  // namespace

QByteArray ProjectText(const ProjectContent& content) {
    IniText ini;
    ini.Set(QStringLiteral("version"), kValueKey, content.version);
    ini.Set(QStringLiteral("IC"), kValueKey, content.device);
    for (const ProjectValue& value : content.values) {
        ini.Set(value.listName, kValueKey, value.value);
        ini.Set(value.listName, kUnitKey, value.unit);
    }
    const QString flags = QString::number(content.smartProgram, 16).toUpper();
    ini.Set(kSmartProgramSection, kValueKey, QStringLiteral("0x") + flags);
    if (!content.specialData.isEmpty())
        ini.Set(kSpecialDataSection, kValueKey, SpecialDataText(content.specialData));
    return ini.Bytes();
}

bool WriteProjectFile(const QString& path, const ProjectContent& content) {
    return EncodeContainerData(ProjectText(content), path) == ContainerCode::Ok;
}

std::uint32_t ReadSmartProgramFlags(const QString& path, const QString& programFolder) {
    if (!QFileInfo(path).isFile())
        return 0;
    const std::optional<DecodedTempFile> decoded = DecodeToTempFile(path, programFolder);
    if (!decoded)
        return 0;
    return platform::ParseNumberText(platform::ReadProfileString(decoded->Path(), kSmartProgramSection, kValueKey));
}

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
