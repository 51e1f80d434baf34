#pragma once
// The register image in the forms other tools take, beside the assembler
// table of the parameters page: a C header for host firmware, Intel HEX at
// the address the writer programs it to, and JSON for scripts that sign off
// a configuration. The command line and the parameters page both export
// through ExportImage, so they refuse and write exactly the same.

#include "params/parameter_set.h"
#include "shell/app_state.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

enum class ImageExportFormat { CHeader, IntelHex, Json };

// "c", "hex" or "json"; nothing for any other name.
std::optional<ImageExportFormat> ImageExportFormatNamed(const QString& name);
// The format a file name's suffix stands for: ".h", ".hex" or ".json";
// nothing for any other (the assembler table among them).
std::optional<ImageExportFormat> ImageExportFormatOfFile(const QString& path);

// A `static const uint8_t` array with one comment per byte naming the
// parameters whose fields reach into it, and both checksums as defines.
QByteArray CHeaderExport(const CParameterSet& set, const QByteArray& image);
// The image as Intel HEX from `startAddress` on.
QByteArray IntelHexExport(const QByteArray& image, std::uint32_t startAddress);
// Device, versions, every visible parameter (list name, shown text, unit,
// enabled, raw field value), the image and both checksums.
QByteArray JsonExport(const CParameterSet& set, const QByteArray& image);

// The address the driver file programs the device's image to; nothing, with
// the message key, when there is no usable driver file or no line for it.
std::optional<std::uint32_t> DriverStartAddress(const QString& programFolder, const QString& device, QString& errorKey);

// Builds the program image and writes it in `format` at `path` through a
// file renamed over the old one. False after a message: an entry is invalid
// ("S_Err61"), the device has no image length, no start address for Intel
// HEX, or the file cannot be written ("S_Err62").
bool ExportImage(CParameterSet& set, AppState& state, ImageExportFormat format, const QString& path);
