// The project folder as the Configuration List page reads it: which files
// are a device's projects, what their rows show, the names offered for a new
// project, and the removal of a project with its side files.

#include "devices/project_list.h"
#include "devices/container_file.h"
#include "tests/support/temp_tree.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Encodes the plain INI text through a scratch plain.ini into a container under Config. The
// scratch file sits outside Config, so it is never listed.
void WriteProject(const TempTree& tree, const QString& name, const QByteArray& text) {
    const QString plain = tree.Write("plain.ini", text);
    ASSERT_EQ(EncodeContainerFile(plain, tree.Path("Config/" + name)), ContainerCode::Ok) << name.toStdString();
}

// Builds the bitset ListProjects reports, one bit per taken number.
TakenNumbers Taken(std::initializer_list<int> numbers) {
    TakenNumbers taken;
    for (int number : numbers)
        taken.set(std::size_t(number));
    return taken;
}

}  // namespace

// Rows come in name order without regard to case (A, b, C, then the TQ3307 names). The device in
// [IC] also matches without regard to case, and the .EFS extension is taken too. A cell is the
// value and unit joined by a blank, or the value alone when there is no unit. It is empty when the
// value or the whole section is missing.
TEST(ProjectList, RowsOfTheDeviceInNameOrderWithValueAndUnit) {
    TempTree tree;
    const QByteArray values = "[Band]\nv=433.92\nu=MHz\n[Power]\nv=6\n[Depth]\nu=%\n";
    WriteProject(tree, "TQ3307_Noname3.efs", "[IC]\nv=tq3307\n" + values);
    WriteProject(tree, "b.efs", "[IC]\nv=TQ3307\n[Band]\nv=915\nu=MHz\n");
    WriteProject(tree, "A.efs", "[IC]\nv=TQ3307\n");
    WriteProject(tree, "C.EFS", "[IC]\nv=TQ3307\n");
    WriteProject(tree, "TQ3307_Noname1.efs", "[IC]\nv=TQ3307\n" + values);
    // Another device's project: not listed, but its number is taken.
    WriteProject(tree, "TQ3307_Noname2.efs", "[IC]\nv=TQ8808\n" + values);
    WriteProject(tree, "other.efs", "[IC]\nv=TQ8808\n");
    tree.Write("Config/TQ3307_Noname5.efs", "not a container");
    // Not an .efs file, so it is neither listed nor counted as undecodable.
    tree.Write("Config/notes.txt", "not a project");

    const ProjectListing listing =
        ListProjects(tree.Path("Config"), tree.Path("bin"), "TQ3307", {"Band", "Power", "Depth", "Missing"});
    QStringList rows;
    for (const ProjectRow& row : listing.rows)
        rows << row.name + u':' + row.cells.join(u'|');
    EXPECT_EQ(rows, QStringList({"A:|||", "b:915 MHz|||", "C:|||", "TQ3307_Noname1:433.92 MHz|6||",
                                 "TQ3307_Noname3:433.92 MHz|6||"}));
    EXPECT_EQ(listing.undecodable, QStringList{tree.Path("Config/TQ3307_Noname5.efs")});
    // A file that cannot be read keeps its number too: a new project must
    // not be saved over it.
    EXPECT_EQ(listing.taken, Taken({1, 2, 3, 5}));
}

// Only names that begin with the device's prefix, in any case, count. The digits after it are read
// up to the first non-digit, and no digits gives 0. 512 and 99999999999 leave no bit set.
TEST(ProjectList, NumbersAfterThePrefix) {
    TempTree tree;
    for (const char* name : {"TQ3307_Noname", "tq3307_noname07", "TQ3307_Noname9x", "TQ3307_Noname511",
                             "TQ3307_Noname512", "TQ3307_Noname99999999999", "TQ3307_Nonam4", "XTQ3307_Noname6"})
        WriteProject(tree, QString::fromLatin1(name) + ".efs", "[IC]\nv=TQ3307\n");
    const ProjectListing listing = ListProjects(tree.Path("Config"), tree.Path("bin"), "TQ3307", {});
    EXPECT_EQ(listing.taken, Taken({0, 7, 9, 511}));
}

// Numbering starts at 1, and zero is never offered. With one number free, the second name falls
// back to Noname1. With none free, the first name does too, while the second is the caller's
// previous name.
TEST(ProjectList, NewProjectNamesTakeTheFirstTwoFreeNumbers) {
    TakenNumbers allButOne;
    allButOne.set();
    allButOne.reset(300);
    TakenNumbers all;
    all.set();
    struct Row {
        const char* name;
        TakenNumbers taken;
        const char* first;
        const char* second;
    };
    const Row rows[] = {
        {"none taken", {}, "TQ3307_Noname1", "TQ3307_Noname2"},
        {"gaps", Taken({1, 3}), "TQ3307_Noname2", "TQ3307_Noname4"},
        {"zero counts for nothing", Taken({0, 1, 2}), "TQ3307_Noname3", "TQ3307_Noname4"},
        {"one free", allButOne, "TQ3307_Noname300", "TQ3307_Noname1"},
        {"none free", all, "TQ3307_Noname1", "previous"},
    };
    for (const Row& row : rows) {
        const NewNames names = NewProjectNames("TQ3307", row.taken, "previous");
        EXPECT_EQ(names.first, row.first) << row.name;
        EXPECT_EQ(names.second, row.second) << row.name;
    }
}

TEST(ProjectList, DeletingAProjectTakesItsSideFilesAndNothingElse) {
    TempTree tree;
    for (const char* name : {"p.efs", "p.rfp", "p.x.efs", "p.x.rfp", "p", "pp.efs", "p2.efs", "P.efs", "q.efs"})
        tree.Write(QStringLiteral("Config/") + name, "x");
    // Only p.efs and p.rfp go: the match counts case and needs the exact project name in front of
    // the extension.
    DeleteProjectFiles(tree.Path("Config"), "p");
    // Project "p.x" is another project.
    EXPECT_EQ(QDir(tree.Path("Config")).entryList(QDir::Files, QDir::Name),
              QStringList({"P.efs", "p", "p.x.efs", "p.x.rfp", "p2.efs", "pp.efs", "q.efs"}));
}
