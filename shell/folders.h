#pragma once
// The five paths every part of the program finds its files by. Filled once at
// start-up, before any other thread exists, and read-only afterwards.

#include <QString>

struct Folders {
    QString ProgramFolder;  // the program, rf.lang, rfcon.ini, peer libraries, firmware folders
    QString SettingsFile;   // ProgramFolder/rfcon.ini
    QString DeviceFolder;   // sibling "Body": device description files
    QString ProjectFolder;  // sibling "Config": projects
    QString DocFolder;      // sibling "DOC": user guides
};

// From the full path of the running program file. The device, project and
// document folders are siblings of the program folder, not children. Nothing
// is created or checked: a missing folder shows up later as an empty list.
Folders ComputeFolders(const QString& programFilePath);
