#pragma once
// The register image as an assembler source table: a label line named after
// the device, then one define-word line per image byte, so that firmware of
// a host microcontroller can carry the chip's register settings.

#include <QByteArray>
#include <QString>

// "<device>_ParamTab:" and one "\tDW 0ffh" line per byte, CR LF line ends.
QByteArray AsmTable(const QString& device, const QByteArray& image);

// Creates or replaces the file; false when it cannot be written, and a file
// it replaces then stays as it was.
bool WriteAsmTable(const QString& path, const QString& device, const QByteArray& image);
