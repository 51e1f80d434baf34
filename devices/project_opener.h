#pragma once
// What the Configuration List page asks of the parameters page: the list
// names of the visible parameters (the page's columns), to save the changes
// first, and to open the chosen project there.

#include "shell/window_contracts.h"

#include <QStringList>

class ProjectOpener : public ProjectGuard {
public:
    virtual QStringList VisibleListNames() const = 0;
    // Loads the chosen device and the project at `path` (a file that does
    // not exist yet gives every default) and shows the page. False when the
    // CRC parameter does not match the others: the user was told, the data
    // was discarded and there is no current project.
    virtual bool OpenProject(const QString& path) = 0;
};
