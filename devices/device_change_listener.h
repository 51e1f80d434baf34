#pragma once
// What a page calls when the user may have chosen another device: the
// parameters page takes `CurrentDevice` from the application state and, when
// it differs from the device it shows, loads that device's definitions.

class DeviceChangeListener {
public:
    virtual ~DeviceChangeListener() = default;
    virtual void OnDeviceChange() = 0;
};
