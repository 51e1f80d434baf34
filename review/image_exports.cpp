/*
 * Turns the program image into a C header, Intel HEX or JSON text and writes it to a file.
 * ExportImage is the entry: it refuses while an entry has errors, builds the image into the app
 * state, picks the text builder for the format and saves the bytes through QSaveFile. The format
 * comes from a name or a file suffix; Intel HEX alone needs a start address, read from the decoded
 * driver file. The header and the JSON carry both checksums, and their per-byte comments and field
 * values come from the explain functions.
 */
#include "review/image_exports.h"

#include "fwlibs/intel_hex.h"
#include "params/ps_mask_edit.h"
#include "params/register_image.h"
#include "platform/number_text.h"
#include "programming/driver_file.h"
#include "review/explain.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString Hex4(std::uint16_t value) { return platform::HexText(value, 4); }

// A C identifier from the device name: device names carry "-" and may start
// with a digit.
QString Identifier(const QString& device) {
    QString name = device;
    // Every character outside A-Z, a-z, 0-9 and '_' becomes '_', and a leading digit or an empty
    // result gets '_' in front: "3307-B" becomes "_3307_B".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    if (name.isEmpty() || name.front().isDigit())
        name.prepend(u'_');
    return name;
}

// A list name is free text and could end the comment early.
QString CommentName(const CPSCtrl& control) { return ParameterName(control).replace(QStringLiteral("*/"), "* /"); }

QString ByteComment(const CParameterSet& set, int byte) {
    QStringList names;
    for (const FieldInByte& field : FieldsInByte(set, byte))
        names << CommentName(*field.control);
    // A byte that no field reaches gets "-", so every line of the array keeps a comment.
    return names.isEmpty() ? QStringLiteral("-") : names.join(u' ');
}

// The value as the page shows it; hexadecimal digits carry "0x", so that a
// script does not read "10" as ten.
QString JsonText(const CParameterSet& set, CPSCtrl& control) {
    const QString shown = set.ShownValue(control);
    const auto* entry = dynamic_cast<const CPSMaskEdit*>(&control);
    // The prefix goes only on an enabled mask entry that displays hex and shows some text; other
    // values are returned as shown.
    const bool hexadecimal = entry && !entry->IsDisabled() && entry->DisplaysHex() && !shown.isEmpty();
    return hexadecimal ? QStringLiteral("0x") + shown : shown;
}

}  // namespace

std::optional<ImageExportFormat> ImageExportFormatNamed(const QString& name) {
    if (name == QLatin1String("c"))
        return ImageExportFormat::CHeader;
    if (name == QLatin1String("hex"))
        return ImageExportFormat::IntelHex;
    if (name == QLatin1String("json"))
        return ImageExportFormat::Json;
    return std::nullopt;
}

std::optional<ImageExportFormat> ImageExportFormatOfFile(const QString& path) {
    // Lowered, so ".H" and ".JSON" match too; only the text after the last dot counts.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("h"))
        return ImageExportFormat::CHeader;
    if (suffix == QLatin1String("hex"))
        return ImageExportFormat::IntelHex;
    if (suffix == QLatin1String("json"))
        return ImageExportFormat::Json;
    return std::nullopt;
}

QByteArray CHeaderExport(const CParameterSet& set, const QByteArray& image) {
    const QString id = Identifier(set.DeviceName());
    const QString upper = id.toUpper();
    QString text = QStringLiteral("/* Register image of %1, device file version %2, written by Paramora %3. */\n")
                       .arg(set.DeviceName(), set.DeviceFileVersion(), QStringLiteral(PARAMORA_VERSION));
    text += QStringLiteral("#ifndef %1_IMAGE_H\n#define %1_IMAGE_H\n\n#include <stdint.h>\n\n").arg(upper);
    // The "u" suffix makes each define an unsigned constant; the data checksum is computed from
    // the image here, the file checksum comes from the set.
    text += QStringLiteral("#define %1_DATA_CHECKSUM 0x%2u\n").arg(upper, Hex4(ImageChecksum(image)));
    text += QStringLiteral("#define %1_FILE_CHECKSUM 0x%2u\n\n").arg(upper, Hex4(set.FileChecksum()));
    text += QStringLiteral("static const uint8_t %1_image[%2] = {\n").arg(id).arg(image.size());
    for (int byte = 0; byte < image.size(); ++byte) {
        // Each byte is written as two lowercase hex digits with its index and the names of the
        // fields that reach into it.
        text += QStringLiteral("    0x%1, /* %2: %3 */\n")
                    .arg(std::uint8_t(image[byte]), 2, 16, QLatin1Char('0'))
                    .arg(byte)
                    .arg(ByteComment(set, byte));
    }
    text += QStringLiteral("};\n\n#endif\n");
    return text.toUtf8();
}

QByteArray IntelHexExport(const QByteArray& image, std::uint32_t startAddress) {
    // The image bytes are copied into an intel_hex image placed at startAddress and written with
    // linear addressing.
    intel_hex::Image hex{startAddress, {image.begin(), image.end()}};
    return QByteArray::fromStdString(intel_hex::Write(hex, intel_hex::Addressing::Linear));
}

QByteArray JsonExport(const CParameterSet& set, const QByteArray& image) {
    QJsonArray parameters;
    set.ForEachVisible([&](CPSCtrl& control) {
        // What the image holds, also for a disabled parameter that wrote nothing.
        const std::optional<std::uint64_t> field = FieldValueInImage(control.Record(), image);
        parameters.append(QJsonObject{{"listName", control.GetListName()},
                                      {"text", JsonText(set, control)},
                                      {"unit", control.GetUnit()},
                                      {"enabled", !control.IsDisabled()},
                                      {"fieldValue", field ? QJsonValue(qint64(*field)) : QJsonValue()}});
    });
    const QJsonObject root{{"device", set.DeviceName()},
                           {"deviceFileVersion", set.DeviceFileVersion()},
                           {"paramoraVersion", QStringLiteral(PARAMORA_VERSION)},
                           {"parameters", parameters},
                           {"image", QString::fromLatin1(image.toHex().toUpper())},
                           {"dataChecksum", Hex4(ImageChecksum(image))},
                           {"fileChecksum", Hex4(set.FileChecksum())}};
    return QJsonDocument(root).toJson();
}

std::optional<std::uint32_t> DriverStartAddress(const QString& programFolder, const QString& device,
                                                QString& errorKey) {
    const std::optional<DecodedTempFile> decoded = DecodeDriverFile(programFolder, errorKey);
    if (!decoded)
        return std::nullopt;
    // Variants of a chip ("TQ3307_B") share the line of their base device,
    // as the program file does.
    const QString wanted = device.section(u'_', 0, 0);
    for (const QStringList& fields : BodyLines(decoded->Path())) {
        // Lines with fewer than 11 fields are skipped; the ninth field holds the address, and text
        // that does not read as hex gives 0 rather than a failure.
        if (fields.size() >= 11 && fields.front().compare(wanted, Qt::CaseInsensitive) == 0)
            return platform::ReadHexPrefix(fields[8]).value_or(0);
    }
    // Reached only when the file decoded but no line matched; a decoding failure returns with the
    // key DecodeDriverFile set.
    errorKey = QStringLiteral("S_Err69");
    return std::nullopt;
}

bool ExportImage(CParameterSet& set, AppState& state, ImageExportFormat format, const QString& path) {
    // Checked before the build, so an invalid entry never reaches the image or the file.
    if (!set.NoErrors()) {
        set.ShowMessage({QStringLiteral("S_Err61")});
        return false;
    }
    // As with the assembler table, a field that could not be written has
    // been reported and the rest still exports.
    if (!set.BuildProgramImage())
        return false;
    // The exports read the image from the app state after the build.
    const QByteArray& image = state.ProgramImage;
    QByteArray text;
    switch (format) {
    case ImageExportFormat::CHeader:
        text = CHeaderExport(set, image);
        break;
    case ImageExportFormat::IntelHex: {
        QString errorKey;
        const std::optional<std::uint32_t> start =
            DriverStartAddress(state.folders.ProgramFolder, set.DeviceName(), errorKey);
        if (!start) {
            set.ShowMessage({errorKey});
            return false;
        }
        text = IntelHexExport(image, *start);
        break;
    }
    case ImageExportFormat::Json:
        text = JsonExport(set, image);
        break;
    }
    QSaveFile file(path);
    // A short write or a failed commit reports S_Err62 with the path; QSaveFile replaces the
    // target only on commit, so a failed export leaves the old file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        set.ShowMessage({QStringLiteral("S_Err62"), {path}});
        return false;
    }
    return true;
}
