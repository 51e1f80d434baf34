#pragma once
// The device-file checker: what an author of a device description file
// wants to know before a user meets it. It works on a parameter set that has
// loaded the device and opened a project that does not exist (every
// default), so it sees the file exactly as the program does. It probes
// entries through the set and opens that project again after each probe,
// which leaves every default as it was. Values are read back as from a chip,
// through the program image, which is left as it was.

#include <QString>

#include <vector>

class CParameterSet;
struct AppState;

struct DeviceFinding {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    QString section;  // "P7", or the file's own section name
    QString key;      // the key of that section the finding is about
    QString text;
};

struct DeviceFileSources {
    QString deviceFile;    // the .rfg the set loaded
    int imageLength = -1;  // bytes of the register image; -1 when the device has none
    QString languageFile;  // rf.lang: every section of it is a language
};

// Each finding once, in the order found.
std::vector<DeviceFinding> CheckDevice(CParameterSet& set, AppState& state, const DeviceFileSources& sources);
