#pragma once
// The register image built from the parameter controls, its checksum, and
// the rows of a device's "Table" section that one device's image carries.

#include "params/ps_ctrl.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

// ORs every enabled control's field into the image, which holds its base
// content, then the device's table value where it has one. True when every
// field was written.
bool BuildRegisterImage(std::span<const std::unique_ptr<CPSCtrl>> controls, const QString& deviceName,
                        const QString& deviceFile, ImageBytes image);

// The byte sum of an image, carries out of 16 bits dropped.
std::uint16_t ImageChecksum(const QByteArray& image);

// The "Table" section of a device file: rows of 16-bit values, each row a
// key of its own number.
class CDeviceTable {
public:
    explicit CDeviceTable(QString deviceFile) : m_deviceFile(std::move(deviceFile)) {}

    // The value at a row and column; a column beyond the row's end reads its
    // last value, a missing row 0.
    std::uint16_t Value(int row, int column) const;
    // Finds a value, searching `row` first (when it is not -1), then every
    // row from the first on; false when no row holds it.
    bool Search(std::uint16_t value, int& row, int& column) const;

private:
    QString Row(int row) const;

    QString m_deviceFile;
};
