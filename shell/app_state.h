#pragma once
// The application state: the data every page shares (folders, language, the
// chosen device and project, the program image), in one object that
// CParamoraApp owns and hands to every page by reference. Services (the
// message sink, the engine bridge, the writer link) are not here: each user
// gets them through its constructor. Tests make their own. UI thread only,
// except the folders and the language table, which any thread may read.

#include "shell/folders.h"
#include "shell/language_table.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

class MessageSink;

// What one configuration is: the chosen device and project and the image
// they make. The pages share the application's; a comparison reads another
// source into one of its own beside it.
struct Configuration {
    QString CurrentDevice;           // base name of the chosen device file, empty until one is picked
    QString CurrentProjectPath;      // the file the current parameter data belongs to
    bool ProgramFileLoaded = false;  // the current data came from a program file

    // The one image to program, or the bytes read from a chip; empty when
    // there is none. Replaced whole: zero bytes, then the source if given.
    QByteArray ProgramImage;
    void SetProgramImage(qsizetype length, const char* source = nullptr) {
        // The source may be the program image itself (an image read back
        // into the parameters it came from): copied before the old one goes.
        QByteArray image(length, '\0');
        if (source && length > 0)
            std::copy(source, source + length, image.begin());
        ProgramImage = std::move(image);
    }

    // The user-specified data record that mass production hands the writer
    // and projects store; empty when there is none.
    QByteArray UserSpecifiedData;
};

struct AppState : Configuration {
    Folders folders;
    CLanguageTable language;
};

// How every front end starts: the folders of the program at
// `programFilePath` (each user's own where the program folder is shared),
// then the language the settings file names. A user's folder that cannot be
// made is told through `sink`, in that language, and the program goes on.
void SetUpFolders(AppState& state, const QString& programFilePath, MessageSink& sink);
