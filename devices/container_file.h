#pragma once
// The scrambled container around project and driver files: "CFG", a check
// byte, then every byte of the plain file scrambled with a transform that
// depends on the scrambled byte before it. Plain INI text goes in, readers
// unwrap it into a temporary file and read that.
//
// File to file, no state kept between calls, no messages: callers turn a
// code into their own message. Encoding replaces its destination only when
// everything succeeded, so a failed save never destroys the previous file.
// Decoding checks the whole container before it writes, so a corrupt
// container is never half used: the destination keeps what it held, and a
// destination the call created is removed again.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

enum class ContainerCode : int {
    Ok = 0,
    SourceNotOpened = 1,
    DestinationNotCreated = 2,
    ReadFailed = 3,
    WriteFailed = 4,
    SourceCloseFailed = 5,
    DestinationCloseFailed = 6,
    NotAContainer = 7,  // decoding only: short or wrong header, or the check failed
};

// The byte transform. The first data byte uses a fixed start index, every
// later one the previous scrambled byte modulo 8. Changing the tables behind
// it makes every existing project and driver file unreadable.
inline constexpr unsigned kContainerIndexCount = 8;
std::uint8_t ScrambleByte(std::uint8_t plain, unsigned index);
std::uint8_t UnscrambleByte(std::uint8_t scrambled, unsigned index);

// An empty plain file makes a header-only container ("CFG" and the check byte
// "0"), which decodes back to an empty file.
ContainerCode EncodeContainerFile(const QString& plainPath, const QString& containerPath);
// The same from plain bytes in memory; never gives SourceNotOpened or
// SourceCloseFailed.
ContainerCode EncodeContainerData(const QByteArray& plain, const QString& containerPath);
ContainerCode DecodeContainerFile(const QString& containerPath, const QString& plainPath);

// The decoded copy of a container in a fresh temporary file, removed when
// this object goes away; move-only.
class DecodedTempFile {
public:
    explicit DecodedTempFile(QString path) : m_path(std::move(path)) {}
    DecodedTempFile(DecodedTempFile&& other) noexcept;
    DecodedTempFile& operator=(DecodedTempFile&& other) noexcept;
    DecodedTempFile(const DecodedTempFile&) = delete;
    DecodedTempFile& operator=(const DecodedTempFile&) = delete;
    ~DecodedTempFile();

    const QString& Path() const { return m_path; }

private:
    void Remove();

    QString m_path;
};

// Decodes into a new file in the system's temporary folder, or in the program
// folder when that folder does not exist. Nothing when no temporary file can
// be made or the decode fails (the temporary file is then removed).
std::optional<DecodedTempFile> DecodeToTempFile(const QString& containerPath, const QString& programFolder);
