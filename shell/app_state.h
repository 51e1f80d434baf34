#pragma once
// The application state: what the original kept in process-wide globals lives
// here, in one object that CParamoraApp owns and hands to every page by
// reference. Tests make their own. UI thread only, except the folders and the
// language table, which any thread may read.

#include "shell/folders.h"
#include "shell/language_table.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

class CDriverCatalogue;
class CExprBridge;
class CWriterLink;
class MessageSink;

struct AppState {
    Folders folders;
    CLanguageTable language;
    MessageSink* sink = nullptr;  // where every message goes; set by the front end

    QString CurrentDevice;       // base name of the chosen device file, empty until one is picked
    QString CurrentProjectPath;  // the file the current parameter data belongs to
    bool ProgramFileLoaded = false;  // the current data came from a program file

    // The one image to program, or the bytes read from a chip; empty when
    // there is none. Replaced whole: zero bytes, then the source if given.
    QByteArray ProgramImage;
    void SetProgramImage(qsizetype length, const char* source = nullptr) {
        ProgramImage = QByteArray(length, '\0');
        if (source && length > 0)
            std::copy(source, source + length, ProgramImage.begin());
    }

    // The user-specified data record that mass production hands the writer
    // and projects store; empty when there is none.
    QByteArray UserSpecifiedData;

    // Process-wide services, owned by the program's composition root (or a
    // test) and living as long as this state; null where a front end has none.
    CDriverCatalogue* drivers = nullptr;
    CExprBridge* bridge = nullptr;
    CWriterLink* writer = nullptr;
};
