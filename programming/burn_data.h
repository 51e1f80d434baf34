#pragma once
// CBurnData: a program file (.rfp) and the burn-data library behind it.
//
// A program file holds everything a writer needs to program one chip without
// the device description: device name, tool and description versions, the
// configuration words, the programming settings as an opaque block made by
// libQuendle, optional user-specified data and the image with its start
// address. One object per operation, UI thread: the parameters page writes
// a file when it saves a project, the programming page and the smart
// programming dialog read one, the dialog also updates its settings.
//
// The object loads libQuendle from the program folder on first use and
// unloads it (after DestroySmartBurn) when it goes away. The user-specified
// data block is the process's own (AppState::UserSpecifiedData): reading a
// file replaces it, updating the settings appends it. Failures leave a text
// in the user's language in ErrorText(); nothing is shown from here.
//
// Every write goes to a temporary file beside the target that replaces it
// only when the whole file was written, so a failed write never damages the
// program file that was there before.

#include "platform/library.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class CLanguageTable;

namespace burn_record {
// Record types of a program file.
inline constexpr std::uint8_t kConfiguration = 0xC0;
inline constexpr std::uint8_t kText = 0x88;
inline constexpr std::uint8_t kImage = 0x65;
// The second byte of a text record's payload says what it holds.
inline constexpr std::uint8_t kDeviceName = 0x01;
inline constexpr std::uint8_t kVersions = 0x02;
inline constexpr std::uint8_t kSettings = 0x13;
inline constexpr std::uint8_t kTool = 0x19;

// The only format this program reads and writes.
inline constexpr std::uint8_t kFormat = 16;
// A record's length word counts the payload and the check byte.
inline constexpr int kMaxPayload = 0xFFFF - 1;

// The byte that makes the 8-bit sum of type, length word, payload and
// itself 0.
std::uint8_t CheckByte(std::uint8_t type, const QByteArray& payload);
// A whole record; the payload must not exceed kMaxPayload.
QByteArray Record(std::uint8_t type, const QByteArray& payload);
}  // namespace burn_record

class CBurnData {
public:
    static constexpr int kMaxDeviceNameChars = 199;
    static constexpr int kMaxToolNameChars = 259;

    // `userSpecifiedData` must outlive the object.
    CBurnData(QString programFolder, const CLanguageTable& language, QByteArray& userSpecifiedData);
    ~CBurnData();
    CBurnData(const CBurnData&) = delete;
    CBurnData& operator=(const CBurnData&) = delete;

    // Loads libQuendle and its four functions once; later calls only report.
    bool LoadBurnLibrary();

    // Writes a complete program file for the device name, versions, settings
    // flags (without the user data) and image set before. The start address
    // and configuration words come from the driver file.
    bool WriteProgramFile(const QString& path);
    // Reads a program file into the object and the user-specified data
    // block. On failure both stay as they were. A file is read whole or not
    // at all: one that ends inside a record, or lacks its device name,
    // settings or image, is damaged ("S_Err53"); an image of another length
    // than the driver file's is refused as writing refuses it ("S_Err66").
    bool ReadProgramFile(const QString& path);
    // Replaces the settings record of a program file with one for `flags`;
    // with bit 4 the user-specified data block follows it. A damaged file
    // stays as it is.
    bool UpdateSettings(const QString& deviceName, int flags, const QString& path);

    void SetDeviceName(const QString& name) { m_file.deviceName = name.left(kMaxDeviceNameChars); }
    QString DeviceName() const { return m_file.deviceName; }
    void SetToolName(const QString& name) { m_file.toolName = name.left(kMaxToolNameChars); }
    QString ToolName() const { return m_file.toolName; }
    // "1.65.2" gives 1 and 65.
    void SetToolVersion(const QString& text);
    std::uint8_t ToolVersionMajor() const { return m_file.toolMajor; }
    std::uint8_t ToolVersionMinor() const { return m_file.toolMinor; }
    void SetDescriptionVersion(const QString& text);
    std::uint8_t DescriptionVersionMajor() const { return m_file.descriptionMajor; }
    std::uint8_t DescriptionVersionMinor() const { return m_file.descriptionMinor; }
    void SetFormatByte(std::uint8_t format) { m_file.format = format; }
    std::uint8_t FormatByte() const { return m_file.format; }
    // 2 blank check, 4 program, 8 verify, 16 user-specified data; low byte.
    void SetSettingsFlags(int flags) { m_file.flags = std::uint8_t(flags); }
    int SettingsFlags() const { return m_file.flags; }
    void SetImage(const QByteArray& image) { m_file.image = image; }
    QByteArray Image() const { return m_file.image; }
    // From the driver file when writing, from the file when reading.
    std::uint32_t StartAddress() const { return m_file.startAddress; }
    // The configuration record's payload as last written or read.
    QByteArray ConfigurationRecord() const { return m_file.configuration; }
    // A file read for the old TQ3307 description (1.0 or before) carries an
    // image the parameters page has to build anew after loading.
    bool ImageRebuildRequested() const { return m_imageRebuild; }
    void SetErrorText(const QString& text) { m_errorText = text; }
    QString ErrorText() const { return m_errorText; }

private:
    struct DriverValues;
    struct ReadState;
    using CreateFn = int (*)(const char*);
    using OutputFn = int (*)(unsigned char, unsigned char**, int*);
    using ParseFn = int (*)(unsigned char*, const unsigned char*);
    using DestroyFn = void (*)();

    bool Fail(const QString& key);
    bool Fail(const QString& key, const QString& argument);
    bool ReadDriverValues(const QString& deviceName, DriverValues& values);
    // False with "S_Err66" when the driver file expects another length.
    bool HasDriverLength(const QByteArray& image, const DriverValues& driver);
    bool OutputSettings(QByteArray& block);
    bool ParseSettings(const QString& deviceName, const QByteArray& block, std::uint8_t& flags);
    // Takes one sound record into what the read found so far.
    bool TakeRecord(std::uint8_t type, const QByteArray& payload, const QString& path, ReadState& read);

    const QString m_programFolder;
    const CLanguageTable& m_language;
    QByteArray& m_userData;

    platform::SharedLibrary m_library;
    CreateFn m_create = nullptr;
    OutputFn m_output = nullptr;
    ParseFn m_parse = nullptr;
    DestroyFn m_destroy = nullptr;

    // What a program file holds; a read fills a copy and keeps it only when
    // the whole file could be read.
    struct Fields {
        QString deviceName;
        QString toolName;
        std::uint8_t toolMajor = 0;
        std::uint8_t toolMinor = 0;
        std::uint8_t descriptionMajor = 0;
        std::uint8_t descriptionMinor = 0;
        std::uint8_t format = burn_record::kFormat;
        std::uint8_t flags = 0;
        QByteArray image;
        std::uint32_t startAddress = 0;
        QByteArray configuration;
    };
    Fields m_file;
    bool m_imageRebuild = false;
    QString m_errorText;
};
