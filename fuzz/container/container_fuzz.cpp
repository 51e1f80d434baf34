// Any bytes as a container: decoding never crashes, a failed decode leaves no
// output behind, a successful one re-encodes to the very same bytes, and the
// bytes as a plain file survive a round trip.

#include "devices/container_file.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static QTemporaryDir dir(FuzzTempTemplate());
    static const QString input = dir.filePath("input.bin");
    static const QString decoded = dir.filePath("decoded.ini");
    static const QString encoded = dir.filePath("encoded.efs");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(input);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(bytes) == bytes.size());
    }
    QFile::remove(decoded);
    const ContainerCode code = DecodeContainerFile(input, decoded);
    if (code == ContainerCode::Ok) {
        Check(EncodeContainerFile(decoded, encoded) == ContainerCode::Ok);
        Check(ReadAll(encoded) == bytes);
    } else {
        Check(code == ContainerCode::NotAContainer);
        Check(!QFileInfo::exists(decoded));
    }
    Check(EncodeContainerFile(input, encoded) == ContainerCode::Ok);
    Check(DecodeContainerFile(encoded, decoded) == ContainerCode::Ok);
    Check(ReadAll(decoded) == bytes);
    return 0;
}
