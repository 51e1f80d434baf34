/*
 * Reads the column keys from the settings file, then turns each device description file into a
 * CICInfo record holding its class bits and column texts, filling the driver catalogue along the
 * way.
 */
#include "devices/device_list.h"

#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "platform/profile.h"

#include <QFileInfo>

namespace {
const QString kDescriptionSection = QStringLiteral("Device_Description");
}

QStringList ReadColumnKeys(const QString& settingsFile) {
    QStringList keys;
    // Keys are read from "0" upward; the first empty one ends the list, so keys after a gap are
    // never read.
    for (int i = 0;; ++i) {
        QString key =
            platform::ReadProfileString(settingsFile, QStringLiteral("Device Column Name"), QString::number(i));
        if (key.isEmpty())
            return keys;
        keys.append(std::move(key));
    }
}

std::vector<CICInfo> ListDevices(const QStringList& deviceFolders, const QStringList& columnKeys,
                                 CDriverCatalogue* drivers) {
    std::vector<CICInfo> devices;
    if (columnKeys.isEmpty())
        return devices;
    for (const QString& path : ListDeviceFiles(deviceFolders)) {
        // Drivers are loaded before the hidden-model test, so hidden models still reach the
        // catalogue.
        if (drivers)
            drivers->LoadDriverSection(QFileInfo(path).completeBaseName(), path);
        // The first column's text is the device name, which the hidden-model test uses.
        const QString name = platform::ReadProfileString(path, kDescriptionSection, columnKeys.front());
        if (IsHiddenModel(name, ReadDeviceVersion(path)))
            continue;
        // texts[0] is the name; the remaining columns follow in key order.
        CICInfo device{ReadDeviceClass(path), {name}};
        for (qsizetype column = 1; column < columnKeys.size(); ++column)
            device.texts.append(platform::ReadProfileString(path, kDescriptionSection, columnKeys[column]));
        devices.push_back(std::move(device));
    }
    return devices;
}
