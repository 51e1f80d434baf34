#pragma once
// A program tree with the shipped settings file and the shipped sample
// device files, for the device list and page tests.

#include "tests/support/temp_tree.h"

#include <QDir>
#include <QFile>

inline void CopyInto(const TempTree& tree, const QString& source, const QString& relativeTarget) {
    QFile file(source);
    if (file.open(QIODevice::ReadOnly))
        tree.Write(relativeTarget, file.readAll());
}

inline void InstallShippedSettings(const TempTree& tree) {
    CopyInto(tree, SourceFolder() + "/data/bin/rfcon.ini", "bin/rfcon.ini");
    CopyInto(tree, SourceFolder() + "/data/bin/rf.lang", "bin/rf.lang");
}

inline void InstallSampleCatalogue(const TempTree& tree) {
    const QDir samples(SourceFolder() + "/data/Body");
    for (const QString& name : samples.entryList({"*.rfg"}, QDir::Files))
        CopyInto(tree, samples.filePath(name), "Body/" + name);
}

// The version 1.0 file of a model that stays out of the list.
inline void InstallHiddenTQ8808(const TempTree& tree) {
    CopyInto(tree, SourceFolder() + "/tests/data/devices/TQ8808.rfg", "Body/TQ8808.rfg");
}
