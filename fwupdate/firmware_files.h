#pragma once
// The firmware files in the program folder: one folder per device family,
// Intel HEX files whose version is in their name ("FW_0012.hex" is version
// 0x0012), and which family updates through which route.

#include <QString>

#include <optional>

struct FirmwareFile {
    QString path;
    quint16 version = 0;
};

// The file with the highest version among the folder's "*.hex" files whose
// base name has a "_"; the text after the last "_" is read as hexadecimal
// up to the first other character, its low 16 bits the version. Files are
// taken in name order and a later one replaces the best only with a higher
// version, so of two files with one version the first by name is kept, and
// version 0 is never chosen. Nothing when no file qualifies.
std::optional<FirmwareFile> FindNewestFirmware(const QString& folder);

// The version a file's name gives by that rule; 0 for a name without "_".
quint16 FirmwareVersionOfName(const QString& path);

// The firmware of a device family (GetFamily of the writer link).
struct FirmwareFamily {
    QString folder;  // absolute
    quint16 bootloaderId = 0;
    bool writerRoute = false;  // through Marrowby and Tessolan; else through TanloIap
};

// Nothing for -1 (no device open) or another family.
std::optional<FirmwareFamily> FamilyFirmware(int family, const QString& programFolder);
