#include "devices/container_file.h"

#include "platform/profile.h"
#include "platform/temp_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cstdint>
#include <utility>

namespace {

// Divisor and multiplier tables with A[i] * B[i] == 256: every byte splits
// into a quotient below B[i] and a remainder below A[i], and the transform
// swaps the two, so it can always be undone.
constexpr std::array<std::uint32_t, kContainerIndexCount> kDivisors{8, 64, 2, 32, 4, 128, 16, 8};
constexpr std::array<std::uint32_t, kContainerIndexCount> kMultipliers{32, 4, 128, 8, 64, 2, 16, 32};
constexpr unsigned kStartIndex = 5;

constexpr char kHeader[] = {'C', 'F', 'G'};
constexpr std::uint8_t kCheckBase = 0x30;  // the check byte's placeholder "0"
constexpr qint64 kCheckOffset = 3;
constexpr qint64 kChunk = 64 * 1024;

// Each byte's transform is chosen by the scrambled byte before it.
unsigned NextIndex(std::uint8_t scrambled) { return scrambled % kContainerIndexCount; }

bool WriteAll(QFileDevice& file, const char* data, qint64 size) { return file.write(data, size) == size; }

ContainerCode ScrambleFile(QIODevice& plain, QSaveFile& container) {
    const char start[] = {kHeader[0], kHeader[1], kHeader[2], char(kCheckBase)};
    if (!WriteAll(container, start, sizeof start))
        return ContainerCode::WriteFailed;
    std::uint8_t sum = kCheckBase;
    unsigned index = kStartIndex;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 read = plain.read(chunk.data(), kChunk);
        if (read < 0)
            return ContainerCode::ReadFailed;
        if (read == 0)
            break;
        for (qint64 i = 0; i < read; ++i) {
            const std::uint8_t c = ScrambleByte(std::uint8_t(chunk[i]), index);
            sum = std::uint8_t(sum - c);
            chunk[i] = char(c);
            index = NextIndex(c);
        }
        if (!WriteAll(container, chunk.constData(), read))
            return ContainerCode::WriteFailed;
    }
    const char check = char(sum);
    if (!container.seek(kCheckOffset) || !WriteAll(container, &check, 1))
        return ContainerCode::WriteFailed;
    return ContainerCode::Ok;
}

// Decodes into memory: the check byte can only be tested at the end, and a
// container that fails it must not touch the destination.
ContainerCode UnscrambleFile(QFile& container, QByteArray& plain) {
    char start[4];
    const qint64 read = container.read(start, sizeof start);
    if (read < 0)
        return ContainerCode::ReadFailed;
    // A container cut before its check byte is no container either.
    if (read < qint64(sizeof start) || start[0] != kHeader[0] || start[1] != kHeader[1] || start[2] != kHeader[2])
        return ContainerCode::NotAContainer;
    std::uint8_t sum = std::uint8_t(std::uint8_t(start[3]) - kCheckBase);
    unsigned index = kStartIndex;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = container.read(chunk.data(), kChunk);
        if (got < 0)
            return ContainerCode::ReadFailed;
        if (got == 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            const std::uint8_t c = std::uint8_t(chunk[i]);
            sum = std::uint8_t(sum + c);
            chunk[i] = char(UnscrambleByte(c, index));
            index = NextIndex(c);
        }
        plain.append(chunk.constData(), got);
    }
    return sum == 0 ? ContainerCode::Ok : ContainerCode::NotAContainer;
}

bool Close(QFileDevice& file) {
    file.unsetError();
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Closing a buffer in memory cannot fail.
bool Close(QBuffer& buffer) {
    buffer.close();
    return true;
}

// The container replaces the previous file only once it is complete and on disk.
template <class Source>
ContainerCode Encode(Source& source, const QString& containerPath) {
    if (!source.open(QIODevice::ReadOnly))
        return ContainerCode::SourceNotOpened;
    QSaveFile destination(containerPath);
    if (!destination.open(QIODevice::WriteOnly))
        return Close(source) ? ContainerCode::DestinationNotCreated : ContainerCode::SourceCloseFailed;
    ContainerCode code = ScrambleFile(source, destination);
    if (!Close(source))
        code = ContainerCode::SourceCloseFailed;
    if (code != ContainerCode::Ok)
        destination.cancelWriting();
    else if (!destination.commit())
        code = ContainerCode::DestinationCloseFailed;
    return code;
}

}  // namespace

std::uint8_t ScrambleByte(std::uint8_t plain, unsigned index) {
    const std::uint32_t a = kDivisors[index % kContainerIndexCount];
    return std::uint8_t((plain / a + (plain % a) * kMultipliers[index % kContainerIndexCount]) & 0xFFu);
}

std::uint8_t UnscrambleByte(std::uint8_t scrambled, unsigned index) {
    const std::uint32_t b = kMultipliers[index % kContainerIndexCount];
    return std::uint8_t((scrambled / b + (scrambled % b) * kDivisors[index % kContainerIndexCount]) & 0xFFu);
}

ContainerCode EncodeContainerFile(const QString& plainPath, const QString& containerPath) {
    QFile source(plainPath);
    return Encode(source, containerPath);
}

// Projects are saved through here: their plain text never touches the disk.
ContainerCode EncodeContainerData(const QByteArray& plain, const QString& containerPath) {
    QBuffer source;
    source.setData(plain);
    return Encode(source, containerPath);
}

// Decoded copies are read once and thrown away, often dozens in a row when
// projects are listed, so they are written without waiting for the disk.
ContainerCode DecodeContainerFile(const QString& containerPath, const QString& plainPath) {
    QFile source(containerPath);
    if (!source.open(QIODevice::ReadOnly))
        return ContainerCode::SourceNotOpened;
    const bool existed = QFileInfo::exists(plainPath);
    // Opened without truncating: what it holds stays until the container passed.
    QFile destination(plainPath);
    if (!destination.open(QIODevice::WriteOnly | QIODevice::Append))
        return Close(source) ? ContainerCode::DestinationNotCreated : ContainerCode::SourceCloseFailed;
    QByteArray plain;
    ContainerCode code = UnscrambleFile(source, plain);
    if (!Close(source))
        code = ContainerCode::SourceCloseFailed;
    if (code == ContainerCode::Ok && (!destination.resize(0) || destination.write(plain) != plain.size()))
        code = ContainerCode::WriteFailed;
    if (!Close(destination))
        code = ContainerCode::DestinationCloseFailed;
    if (code != ContainerCode::Ok && !existed)
        destination.remove();
    return code;
}

DecodedTempFile::DecodedTempFile(DecodedTempFile&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

DecodedTempFile& DecodedTempFile::operator=(DecodedTempFile&& other) noexcept {
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

DecodedTempFile::~DecodedTempFile() { Remove(); }

// The copy holds user data, and its name may come again for another copy
// whose parse must not be taken from the cache.
void DecodedTempFile::Remove() {
    if (m_path.isEmpty())
        return;
    platform::ForgetCachedProfile(m_path);
    QFile::remove(m_path);
}

std::optional<DecodedTempFile> DecodeToTempFile(const QString& containerPath, const QString& programFolder) {
    const QString path = platform::CreateUniqueTempFile(platform::TempFolderOr(programFolder));
    if (path.isEmpty())
        return std::nullopt;
    DecodedTempFile decoded(path);
    if (DecodeContainerFile(containerPath, path) != ContainerCode::Ok)
        return std::nullopt;
    return decoded;
}
