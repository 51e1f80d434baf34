#pragma once
// What the connection monitor asks about a newly found writer's firmware:
// whether the newest firmware file of its family is newer than what it runs.
// The firmware update answers it (CFirmwareUpdate).

#include <QtGlobal>

class FirmwareAgeCheck {
public:
    virtual ~FirmwareAgeCheck() = default;
    // True when the file is newer; then both versions are handed out. A
    // version that cannot be read counts as not newer.
    virtual bool IsNewerFirmwareAvailable(quint16& fileVersion, quint16& deviceVersion) = 0;
};
