// Projects saved and opened by the parameter set: what the file holds, what
// a save keeps of the file it replaces, the conversion of old projects, bad
// files, failed saves, and the assembler table.

#include "params/project_file.h"
#include "devices/container_file.h"
#include "params/asm_export.h"
#include "params/program_file_writer.h"
#include "platform/profile.h"
#include "tests/params/params_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <csignal>

namespace {

// Builds a visible parameter section "[P<n>]" of the given DisplayType with list name N<n> and
// setting name S<n>, followed by the caller's keys. A saved project names its sections by the list
// name, so P1 is stored under [N1].
QByteArray Section(int n, int type, const QByteArray& keys) {
    const QByteArray number = QByteArray::number(n);
    return "[P" + number + "]\nDisplay=1\nDisplayType=" + QByteArray::number(type) + "\nName_in_List=N" + number +
           "\nName_in_Setting=S" + number + "\n" + keys;
}

// A list, an entry with a unit, a computed text over the entry and a hidden
// parameter.
const QByteArray kDevice =
    "[version]\nv=1.1\n" + Section(0, 0, "Addr=0\nBitMask=FF\nResult=Index(0)\nItem0=[10]\nItem1=[20]\n") +
    Section(1, 1, "Unit=kHz\nAddr=1\nBitMask=FF\nResult=Value(1)\nFormat=999\nDefault=5\n") +
    Section(2, 3, "Addr=2\nBitMask=FF\nResult=Value(2)\nTextExpr=Value(1)*2\n") + Hidden(3, "3", "FF", "0x5A");

// Returns an empty array when the file cannot be opened, so a file that is absent compares equal
// to an empty QByteArray.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The plain text of a project, through a decoded copy that is gone again
// when this returns.
QString Read(const QString& project, const QString& section, const QString& key) {
    // A failed decode gives "<undecodable>" rather than an empty string. Otherwise a check
    // expecting an empty value, as for an absent Special Data, would pass on a broken file.
    const auto decoded = DecodeToTempFile(project, QDir::tempPath());
    return decoded ? platform::ReadProfileString(decoded->Path(), section, key) : QStringLiteral("<undecodable>");
}

// Returns an empty list when the project cannot be decoded, so no section check can pass on such a
// file.
QStringList Sections(const QString& project) {
    const auto decoded = DecodeToTempFile(project, QDir::tempPath());
    return decoded ? platform::ReadProfileSections(decoded->Path()) : QStringList{};
}

// Stands in for the program file writer. Each call is recorded as "<path> <flags>" and reports
// success, so tests see which program file a save asked for and with which flags.
class RecordingProgramFile : public ProgramFileWriter {
public:
    bool WriteProgramFile(const QString& path, std::uint32_t flags) override {
        calls << path + u' ' + QString::number(flags);
        return true;
    }
    QStringList calls;
};

class ProjectFileTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        // Installed before any test body runs, so every save in these tests goes to the recorder.
        set->SetProgramFileWriter(&programFile);
    }
    QString Project(const QString& name) const { return tree.Path("Config/" + name); }
    // A project written from plain text, as another tool or an older
    // version of ours would have left it.
    QString WritePlainProject(const QString& name, const QByteArray& text) {
        // The plain text goes to plain.ini at the top of the tree, outside Config. Tests that list
        // Config's files therefore see only the encoded projects.
        const QString plain = tree.Write("plain.ini", text);
        EXPECT_EQ(EncodeContainerFile(plain, Project(name)), ContainerCode::Ok);
        return Project(name);
    }
    // Sets the page's project path first, because OpenProject reads the project from
    // state.CurrentProjectPath.
    void Open(const QString& path) {
        state.CurrentProjectPath = path;
        set->OpenProject(true, false);
    }

    RecordingProgramFile programFile;
};

}  // namespace

TEST_F(ProjectFileTest, SavedProjectHoldsTheVisibleParametersAndOpensAgain) {
    Load(kDevice);
    OpenNewProject();
    // Picks Item1, "[20]", so N0 is stored as 20.
    set->ChooseEntry(0, 1);
    set->TypeText(1, "7");
    ASSERT_TRUE(set->LeaveEntry(1));
    ASSERT_TRUE(set->IsModified());

    const QString path = Project("T_Noname1.efs");
    ASSERT_TRUE(set->SaveProject(path));
    EXPECT_FALSE(set->IsModified());
    EXPECT_EQ(set->ProjectPath(), tree.Path("Config/new.efs"));  // Save As keeps the page's own project
    // The hidden P3 (Display=0) gets no section. The list sections follow version and IC in page
    // order, and Smart Program comes last.
    EXPECT_EQ(Sections(path), QStringList({"version", "IC", "N0", "N1", "N2", "Smart Program"}));
    EXPECT_EQ(Read(path, "version", "v"), "1.1");
    EXPECT_EQ(Read(path, "IC", "v"), "T");
    EXPECT_EQ(Read(path, "N0", "v"), "20");
    EXPECT_EQ(Read(path, "N1", "v"), "7");
    EXPECT_EQ(Read(path, "N1", "u"), "kHz");
    // N2's TextExpr is Value(1)*2, so typing 7 into P1 gives 7*2 = 14.
    EXPECT_EQ(Read(path, "N2", "v"), "14");
    // A save that replaces no earlier project stores no programming flags, written in hexadecimal
    // as 0x0.
    EXPECT_EQ(Read(path, "Smart Program", "v"), "0x0");
    // The program file takes the project's name with ".rfp" for ".efs", and the flags read back
    // from the project (0 here).
    EXPECT_EQ(programFile.calls, QStringList{tree.Path("Config/T_Noname1.rfp") + " 0"});

    // A project that does not exist yet resets P1 to its Default=5, so the values checked next can
    // only come from the saved file.
    OpenNewProject();
    EXPECT_EQ(set->ControlAt(1)->GetText(), "5");
    Open(path);
    EXPECT_EQ(set->ControlAt(0)->GetText(), "20");
    EXPECT_EQ(set->ControlAt(1)->GetText(), "7");
    EXPECT_EQ(set->ControlAt(2)->GetText(), "14");
    EXPECT_FALSE(set->IsModified());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ProjectFileTest, ParametersSharingAListNameShareOneSection) {
    // The replace turns only "Name_in_List=N1" into "=n0", so both parameters carry the list name
    // N0, differing only in letter case.
    Load(Section(0, 1, "Addr=0\nBitMask=FF\nResult=Value(0)\nFormat=999\nDefault=1\n") +
         Section(1, 1, "Addr=1\nBitMask=FF\nResult=Value(1)\nFormat=999\nDefault=2\n").replace("=N1", "=n0"));
    OpenNewProject();
    const QString path = Project("shared.efs");
    ASSERT_TRUE(set->SaveProject(path));
    // The two list names, equal apart from case, merge into one section named after the first of
    // them.
    EXPECT_EQ(Sections(path), QStringList({"version", "IC", "N0", "Smart Program"}));
    EXPECT_EQ(Read(path, "N0", "v"), "2");  // the later one wins
    Open(path);
    // Opening gives the one stored value to every parameter with that list name.
    EXPECT_EQ(set->ControlAt(0)->GetText(), "2");
    EXPECT_EQ(set->ControlAt(1)->GetText(), "2");
}

// Enabling an entry by a selection shows 0; opening a project must still
// give it the value it was saved with.
TEST_F(ProjectFileTest, AnEntryEnabledByAStoredSelectionKeepsItsValue) {
    // P1 starts disabled (EnableExpr=0); the list's items carry a third field after the empty
    // second one.
    Load(Section(0, 0, "Addr=0\nBitMask=FF\nResult=Index(0)\nItem0=[1],,D1\nItem1=[2],,E1\n") +
         Section(1, 1, "Addr=1\nBitMask=FF\nResult=Value(1)\nEnableExpr=0\nFormat=999\nDefault=5\n"));
    OpenNewProject();
    ASSERT_TRUE(set->ControlAt(1)->IsDisabled());
    set->ChooseEntry(0, 1);
    // As soon as the selection enables P1, the entry shows 0, not its Default of 5.
    EXPECT_EQ(set->ControlAt(1)->GetText(), "0");
    set->TypeText(1, "7");
    ASSERT_TRUE(set->LeaveEntry(1));
    const QString path = Project("enabled.efs");
    ASSERT_TRUE(set->SaveProject(path));

    // As after a restart: the entry starts disabled again.
    NewSet();
    // A fresh set knows no device until OnDeviceChange loads the one still named in
    // state.CurrentDevice, and a project cannot be opened before that.
    set->OnDeviceChange();
    Open(path);
    // "2" is the text of Item1, the selection that enables P1.
    EXPECT_EQ(set->ControlAt(0)->GetText(), "2");
    EXPECT_FALSE(set->ControlAt(1)->IsDisabled());
    EXPECT_EQ(set->ControlAt(1)->GetText(), "7");
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ProjectFileTest, SaveKeepsTheProgrammingSettingsAndWritesTheUserData) {
    Load(kDevice);
    OpenNewProject();
    struct Row {
        const char* name;
        QByteArray previous;  // plain text of the file saved over; empty: no file
        QByteArray userData;
        const char* smartProgram;
        const char* specialData;
    };
    const Row rows[] = {
        {"new file", "", "", "0x0", ""},
        {"flags kept", "[Smart Program]\nv=0x1C\n[Special Data]\nv=1,2\n", "", "0x1C", ""},
        {"decimal flags", "[Smart Program]\nv=6\n", "", "0x6", ""},
        {"user data written", "[Smart Program]\nv=0x14\n", QByteArray("\xC5\x01\x00\xFF", 4), "0x14", "197,1,0,255"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Project(QString::fromLatin1(row.name) + ".efs");
        // An empty previous text means no file, so the save creates the project.
        if (!row.previous.isEmpty())
            WritePlainProject(QString::fromLatin1(row.name) + ".efs", row.previous);
        // The save takes the user data from the application state, not from the file it replaces.
        state.UserSpecifiedData = row.userData;
        ASSERT_TRUE(set->SaveProject(path));
        // Flags from the file saved over are kept and always rewritten in hexadecimal: the decimal
        // "6" comes back as "0x6".
        EXPECT_EQ(Read(path, "Smart Program", "v"), row.smartProgram);
        // Special Data is written only from the state's user data, as decimal bytes:
        // 0xC5,0x01,0x00,0xFF gives "197,1,0,255". The "flags kept" row shows that an old "1,2" is
        // dropped when the state has none.
        EXPECT_EQ(Read(path, "Special Data", "v"), row.specialData);
        EXPECT_EQ(Sections(path).contains("Special Data"), !row.userData.isEmpty());
    }
    // A file that is no project gives no flags; the save replaces it.
    const QString broken = tree.Write("Config/broken.efs", "CFG1 not a container");
    // A file that cannot be decoded is treated as if no project were there: the save succeeds and
    // writes flags 0x0.
    ASSERT_TRUE(set->SaveProject(broken));
    EXPECT_EQ(Read(broken, "Smart Program", "v"), "0x0");
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ProjectFileTest, OldProjectsOfTwoDevicesAreConvertedOnOpening) {
    struct Row {
        const char* device;
        const char* version;  // "-": no version section
        bool converted;
    };
    // Each row pins whether one device and version pair is converted. TQ3307 and TQ8808, in either
    // letter case, convert at 1.0, 0.9 or with no version section, but not at 1.1, 2.0 or 1.01.
    // TQ4620 is not converted even at 1.0.
    const Row rows[] = {
        {"TQ3307", "1.0", true},  {"tq8808", "0.9", true},   {"TQ3307", "-", true},    {"TQ3307", "1.1", false},
        {"TQ3307", "2.0", false}, {"TQ8808", "1.01", false}, {"TQ4620", "1.0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + row.version);
        // The device file is written under the row's name, so the page's device is named exactly
        // as the row gives it, letter case included.
        Load(kDevice, row.device);
        // The stored text of the computed parameter is stale: only a
        // conversion computes it again from the entry.
        QByteArray text = "[N1]\nv=9\n[N2]\nv=77\n";
        if (QByteArray(row.version) != "-")
            text = "[version]\nv=" + QByteArray(row.version) + "\n" + text;
        Open(WritePlainProject("old.efs", text));
        // The entry's stored value is taken as it is in every row.
        EXPECT_EQ(set->ControlAt(1)->GetText(), "9");
        // Converted: N2 is computed again from the entry, 9*2 = 18. Otherwise the stale stored 77
        // stays.
        EXPECT_EQ(set->ControlAt(2)->GetText(), row.converted ? "18" : "77");
    }
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ProjectFileTest, AProjectThatCannotBeReadIsReportedAndLeftAlone) {
    Load(kDevice);
    const QString good = WritePlainProject("good.efs", "[N1]\nv=9\n");
    QByteArray foreign = FileBytes(good);
    foreign[6] = char(foreign[6] ^ 0x01);  // one scrambled byte off: the check fails
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Three kinds of unreadable project: plain text with no container, a two-byte file, and a
    // container that fails its check.
    const Row rows[] = {{"text.efs", "[IC]\nv=T\n"}, {"short.efs", "CF"}, {"foreign.efs", foreign}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sink.Clear();
        const QString path = tree.Write(QStringLiteral("Config/") + row.name, row.bytes);
        // Marked modified first, so the checks below show that a failed open still leaves no
        // unsaved changes and no project path.
        set->SetModified(true);
        Open(path);
        ASSERT_EQ(sink.Texts(), std::vector<QString>{"S_Err53"});
        EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{path});
        EXPECT_EQ(set->ProjectPath(), "");
        EXPECT_FALSE(set->HasUnsavedChanges());
        // The file is left byte for byte as it was; a failed open never rewrites it.
        EXPECT_EQ(FileBytes(path), row.bytes);
    }
}

TEST_F(ProjectFileTest, DecodedCopiesAreNeverLeftBehind) {
    QTemporaryDir temp;
    const QByteArray previous = qgetenv("TMPDIR");
    // QDir::tempPath follows TMPDIR on Unix, so every decoded copy made below lands in this empty
    // folder, where anything left over is seen.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    Load(kDevice);
    const QString path = WritePlainProject("p.efs", "[Smart Program]\nv=0x4\n[N1]\nv=9\n");
    Open(path);
    ASSERT_TRUE(set->SaveProject(path));
    // A failed open is covered as well as an open and a save.
    Open(tree.Write("Config/broken.efs", "broken"));
    qputenv("TMPDIR", previous);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    // Only the broken file is reported; the open and the save of the good project give no message.
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err53"});
}

namespace {

// A saved project "kept.efs", then changes whose container is a little
// longer; a save of them that fails must leave "kept.efs" as it was.
class FailedSaveTest : public ProjectFileTest {
protected:
    void SetUp() override {
        ProjectFileTest::SetUp();
        Load(kDevice);
        OpenNewProject();
        // The baseline "kept.efs", saved with defaults; its bytes are what every failing save must
        // leave in place.
        ASSERT_TRUE(set->SaveProject(path));
        before = FileBytes(path);
        set->ChooseEntry(0, 1);
        // A three-digit value where the default was one digit makes the next container a little
        // longer than the kept one.
        set->TypeText(1, "123");
        ASSERT_TRUE(set->LeaveEntry(1));
        // A save to a separate file, made only to learn the size of the container that the real
        // save will try to write.
        ASSERT_TRUE(set->SaveProject(Project("probe.efs")));
        newSize = QFileInfo(Project("probe.efs")).size();
        // The probe save cleared the modified flag. It is set again so a failed save can be seen
        // keeping it, and the two earlier writer calls are dropped.
        set->SetModified(true);
        programFile.calls.clear();
    }
    void ExpectNothingChanged() {
        // A failed save reports S_Err54 naming the target project.
        EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err54"});
        EXPECT_EQ(sink.Messages().at(0).args, platform::TextArgs{path});
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_TRUE(set->IsModified());
        // No program file is asked for when the project itself was not written.
        EXPECT_TRUE(programFile.calls.isEmpty());
        // Only the two saved projects remain in Config: no partial or temporary file is left
        // behind.
        EXPECT_EQ(QDir(tree.Path("Config")).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"kept.efs", "probe.efs"}));
    }

    const QString path = Project("kept.efs");
    QByteArray before;
    qint64 newSize = 0;
};

// Makes the file system refuse files larger than `bytes` for as long as it
// lives, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The current limits are saved so the destructor can restore them exactly.
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Only the soft limit is lowered; the hard limit stays, so the restore in the destructor
        // is allowed.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Restored in reverse order: the limit first, then the old signal handler.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // Not copyable, so the limit and the handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

}  // namespace

TEST_F(FailedSaveTest, DiskFull) {
    {
        // Two bytes short of the new container's size, so that container cannot be written whole
        // and the save fails.
        const FileSizeLimit limit(rlim_t(newSize - 2));
        // SaveProject returns false, which compares equal to 0.
        EXPECT_EQ(set->SaveProject(path), 0);
    }
    ExpectNothingChanged();
}

TEST_F(ProjectFileTest, MassProductionSectionsThatCannotBeStoredLeaveTheProject) {
    const QString path = WritePlainProject("p.efs", "[Smart Program]\nv=0x4\n[N1]\nv=9\n");
    const QByteArray before = FileBytes(path);
    const QString broken = tree.Write("Config/broken.efs", "plain text");
    struct Row {
        const char* name;
        QString path;
        rlim_t sizeLimit;
        const char* failure;
    };
    // The first row has no size limit and fails because the target is not a container. The second
    // caps the file at its current size, which the 40-byte record (written as "1," forty times)
    // must exceed.
    const Row rows[] = {
        {"not a container", broken, RLIM_INFINITY, "S_Err53"},
        {"disk full", path, rlim_t(before.size()), "S_Err54"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray previous = FileBytes(row.path);
        Message failure;
        bool written = true;
        {
            const FileSizeLimit limit(row.sizeLimit);
            written = WriteSmartProgramSections(row.path, state.folders.ProgramFolder, {0x12, QByteArray(40, '\x01')},
                                                failure);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(failure.text, row.failure);
        EXPECT_EQ(failure.args, platform::TextArgs{row.path});
        // Whichever way the write fails, the target keeps its previous bytes.
        EXPECT_EQ(FileBytes(row.path), previous);
    }
    // No temporary file from either failed write is left in Config.
    EXPECT_EQ(QDir(tree.Path("Config")).entryList(QDir::Files | QDir::Hidden), QStringList({"broken.efs", "p.efs"}));
}

TEST_F(FailedSaveTest, FolderNotWritable) {
    const QString folder = tree.Path("Config");
    // Removes the owner's write permission from Config, so no file can be created or replaced
    // there.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(tree.Path("Config/probe.tmp"));
    // Some users, such as root, can still write into the folder. The probe finds this, and the
    // test is then skipped, since the save would succeed.
    const bool writable = probe.open(QIODevice::WriteOnly);
    if (writable)
        probe.remove();
    else
        EXPECT_EQ(set->SaveProject(path), 0);
    // Permissions are restored before the skip, which returns from the test, so the temporary tree
    // can still be cleaned up.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (writable)
        GTEST_SKIP() << "this user may write into read-only folders";
    ExpectNothingChanged();
}

// Projects have always been laid out like this; readers of other tools
// compare the files byte for byte.
TEST(ProjectText, CrLfLinesAndAnEmptyLineBetweenSections) {
    ProjectContent content;
    content.version = "1.1";
    content.device = "T";
    // "n0" merges into the [N0] section with its own value and unit, as the later entry wins.
    content.values = {{"N0", "20", ""}, {"N1", "7", "kHz"}, {"n0", "3", "x"}};
    content.smartProgram = 0x1C;
    content.specialData = QByteArray("\xC5\x01\x00\xFF", 4);
    // Each line ends in CRLF and each section but the last is followed by an empty line. Flags are
    // written as hexadecimal and the record as decimal bytes.
    EXPECT_EQ(ProjectText(content), QByteArray("[version]\r\nv=1.1\r\n\r\n"
                                               "[IC]\r\nv=T\r\n\r\n"
                                               "[N0]\r\nv=3\r\nu=x\r\n\r\n"
                                               "[N1]\r\nv=7\r\nu=kHz\r\n\r\n"
                                               "[Smart Program]\r\nv=0x1C\r\n\r\n"
                                               "[Special Data]\r\nv=197,1,0,255\r\n"));

    // A line break typed into a value cannot start a section of its own.
    content.values = {{"N0", "1\r\n[IC]\nv=X", ""}};
    // CR and LF each become a space, so "1\r\n[IC]\nv=X" is stored as "1  [IC] v=X", with two
    // spaces where "\r\n" was.
    EXPECT_TRUE(ProjectText(content).contains("[N0]\r\nv=1  [IC] v=X\r\n"));
}

// ---- mass production's sections

TEST_F(ProjectFileTest, MassProductionSectionsAsStored) {
    struct Row {
        const char* name;
        QByteArray text;
        std::uint32_t flags;
        QByteArray specialData;
    };
    const Row rows[] = {
        {"hexadecimal flags and a record", "[Smart Program]\nv=0x1C\n[Special Data]\nv=197, 1,,0\n", 0x1C,
         QByteArray("\xC5\x01\x00", 3)},
        {"decimal flags, no record", "[Smart Program]\nv=6\n", 6, ""},
        {"nothing stored", "[IC]\nv=T\n", 0, ""},
        {"a record cut at its buffer", "[Special Data]\nv=" + QByteArray("255,").repeated(100) + "\n", 0,
         QByteArray(65, '\xFF')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Message failure;
        // Each row rewrites "p.efs", so every row starts from its own text alone.
        const auto sections =
            ReadSmartProgramSections(WritePlainProject("p.efs", row.text), state.folders.ProgramFolder, failure);
        ASSERT_TRUE(sections);
        EXPECT_EQ(sections->flags, row.flags);
        EXPECT_EQ(sections->specialData, row.specialData);
    }
    Message failure;
    const QString broken = tree.Write("Config/broken.efs", "plain text");
    // A file that is not a container gives no sections and reports S_Err53 with the file's path.
    EXPECT_FALSE(ReadSmartProgramSections(broken, state.folders.ProgramFolder, failure));
    EXPECT_EQ(failure.text, "S_Err53");
    EXPECT_EQ(failure.args, platform::TextArgs{broken});
}

TEST_F(ProjectFileTest, MassProductionSectionsReplaceOnlyTheirOwnLines) {
    struct Row {
        const char* name;
        QByteArray before;
        SmartProgramSections sections;
        QByteArray after;
    };
    const Row rows[] = {
        {"flags into a project without them", "[IC]\nv=T\n", {0x16, {}}, "[IC]\nv=T\n[Smart Program]\nv=0x16\n"},
        {"flags replaced, a record added",
         "[Smart Program]\nv=4\n[N0]\nv=1\n",
         {0x12, QByteArray("\x01\xFF", 2)},
         "[Smart Program]\nv=0x12\n[N0]\nv=1\n[Special Data]\nv=1,255\n"},
        {"the record removed",
         "[Special Data]\r\nv=1,2\r\n[Smart Program]\r\nv=0x12\r\n",
         {0x2, {}},
         "[Smart Program]\r\nv=0x2\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = WritePlainProject("p.efs", row.before);
        Message failure;
        ASSERT_TRUE(WriteSmartProgramSections(path, state.folders.ProgramFolder, row.sections, failure));
        // Decodes into the program folder here rather than the system's temporary folder.
        const auto decoded = DecodeToTempFile(path, state.folders.ProgramFolder);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(FileBytes(decoded->Path()), row.after);
    }
}

TEST(ProgramFilePath, ReplacesTheLastExtensionOfTheName) {
    // The name's final ".efs" becomes ".rfp".
    EXPECT_EQ(ProgramFilePath("/p/Config/a.efs"), "/p/Config/a.rfp");
    // Only the last extension is replaced; earlier dots in the name stay.
    EXPECT_EQ(ProgramFilePath("/p/Config/a.b.efs"), "/p/Config/a.b.rfp");
    EXPECT_EQ(ProgramFilePath("/p/my.folder/a"), "/p/my.folder/a.rfp");  // a dot in a folder is no extension
}

// ---- assembler table

TEST(AsmTable, OneDefineWordLinePerByte) {
    // A "<device>_ParamTab:" label, then one "\tDW" line per byte, each byte as three lowercase
    // hexadecimal digits with a trailing "h", every line ending in CRLF.
    EXPECT_EQ(AsmTable("TQ3307", QByteArray("\x0A\xFF\x00", 3)),
              QByteArray("TQ3307_ParamTab:\r\n\tDW 00ah\r\n\tDW 0ffh\r\n\tDW 000h\r\n"));
    // With no bytes, only the label line is written.
    EXPECT_EQ(AsmTable("TQ3307", {}), QByteArray("TQ3307_ParamTab:\r\n"));
}

TEST_F(ProjectFileTest, ExportWritesTheBuiltImage) {
    // Two hidden parameters put 0x0A and 0xFF at addresses 0 and 1. "[Driver]\n4=1,03" sizes the
    // image, so the third byte stays 0.
    Load(Hidden(0, "0", "FF", "0x0A") + Hidden(1, "1", "FF", "0xFF") + "[Driver]\n4=1,03\n", "TQ3307");
    OpenNewProject();
    const QString path = tree.Path("out.asm");
    ASSERT_TRUE(set->ExportAsm(path));
    EXPECT_EQ(FileBytes(path), QByteArray("TQ3307_ParamTab:\r\n\tDW 00ah\r\n\tDW 0ffh\r\n\tDW 000h\r\n"));
    EXPECT_TRUE(sink.Messages().empty());

    // The export cannot create a file in a folder that does not exist, and reports S_Err62 with
    // that path.
    const QString missing = tree.Path("no/such/folder/out.asm");
    EXPECT_FALSE(set->ExportAsm(missing));
    ASSERT_EQ(sink.Texts(), std::vector<QString>{"S_Err62"});
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{missing});
    sink.Clear();

    // An image of length zero gives a table with only its label.
    Load("[Driver]\n4=1,00\n", "empty");
    EXPECT_TRUE(set->ExportAsm(path));
    EXPECT_EQ(FileBytes(path), QByteArray("empty_ParamTab:\r\n"));

    // A Driver section without key 4 gives the image no length. The export reports S_Err25 and
    // leaves the file written before unchanged.
    Load("[Driver]\n0=1,00\n", "nolength");
    EXPECT_FALSE(set->ExportAsm(path));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err25"});
    EXPECT_EQ(FileBytes(path), QByteArray("empty_ParamTab:\r\n"));
}

TEST_F(ProjectFileTest, TheDeviceOfAProjectOrWhyThereIsNone) {
    struct Row {
        const char* name;
        QString path;
        // The device is read from the [IC] section's v key. A project without it reports S_Err58,
        // and a file that is not a container reports S_Err53.
        const char* device;   // empty: none
        const char* failure;  // the message key then
    };
    const Row rows[] = {
        {"a project", WritePlainProject("a.efs", "[IC]\nv=TQ3307\n"), "TQ3307", ""},
        {"no device named", WritePlainProject("b.efs", "[version]\nv=1.1\n"), "", "S_Err58"},
        {"not a container", tree.Write("Config/c.efs", "plain text"), "", "S_Err53"},
    };
    for (const Row& row : rows) {
        Message failure;
        const std::optional<QString> device = ReadProjectDevice(row.path, state.folders.ProgramFolder, failure);
        EXPECT_EQ(device.value_or(QString()), QString::fromLatin1(row.device)) << row.name;
        EXPECT_EQ(failure.text, QString::fromLatin1(row.failure)) << row.name;
        // The path is checked as the message's argument only when no device was found.
        if (!device)
            EXPECT_EQ(failure.args, platform::TextArgs{row.path}) << row.name;
    }
}
