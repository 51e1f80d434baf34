// Any bytes as a device description file: every section and key reads
// without a crash and within the buffer, the identity and driver readers
// cope, and a key written into the file reads back without disturbing a
// byte of what was there.

#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_temp_dir.h"
#include "platform/profile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Enough to reach every kind of line without spending the run on one input.
constexpr qsizetype kMaxSections = 64;
constexpr qsizetype kMaxKeys = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static QTemporaryDir dir(FuzzTempTemplate());
    static const QStringList folders{dir.path()};
    static const QString path = DeviceFilePath(folders, "TQ3307");
    {
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    platform::ForgetCachedProfiles();

    const QStringList sections = platform::ReadProfileSections(path);
    for (qsizetype s = 0; s < sections.size() && s < kMaxSections; ++s) {
        const QStringList keys = platform::ReadProfileKeys(path, sections[s]);
        for (qsizetype k = 0; k < keys.size() && k < kMaxKeys; ++k)
            Check(platform::ReadProfileString(path, sections[s], keys[k]).size() < platform::kDefaultProfileBuffer);
    }

    (void)ReadDeviceVersion(path);
    (void)ReadDeviceClass(path);
    (void)ReadImageLength(folders, "TQ3307");
    CDriverCatalogue catalogue;
    catalogue.LoadDriverSection("TQ3307", path);
    (void)catalogue.GetDriverIdentity("TQ3307");
    (void)catalogue.GetEvBoardLength("TQ3307");
    const int blockSize = catalogue.GetDriverBlockSize("TQ3307");
    Check(blockSize >= 4);
    std::vector<std::uint8_t> block(size_t(std::min(blockSize, 0x10000)));
    Check(catalogue.BuildDriverBlock("TQ3307", block) == (blockSize <= 0xFFFF));

    const bool sectionWasThere = sections.contains(QStringLiteral("Fuzz Section"), Qt::CaseInsensitive);
    Check(platform::WriteProfileString(path, "Fuzz Section", "Written", "a value"));
    Check(platform::ReadProfileString(path, "Fuzz Section", "Written") == "a value");
    // A new section goes after everything that was there, which stays byte
    // for byte (a UTF-16 file cut after an odd byte gets it padded).
    const QByteArray written = ReadAll(path);
    const QByteArray before(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(sectionWasThere || written.startsWith(before) || written.startsWith(before + '\0'));
    // Writing what the file holds changes nothing.
    Check(platform::WriteProfileString(path, "Fuzz Section", "Written", "a value"));
    Check(ReadAll(path) == written);
    return 0;
}
