#pragma once
// The projects of one device in the project folder, as the Configuration
// List page shows them, the names it offers for a new project and the
// removal of a project with its side files. Files only, no messages: the
// page shows what went wrong.

#include <QString>
#include <QStringList>

#include <bitset>
#include <vector>

// New projects are named "<device>_Noname<n>" with n from 1 to 511.
inline constexpr int kNewNameNumbers = 512;
using TakenNumbers = std::bitset<kNewNameNumbers>;

struct ProjectRow {
    QString name;       // the file's base name
    QStringList cells;  // one per column: the stored value, and its unit after a blank
};

struct ProjectListing {
    std::vector<ProjectRow> rows;  // the device's projects, in name order
    QStringList undecodable;       // full paths of the files that are no containers, in name order
    TakenNumbers taken;            // new-project numbers in use, by any device
};

// Reads every "*.efs" in the folder; `columns` are the list names whose
// values the rows show. A project belongs to `device` when its "IC" names
// it, case aside.
ProjectListing ListProjects(const QString& projectFolder, const QString& programFolder, const QString& device,
                            const QStringList& columns);

struct NewNames {
    QString first;
    QString second;
};

// The first two numbers not taken. With one number free the second name is
// number 1; with none the first is number 1 and the second stays
// `previousSecond`.
NewNames NewProjectNames(const QString& device, const TakenNumbers& taken, const QString& previousSecond);

// Removes the files of the folder named `name` followed by "." and one
// extension: the project and the files saved beside it, but not another
// project whose name starts with "name." Files that cannot be removed stay.
void DeleteProjectFiles(const QString& projectFolder, const QString& name);
