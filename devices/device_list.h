#pragma once
// The devices the Device Selection page lists: one record per device
// description file, with the texts of the list's columns and the class bits
// the filter buttons test.

#include <QString>
#include <QStringList>

#include <vector>

class CDriverCatalogue;

struct CICInfo {
    int deviceClass = 0;  // "filter"/"v": transmitter 1, receiver 2, transceiver 4
    QStringList texts;    // one per column, from "Device_Description"; texts[0] is the device name
};

// Filter masks of the page's buttons. Class 0 passes none of them, "All"
// included, so such a device is seen only before the first filter click.
inline constexpr int kFilterAll = 7;
inline constexpr int kFilterTransmitters = 1;
inline constexpr int kFilterReceivers = 2;
inline constexpr int kFilterTransceivers = 4;

inline bool PassesFilter(const CICInfo& device, int mask) { return (device.deviceClass & mask) != 0; }

// The column keys: "0", "1", … of section "Device Column Name" in the
// settings file, up to the first missing one. Each is a language key for the
// header and the key of the column's text in a device file.
QStringList ReadColumnKeys(const QString& settingsFile);

// Reads every device file of the folder in name order. Each file's driver
// entry goes into the catalogue (when there is one), hidden models included;
// the records are the devices to list. Without columns no file is read.
std::vector<CICInfo> ListDevices(const QStringList& deviceFolders, const QStringList& columnKeys,
                                 CDriverCatalogue* drivers);
