// Any bytes as a program file. Reading never crashes and either succeeds or
// changes nothing; a read that succeeds leaves user data only behind a
// settings record that announced it. Updating the settings either replaces
// the file with whole records or leaves it byte for byte. The burn-data
// library is the staged one, so a damaged settings block reaches it too.

#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_temp_dir.h"
#include "programming/burn_data.h"
#include "shell/language_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kSentinel = "user data before";

struct Harness {
    QTemporaryDir dir{FuzzTempTemplate()};
    CLanguageTable language;
    QByteArray userData;
    // One object for every input: loading the library each time would
    // leave little time for anything else.
    CBurnData burn{QStringLiteral(PARAMORA_STAGE_BIN), language, userData};
    QString path = dir.filePath(QStringLiteral("input.rfp"));
};

// Sound files for the seed corpus, from the staged driver file's devices.
void WriteSeeds(const QString& folder) {
    struct Seed {
        const char* name;
        const char* device;
        const char* description;
        int imageLength;
        int flags;
    };
    const Seed seeds[] = {
        {"plain.rfp", "TQ2105", "2.3", 0x18, 2 | 4 | 8},
        {"user_data.rfp", "TQ2105", "1.0", 0x18, 4 | 16},
        {"variant_old.rfp", "TQ3307_B", "1.0", 0x20, 8},
    };
    QByteArray userData = "0123456789";
    CLanguageTable language;
    for (const Seed& seed : seeds) {
        CBurnData burn(QStringLiteral(PARAMORA_STAGE_BIN), language, userData);
        burn.SetDeviceName(QString::fromLatin1(seed.device));
        burn.SetToolName(QStringLiteral("Paramora"));
        burn.SetToolVersion(QStringLiteral("1.65.2"));
        burn.SetDescriptionVersion(QString::fromLatin1(seed.description));
        burn.SetSettingsFlags(seed.flags & ~16);
        burn.SetImage(QByteArray(seed.imageLength, '\x5A'));
        const QString path = QDir(folder).filePath(QString::fromLatin1(seed.name));
        Check(burn.WriteProgramFile(path));
        Check(burn.UpdateSettings(QString::fromLatin1(seed.device), seed.flags, path));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    CBurnData& burn = harness.burn;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(WriteAll(harness.path, bytes));

    burn.SetDeviceName(QString());
    burn.SetDescriptionVersion(QStringLiteral("2.0"));
    burn.SetSettingsFlags(0);
    burn.SetImage(QByteArray());
    burn.SetErrorText(QString());
    harness.userData = kSentinel;
    if (burn.ReadProgramFile(harness.path)) {
        Check((burn.SettingsFlags() & 16) != 0 || harness.userData.isEmpty());
        Check(burn.DeviceName().size() <= CBurnData::kMaxDeviceNameChars);
        Check(burn.ToolName().size() <= CBurnData::kMaxToolNameChars);
    } else {
        Check(!burn.ErrorText().isEmpty());
        Check(harness.userData == kSentinel);
        Check(burn.DeviceName().isEmpty() && burn.Image().isEmpty());
    }

    const QString device = burn.DeviceName().isEmpty() ? QStringLiteral("TQ2105") : burn.DeviceName();
    burn.SetErrorText(QString());
    if (!burn.UpdateSettings(device, 4 | 16, harness.path)) {
        Check(!burn.ErrorText().isEmpty());
        Check(ReadAll(harness.path) == bytes);
        return 0;
    }
    // What an update writes is whole records with sound check bytes only.
    const QByteArray updated = ReadAll(harness.path);
    qsizetype at = 0;
    while (at < updated.size()) {
        Check(at + 3 <= updated.size());
        const unsigned length = std::uint8_t(updated[at + 1]) | unsigned(std::uint8_t(updated[at + 2])) << 8;
        Check(length > 0 && at + 3 + qsizetype(length) <= updated.size());
        std::uint8_t sum = 0;
        for (qsizetype i = at; i < at + 3 + qsizetype(length); ++i)
            sum = std::uint8_t(sum + std::uint8_t(updated[i]));
        Check(sum == 0);
        at += 3 + length;
    }
    return 0;
}
