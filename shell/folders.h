#pragma once
// The paths every part of the program finds its files by. Filled once at
// start-up, before any other thread exists, and read-only afterwards.

#include <QString>
#include <QStringList>

struct Folders {
    QString ProgramFolder;      // the program, rf.lang, rfcon.ini, peer libraries, firmware folders
    QString SettingsFile;       // ProgramFolder/rfcon.ini, or the user's copy
    QStringList DeviceFolders;  // device description files: the user's own "Body" first, then the sibling "Body"
    QString ProjectFolder;      // sibling "Config", or the user's: projects
    QString DocFolder;          // sibling "DOC": user guides
    QString SerialStoreFile;    // sibling "serials.sqlite", or the user's: the station's serial store
};

// From the full path of the running program file. The device, project and
// document folders are siblings of the program folder, not children. Nothing
// is created or checked: a missing folder shows up later as an empty list.
Folders ComputeFolders(const QString& programFilePath);

// A program folder every user of the machine shares (an installed package
// marks it with this file, and one the user cannot write to counts too):
// each user's data goes to their own folders then.
inline constexpr char kSharedFolderMark[] = "per-user-data";
bool IsSharedProgramFolder(const QString& programFolder);

// Where each user's data goes when the program folder is shared: the
// settings file in the XDG config home ("paramora/rfcon.ini", copied from
// the program's on first start, through a temporary file), projects in the
// XDG data home ("paramora/Config") and the user's own device files beside
// them ("paramora/Body"), read before the program's, with the station's
// serial store ("paramora/serials.sqlite"). A program folder the
// user owns (the staged or a portable install) keeps everything beside the
// program. False, with the path that could not be made in `failure` and the
// folders left as they were, when the user's folders cannot be made.
bool PlaceUserData(Folders& folders, QString& failure);
