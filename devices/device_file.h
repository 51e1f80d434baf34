#pragma once
// A device description file: one INI file per supported chip, named after the
// chip, in a device folder. The program only ever reads these files. There
// may be several device folders (a user's own before the program's): the
// first that holds a file of a name is where that device is read from. This
// header covers where a file lives and the identity sections the device list
// needs ("filter", "Device_Description", "version").

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

// FOLDER/deviceName.rfg of the first folder that holds it; of the last folder
// (the program's) when none does, so a message names where it was expected.
QString DeviceFilePath(const QStringList& deviceFolders, const QString& deviceName);

// The device description files of the folders, full paths, a file name
// found in an earlier folder hiding the same name, in any case, in a later
// one; in name order without regard to case (the order a
// file manager shows), so the list and the driver catalogue come out the same on every machine. A missing or unreadable
// folder adds nothing.
QStringList ListDeviceFiles(const QStringList& deviceFolders);

// "major.minor" as major * 256 + (minor & 0xFF), kept to 16 bits; a text
// without a point is all minor; parts without leading digits count 0.
std::uint16_t ParseDeviceVersion(QStringView text);
std::uint16_t ReadDeviceVersion(const QString& devicePath);

// Device class bits of "filter"/"v"; 0 when missing or not a number.
inline constexpr int kClassTransmitter = 1;
inline constexpr int kClassReceiver = 2;
inline constexpr int kClassTransceiver = 4;
int ReadDeviceClass(const QString& devicePath);

// Description files of two models up to version 1.0 are superseded: they stay
// out of the device list (their driver entries are still loaded).
bool IsHiddenModel(const QString& deviceName, std::uint16_t version);
