/*
 * Decides the device-specific rules by comparing the device name, case aside, against the two
 * fixed names, adding a version or parameter-number bound where a rule needs one.
 */
#include "devices/device_rules.h"

namespace device_rules {

bool IsDevice(const QString& deviceName, QLatin1StringView device) {
    return deviceName.compare(device, Qt::CaseInsensitive) == 0;
}

bool IsFirstEdition(const QString& deviceName, std::uint16_t version) {
    // Version 0x0100 itself counts as a first edition; 0x0101 does not.
    return version <= 0x0100 && (IsDevice(deviceName, kTQ3307) || IsDevice(deviceName, kTQ8808));
}

bool HasTableValue(const QString& deviceName) { return IsDevice(deviceName, kTQ8808); }

bool HasWideEntry(const QString& deviceName, int number) {
    return IsDevice(deviceName, kTQ8808) && number >= 77 && number <= 79;
}

}  // namespace device_rules
