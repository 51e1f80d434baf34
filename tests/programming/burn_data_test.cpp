#include "programming/burn_data.h"

#include "devices/container_file.h"
#include "shell/language_table.h"
#include "tests/programming/program_file_records.h"
#include "tests/support/temp_tree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <vector>

namespace {

using namespace burn_record;
using namespace program_file_records;

// Only the error keys the tests provoke. ErrorText fills in their %s and %d, so S_Err66 becomes,
// for example, image 256 expected 512.
const QByteArray kLanguageText =
    "[En]\n"
    "S_Err12=missing %s\n"
    "S_Err53=damaged %s\n"
    "S_Err62=cannot create %s\n"
    "S_Err64=cannot open %s\n"
    "S_Err66=image %d expected %d\n"
    "S_Err67=no driver file\n"
    "S_Err68=driver file damaged\n"
    "S_Err69=no body line\n"
    "S_Err70=format of %s\n"
    "S_Err71=cannot load %s\n"
    "S_Err72=output failed\n"
    "S_Err73=parse failed\n";

// Field 10 is the image length in hexadecimal: 100 gives TQ2105 256 bytes and 200 gives TQ4620
// 512. Body2 has a lowercase name and padded fields, yet it still serves TQ3307 and its variants,
// with 0400 showing up as start address 0x400.
const QByteArray kDriverText =
    "[Body]\n"
    "count=6\n"
    "Body1=TQ2105,21,3FF4,3FFF,0,0,2000,0x01,0000,100,0\n"
    "Body2=tq3307 , 33, 3FF0 ,3FFE,0,0,2100,0x00,0400,100,0\n"
    "Body3=TQ4620,46,3FF0,3FFF,0,0,2000,0x00,0000,200,0\n"
    "Body4=TQ9000,46,3FF0,3FFF,0,0,2000,0x00,0000,100\n"  // field 10 without a comma after it
    "Body5=TQ3307,33,1111,1111,0,0,0,0,0,100,0\n";        // the first matching line wins

// Gives an empty array when the file cannot be opened, so a missing target compares unequal to any
// stored content instead of failing here.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate matters: a damaged or cut file is often shorter than the good one it replaces.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each byte is i * 7 + 3 wrapped to eight bits, for example 3, 10, 17 for i = 0, 1, 2, so a
// shifted, cut or padded image never equals the original.
QByteArray Pattern(int length) {
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i)
        image[i] = char(i * 7 + 3);
    return image;
}

// Joins two little-endian 16-bit halves. For example, bytes 10 20 01 00 give 0x2010 | 1 << 16 =
// 0x00012010.
std::uint32_t LE32(const QByteArray& bytes, int offset) {
    return LE16(bytes, offset) | std::uint32_t(LE16(bytes, offset + 2)) << 16;
}

// The controls and call log of the stand-in library a program folder holds.
// Opened with the loader itself: its count of opens keeps the library in
// memory while the object under test loads and unloads it.
class StandIn {
public:
    // RTLD_NOW resolves every symbol at open; if the open fails, the function pointers stay null.
    explicit StandIn(const QString& path) : m_handle(dlopen(path.toUtf8().constData(), RTLD_NOW)) {
        if (!m_handle)
            return;
        m_log = reinterpret_cast<const char* (*)()>(dlsym(m_handle, "StandInLog"));
        m_reset = reinterpret_cast<void (*)()>(dlsym(m_handle, "StandInReset"));
        m_failOutput = reinterpret_cast<void (*)(int)>(dlsym(m_handle, "StandInFailOutput"));
    }
    ~StandIn() {
        if (m_handle)
            dlclose(m_handle);
    }
    // Not copyable, so each dlopen is matched by exactly one dlclose.
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    QString Log() const { return m_log ? QString::fromUtf8(m_log()).trimmed() : QString("no stand-in"); }
    void Reset() { m_reset(); }
    void FailOutput() { m_failOutput(1); }

private:
    void* m_handle;
    const char* (*m_log)() = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_failOutput)(int) = nullptr;
};

// The path inside the temporary tree where the fixture places whichever library a test uses.
QString LibraryFile() { return QStringLiteral("bin/libQuendle.so"); }
const QString kStandIn = QStringLiteral(QUENDLE_STAND_IN_DIR "/libQuendle.so");

class BurnDataTest : public ::testing::Test {
public:
    BurnDataTest() {
        tree.Write("bin/rf.lang", kLanguageText);
        WriteDriver(kDriverText);
        language.LoadLanguage(tree.TreeFolders());
        PutLibrary(kStandIn);
    }

    // The loader hands out a library already loaded under the same path, so
    // our own handle on it goes before the file is replaced or removed.
    void RemoveLibrary() {
        standIn.reset();
        QFile::remove(tree.Path(LibraryFile()));
    }
    void PutLibrary(const QString& built) {
        // QFile::copy refuses to overwrite an existing file, so the old library goes first.
        RemoveLibrary();
        ASSERT_TRUE(QFile::copy(built, tree.Path(LibraryFile())));
        if (built == kStandIn) {
            standIn = std::make_unique<StandIn>(tree.Path(LibraryFile()));
            // Starts each test, and each restored row, with an empty call log.
            standIn->Reset();
        }
    }

    void WriteDriver(const QByteArray& text) {
        // Written through the container encoding, so a plain text file at this path counts as
        // damaged.
        EXPECT_EQ(EncodeContainerData(text, tree.Path("bin/DriverMCU_1_0.DRV")), ContainerCode::Ok);
    }
    QString Folder() const { return tree.Path("bin"); }
    QString Target() const { return tree.Path("Config/chip.rfp"); }

    // A complete file as the parameters page writes it.
    bool WriteSample(CBurnData& burn, const QString& device = "TQ2105", int imageLength = 256,
                     const QString& description = "2.3") {
        burn.SetDeviceName(device);
        burn.SetToolName("Paramora");
        burn.SetToolVersion("1.65.2");
        burn.SetDescriptionVersion(description);
        burn.SetSettingsFlags(kOperations);
        burn.SetImage(Pattern(imageLength));
        return burn.WriteProgramFile(Target());
    }
    // The default sample: TQ2105, a 256-byte image and description 2.3, written and read back as
    // raw bytes.
    QByteArray SampleFile() {
        CBurnData burn(Folder(), language, userData);
        EXPECT_TRUE(WriteSample(burn)) << burn.ErrorText().toStdString();
        return Bytes(Target());
    }

    static constexpr int kOperations = 2 | 4 | 8;
    TempTree tree;
    CLanguageTable language;
    // The block handed to each CBurnData; tests preset it to see whether a read empties, replaces
    // or keeps it.
    QByteArray userData;
    std::unique_ptr<StandIn> standIn;
};

}  // namespace

TEST(ProgramFileRecord, CheckByteMakesTheSumZero) {
    struct Row {
        const char* name;
        std::uint8_t type;
        QByteArray payload;
        QByteArray expected;
    };
    // Each record is a type, a little-endian length word counting payload plus check byte, the
    // payload, and the check byte. For one byte: 0x88 + 0x02 + 0x00 + 0x41 = 0xCB, and 0x35 brings
    // the sum to 0x100, which is zero in eight bits. With 255 payload bytes the length is 256,
    // written 00 01, and 0xC0 + 0x01 + 0xFF = 0x1C0 needs 0x40.
    const Row rows[] = {
        {"one byte", 0x88, "\x41", QByteArray("\x88\x02\x00\x41\x35", 5)},
        {"no payload", 0x65, "", QByteArray("\x65\x01\x00\x9A", 4)},
        {"length word carries into its high byte", 0xC0, QByteArray(255, '\x01'),
         QByteArray("\xC0\x00\x01", 3) + QByteArray(255, '\x01') + char(0x40)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Record(row.type, row.payload), row.expected) << row.name;
        EXPECT_EQ(CheckByte(row.type, row.payload), std::uint8_t(row.expected.back())) << row.name;
    }
}

TEST_F(BurnDataTest, WritesEveryRecordInOrderAndReadsThemBack) {
    const QByteArray file = SampleFile();
    std::vector<Rec> records = Split(file);
    ASSERT_EQ(records.size(), 6u);
    // The last record ends exactly at the end of the file; nothing trails it.
    EXPECT_EQ(records.back().end, file.size());
    EXPECT_EQ(records[0].type, kConfiguration);
    EXPECT_TRUE(records[1].Is(kDeviceName));
    EXPECT_TRUE(records[2].Is(kTool));
    EXPECT_TRUE(records[3].Is(kVersions));
    EXPECT_TRUE(records[4].Is(kSettings));
    EXPECT_EQ(records[5].type, kImage);

    // Configuration words and area from the TQ2105 body line, in hexadecimal.
    const QByteArray& configuration = records[0].payload;
    // 44 bytes: a 4-byte head, then five 8-byte entries at offsets 4, 12, 20, 28 and 36.
    ASSERT_EQ(configuration.size(), 44);
    EXPECT_EQ(LE16(configuration, 0), 0x3FF4);
    EXPECT_EQ(LE16(configuration, 2), 1);
    const std::uint16_t values[] = {0x3FF4, 0x3FFF, 0, 0, 0};
    for (int k = 0; k < 5; ++k) {
        // The TQ2105 line's 2000 becomes 0x2010, plus one for each following entry.
        EXPECT_EQ(LE32(configuration, 4 + 8 * k), 0x2010u + k) << k;
        EXPECT_EQ(LE16(configuration, 8 + 8 * k), 0x3FFF) << k;
        EXPECT_EQ(LE16(configuration, 10 + 8 * k), values[k]) << k;
    }
    // The byte 0x06 before the name is its length, the six characters of TQ2105.
    EXPECT_EQ(records[1].payload, QByteArray("\x00\x01\x06TQ2105", 9));
    // 0x01 and 0x41 are tool version 1.65. The byte after them, payload[4], is the format byte
    // that the damage rows alter.
    EXPECT_EQ(records[2].payload, QByteArray("\x00\x19\x01\x41\x10Paramora", 13));
    // The last two bytes, 2 and 3, are description version 2.3.
    EXPECT_EQ(records[3].payload, QByteArray("\x00\x02\x02\x03", 4));
    // Byte 4 of the settings payload holds the flags.
    EXPECT_EQ(std::uint8_t(records[4].payload[4]), kOperations);  // no user data written here
    // Four zero bytes of start address come before the image; TQ2105's start is 0.
    EXPECT_EQ(records[5].payload, QByteArray(4, '\0') + Pattern(256));

    // Preset so the read must empty it: the flags lack 16, so no user data is read.
    userData = "stale";
    CBurnData read(Folder(), language, userData);
    ASSERT_TRUE(read.ReadProgramFile(Target())) << read.ErrorText().toStdString();
    EXPECT_EQ(read.DeviceName(), "TQ2105");
    EXPECT_EQ(read.ToolName(), "Paramora");
    EXPECT_EQ(read.ToolVersionMajor(), 1);
    EXPECT_EQ(read.ToolVersionMinor(), 65);
    EXPECT_EQ(read.FormatByte(), kFormat);
    EXPECT_EQ(read.DescriptionVersionMajor(), 2);
    EXPECT_EQ(read.DescriptionVersionMinor(), 3);
    EXPECT_EQ(read.SettingsFlags(), kOperations);
    EXPECT_EQ(read.Image(), Pattern(256));
    EXPECT_EQ(read.StartAddress(), 0u);
    EXPECT_EQ(read.ConfigurationRecord(), configuration);
    EXPECT_FALSE(read.ImageRebuildRequested());
    EXPECT_TRUE(userData.isEmpty());
}

TEST_F(BurnDataTest, VariantUsesItsBaseDevicesLineAndLibraryNames) {
    CBurnData burn(Folder(), language, userData);
    // TQ3307_x has no line of its own. The lowercase, padded Body2 line for tq3307 serves it, and
    // Body5 further down is not used.
    ASSERT_TRUE(WriteSample(burn, "TQ3307_x")) << burn.ErrorText().toStdString();
    // 0400 in that line becomes the start address, and 2100 becomes the first entry's 0x2110.
    EXPECT_EQ(burn.StartAddress(), 0x400u);
    EXPECT_EQ(LE16(burn.ConfigurationRecord(), 0), 0x3FF0);
    EXPECT_EQ(LE32(burn.ConfigurationRecord(), 4), 0x2110u);
    ASSERT_TRUE(burn.ReadProgramFile(Target())) << burn.ErrorText().toStdString();
    // Settings output names the base device, settings parse the whole name.
    EXPECT_EQ(standIn->Log(), "create:TQ3307 output:14 create:TQ3307_x parse:14");
    EXPECT_EQ(burn.DeviceName(), "TQ3307_x");
}

TEST_F(BurnDataTest, NamesAreCutToTheirFields) {
    CBurnData burn(Folder(), language, userData);
    burn.SetDeviceName(QString(250, 'd'));
    burn.SetToolName(QString(300, 't'));
    // Device names are cut to 199 characters and tool names to 259.
    EXPECT_EQ(burn.DeviceName().size(), 199);
    EXPECT_EQ(burn.ToolName().size(), 259);
}

// Whatever fails, the program file that was there stays byte for byte and
// nothing else appears beside it.
TEST_F(BurnDataTest, FailedWriteKeepsThePreviousFile) {
    struct Row {
        const char* name;
        std::function<void(BurnDataTest&)> setUp;
        QString device;
        int imageLength;
        QString expected;
    };
    const QString library = platform::PlatformLibraryName("Quendle");
    // TQ4620's line asks for 200 hex, which is 512 bytes, so 256 is short. TQ9000's line ends
    // after field 10 without a comma and counts as no line at all.
    const Row rows[] = {
        {"image shorter than the driver file's", {}, "TQ4620", 256, "image 256 expected 512"},
        {"image longer than the driver file's", {}, "TQ2105", 257, "image 257 expected 256"},
        {"no body line", {}, "TQ7777", 256, "no body line"},
        {"field 10 not followed by a comma", {}, "TQ9000", 256, "no body line"},
        {"no driver file", [](BurnDataTest& t) { QFile::remove(t.tree.Path("bin/DriverMCU_1_0.DRV")); }, "TQ2105", 256,
         "no driver file"},
        {"driver file not a container",
         [](BurnDataTest& t) { t.tree.Write("bin/DriverMCU_1_0.DRV", "[Body]\ncount=1\n"); }, "TQ2105", 256,
         "driver file damaged"},
        {"no library", [](BurnDataTest& t) { t.RemoveLibrary(); }, "TQ2105", 256, "cannot load " + library},
        {"library without a function",
         [](BurnDataTest& t) { t.PutLibrary(QStringLiteral(QUENDLE_PARTIAL_DIR "/libQuendle.so")); }, "TQ2105", 256,
         "missing ParseSmartBurnData"},
        {"settings output fails", [](BurnDataTest& t) { t.standIn->FailOutput(); }, "TQ2105", 256, "output failed"},
    };
    for (const Row& row : rows) {
        const QByteArray old = "an older program file";
        // Each row starts from a known old file whose bytes must survive the failed write.
        tree.Write("Config/chip.rfp", old);
        if (row.setUp)
            row.setUp(*this);
        {
            // The inner block ends the object's life before the file and the folder are checked.
            CBurnData burn(Folder(), language, userData);
            EXPECT_FALSE(WriteSample(burn, row.device, row.imageLength)) << row.name;
            EXPECT_EQ(burn.ErrorText(), row.expected) << row.name;
        }
        EXPECT_EQ(Bytes(Target()), old) << row.name;
        // Only chip.rfp may remain in Config; no temporary or partial file may be left beside it.
        EXPECT_EQ(QDir(tree.Path("Config")).entryList(QDir::Files), QStringList{"chip.rfp"}) << row.name;
        // Back to a sound program folder for the next row.
        WriteDriver(kDriverText);
        PutLibrary(kStandIn);
    }
}

TEST_F(BurnDataTest, DamagedFileIsRefusedAndChangesNothing) {
    struct Row {
        const char* name;
        std::function<QByteArray(std::vector<Rec>, QByteArray)> damage;  // records and the file's bytes
        QString expected;                                                // "%p" stands for the path
        QString libraryLog;
    };
    const Row rows[] = {
        {"format byte 15",
         [](std::vector<Rec> r, QByteArray) {
             // payload[4] of the tool record is the format byte, and 15 is a value the reader
             // refuses.
             Find(r, kTool).payload[4] = 15;
             return Join(r);
         },
         "format of %p", ""},
        {"tool record ends before its format byte",
         [](std::vector<Rec> r, QByteArray) {
             // Cut to four bytes, the tool record ends just before its format byte.
             Find(r, kTool).payload.truncate(4);
             return Join(r);
         },
         "format of %p", ""},
        // A damaged file never reaches the library.
        {"check byte of the image record",
         [](std::vector<Rec>, QByteArray f) {
             // The image record comes last, so the file's last byte is its check byte.
             f[f.size() - 1] = char(f.back() + 1);
             return f;
         },
         "damaged %p", ""},
        // The image record starts where the settings record ends.
        {"length word of the image record one too large",
         [](std::vector<Rec> r, QByteArray f) {
             // r[4].end is where the image record starts, at its type byte; one byte further is
             // the low byte of its length word.
             f[r[4].end + 1] = char(f[r[4].end + 1] + 1);
             return f;
         },
         "damaged %p", ""},
        {"length word of the image record one too small",
         [](std::vector<Rec> r, QByteArray f) {
             f[r[4].end + 1] = char(f[r[4].end + 1] - 1);
             return f;
         },
         "damaged %p", ""},
        {"no device name record",
         [](std::vector<Rec> r, QByteArray) {
             r.erase(r.begin() + 1);
             return Join(r);
         },
         "damaged %p", ""},
        {"device name record naming nothing",
         [](std::vector<Rec> r, QByteArray) {
             // A device name of length zero.
             Find(r, kDeviceName).payload = QByteArray("\x00\x01\x00", 3);
             return Join(r);
         },
         "damaged %p", ""},
        {"no settings record",
         [](std::vector<Rec> r, QByteArray) {
             // Index 4 is the settings record, in the order written.
             r.erase(r.begin() + 4);
             return Join(r);
         },
         "damaged %p", ""},
        {"no image record",
         [](std::vector<Rec> r, QByteArray) {
             r.pop_back();
             return Join(r);
         },
         "damaged %p", ""},
        {"image record too short for its start address",
         [](std::vector<Rec> r, QByteArray) {
             FindImage(r).payload.truncate(3);
             return Join(r);
         },
         "damaged %p", ""},
        // Reading refuses what writing refuses: an image the driver file
        // does not expect.
        {"image record holding only its start address",
         [](std::vector<Rec> r, QByteArray) {
             // Only the four start-address bytes remain. The log shows that the library ran before
             // the empty image was refused.
             FindImage(r).payload.truncate(4);
             return Join(r);
         },
         "image 0 expected 256", "create:TQ2105 parse:14"},
        {"image of 10 bytes",
         [](std::vector<Rec> r, QByteArray) {
             FindImage(r).payload.truncate(4 + 10);
             return Join(r);
         },
         "image 10 expected 256", "create:TQ2105 parse:14"},
        {"image one byte longer",
         [](std::vector<Rec> r, QByteArray) {
             FindImage(r).payload += '\0';
             return Join(r);
         },
         "image 257 expected 256", "create:TQ2105 parse:14"},
        // The stand-in tags its block by the sum of the name's bytes, which
        // the digits' order does not change.
        {"device without a line in the driver file",
         [](std::vector<Rec> r, QByteArray) {
             Find(r, kDeviceName).payload = QByteArray("\x00\x01\x06TQ2015", 9);
             return Join(r);
         },
         "no body line", "create:TQ2015 parse:14"},
        {"payload byte of the first record",
         [](std::vector<Rec>, QByteArray f) {
             // f[3] is the first payload byte after the type byte and the two length bytes;
             // flipping one bit breaks that record's sum.
             f[3] = char(f[3] ^ 0x40);
             return f;
         },
         "damaged %p", ""},
        {"record without room for its check byte",
         [](std::vector<Rec>, QByteArray f) { return QByteArray("\x42\x00\x00", 3) + f; }, "damaged %p", ""},
        {"settings block longer than its record",
         [](std::vector<Rec> r, QByteArray) {
             // payload[2] of the settings record is taken as the settings block's length, here
             // 200, which runs past the record's end.
             Find(r, kSettings).payload[2] = char(200);
             return Join(r);
         },
         "parse failed", ""},
        {"settings block shorter than its flags",
         [](std::vector<Rec> r, QByteArray) {
             // A block length of 2 is too short to hold the flags.
             Find(r, kSettings).payload[2] = 2;
             return Join(r);
         },
         "parse failed", ""},
        {"settings made for another device",
         [](std::vector<Rec> r, QByteArray) {
             // The settings block was made for TQ2105; once it is named TQ4620, the library
             // refuses it.
             Find(r, kDeviceName).payload = QByteArray("\x00\x01\x06TQ4620", 9);
             return Join(r);
         },
         "parse failed", "create:TQ4620 parse:refused"},
    };
    const QByteArray good = SampleFile();
    for (const Row& row : rows) {
        // Each row damages a fresh split of the same good file.
        WriteBytes(Target(), row.damage(Split(good), good));
        standIn->Reset();
        // The object and the block are preset so the checks below can prove that a failed read
        // changed none of them.
        userData = "kept";
        CBurnData burn(Folder(), language, userData);
        burn.SetDeviceName("Before");
        burn.SetImage("before");
        burn.SetSettingsFlags(4);
        EXPECT_FALSE(burn.ReadProgramFile(Target())) << row.name;
        // %p in the expected text stands for the target path.
        EXPECT_EQ(burn.ErrorText(), QString(row.expected).replace("%p", Target())) << row.name;
        EXPECT_EQ(standIn->Log(), row.libraryLog) << row.name;
        EXPECT_EQ(burn.DeviceName(), "Before") << row.name;
        EXPECT_EQ(burn.Image(), "before") << row.name;
        EXPECT_EQ(burn.SettingsFlags(), 4) << row.name;
        EXPECT_EQ(userData, "kept") << row.name;
    }
}

// A file cut at any byte is damaged, never the configuration its whole
// records would make: the device's defaults, or no user data. Neither a
// read nor a settings update touches it.
TEST_F(BurnDataTest, FileCutAtAnyByteIsDamaged) {
    SampleFile();
    userData = "ABC";
    {
        CBurnData burn(Folder(), language, userData);
        // 4 | 16 stores the user data ABC, so cuts also fall inside a settings block that carries
        // it.
        ASSERT_TRUE(burn.UpdateSettings("TQ2105", 4 | 16, Target())) << burn.ErrorText().toStdString();
    }
    const QByteArray file = Bytes(Target());
    ASSERT_EQ(Split(file).size(), 6u);
    const QString damaged = "damaged " + Target();
    // Every length from 0 to one byte short of the file, the empty file included.
    for (int cut = 0; cut < file.size(); ++cut) {
        const QByteArray cutFile = file.left(cut);
        WriteBytes(Target(), cutFile);
        standIn->Reset();
        userData = "kept";
        CBurnData burn(Folder(), language, userData);
        EXPECT_FALSE(burn.ReadProgramFile(Target())) << cut;
        EXPECT_EQ(burn.ErrorText(), damaged) << cut;
        EXPECT_TRUE(burn.DeviceName().isEmpty() && burn.Image().isEmpty()) << cut;
        EXPECT_EQ(userData, "kept") << cut;
        // Cleared so that the update's error text is its own and not left over from the read.
        burn.SetErrorText({});
        EXPECT_FALSE(burn.UpdateSettings("TQ2105", 4, Target())) << cut;
        EXPECT_EQ(burn.ErrorText(), damaged) << cut;
        // Neither the read nor the update reached the library.
        EXPECT_EQ(standIn->Log(), "") << cut;
        // The update must not rewrite a damaged file.
        EXPECT_EQ(Bytes(Target()), cutFile) << cut;
    }
}

TEST_F(BurnDataTest, RecordsInAnyOrderWithUnknownOnesBetween) {
    const QByteArray good = SampleFile();
    std::vector<Rec> known = Split(good);
    // The settings block is checked against the device, so its name comes first.
    std::vector<Rec> shuffled{known[1]};
    // shuffled holds the device name, then image, settings, versions, tool and configuration: the
    // rest of the written order reversed.
    for (int i = int(known.size()) - 1; i >= 0; --i)
        if (i != 1)
            shuffled.push_back(known[i]);
    const std::vector<Rec> unknown = {
        {0x00, "x", 0},
        {0x88, QByteArray("\x00\x55\x01\x02", 4), 0},  // a text record of a kind we do not know
        {0x88, QByteArray("\x01\x13\x05\x00\xFF", 5), 0},
        {0x88, QByteArray("\x00", 1), 0},
        {0x65, "abc", 0},  // too short for a start address
        {0xFF, QByteArray(300, '\xEE'), 0},
        {0x42, "", 0},
    };
    // Each of the six known records follows one unknown record, unknown[i % 7], and a final empty
    // 0x42 record closes the file: thirteen records in all.
    std::vector<Rec> mixed;
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
        mixed.push_back(unknown[i % unknown.size()]);
        mixed.push_back(shuffled[i]);
    }
    mixed.push_back(unknown.back());
    WriteBytes(Target(), Join(mixed));

    CBurnData burn(Folder(), language, userData);
    ASSERT_TRUE(burn.ReadProgramFile(Target())) << burn.ErrorText().toStdString();
    EXPECT_EQ(burn.DeviceName(), "TQ2105");
    EXPECT_EQ(burn.ToolName(), "Paramora");
    EXPECT_EQ(burn.DescriptionVersionMinor(), 3);
    EXPECT_EQ(burn.SettingsFlags(), kOperations);
    EXPECT_EQ(burn.Image(), Pattern(256));
    // The configuration record is read even though it comes last.
    EXPECT_EQ(burn.ConfigurationRecord(), known[0].payload);
}

TEST_F(BurnDataTest, UserDataFollowsTheSettingsBit) {
    struct Row {
        const char* name;
        int flags;
        QByteArray written;
        QByteArray before;  // the block before reading
        QByteArray after;
        int readFlags;
    };
    // 16 is the bit the rows call bit 4. When it is clear, the block is emptied whatever it held;
    // when it is set, the block takes the stored data, which may itself be empty.
    const Row rows[] = {
        {"bit 4 clear empties a block that held data", 2 | 8, "ignored", "held", "", 2 | 8},
        {"bit 4 set replaces the block", 4 | 16, "ABCDEF", "held", "ABCDEF", 4 | 16},
        {"bit 4 set with no data", 16, "", "held", "", 16},
    };
    for (const Row& row : rows) {
        SampleFile();
        // The data to store goes in before the update that writes it.
        userData = row.written;
        {
            CBurnData update(Folder(), language, userData);
            ASSERT_TRUE(update.UpdateSettings("TQ2105", row.flags, Target())) << row.name;
            EXPECT_EQ(update.SettingsFlags(), row.flags) << row.name;
        }
        // The settings record keeps its place, index 4, after an update.
        const Rec settings = Split(Bytes(Target()))[4];
        EXPECT_EQ(std::uint8_t(settings.payload[4]), row.flags) << row.name;
        userData = row.before;
        CBurnData read(Folder(), language, userData);
        ASSERT_TRUE(read.ReadProgramFile(Target())) << row.name;
        EXPECT_EQ(read.SettingsFlags(), row.readFlags) << row.name;
        EXPECT_EQ(userData, row.after) << row.name;
    }
}

// Found by fuzzing: user data announced by an earlier settings record
// survived a later one without it, so the flags said none while the block
// held some.
TEST_F(BurnDataTest, LastSettingsRecordDecidesTheUserData) {
    const std::vector<Rec> plain = Split(SampleFile());
    userData = "ABC";
    {
        CBurnData update(Folder(), language, userData);
        ASSERT_TRUE(update.UpdateSettings("TQ2105", 4 | 16, Target()));
    }
    std::vector<Rec> withData = Split(Bytes(Target()));
    struct Row {
        const char* name;
        Rec first;
        Rec last;
        int flags;
        QByteArray userData;
    };
    const Row rows[] = {
        {"data, then none", withData[4], plain[4], kOperations, ""},
        {"none, then data", plain[4], withData[4], 4 | 16, "ABC"},
    };
    for (const Row& row : rows) {
        std::vector<Rec> records = plain;
        // The first settings record stays in place and the second is appended after the image, so
        // the one read last decides.
        records[4] = row.first;
        records.push_back(row.last);
        WriteBytes(Target(), Join(records));
        userData = "stale";
        CBurnData read(Folder(), language, userData);
        ASSERT_TRUE(read.ReadProgramFile(Target())) << row.name;
        EXPECT_EQ(read.SettingsFlags(), row.flags) << row.name;
        EXPECT_EQ(userData, row.userData) << row.name;
    }
}

TEST_F(BurnDataTest, UpdateReplacesOnlyTheSettingsRecord) {
    std::vector<Rec> before = Split(SampleFile());
    {
        CBurnData burn(Folder(), language, userData);
        standIn->Reset();
        // The variant name TQ2105_B reaches the library as its base, TQ2105, with flags 2.
        ASSERT_TRUE(burn.UpdateSettings("TQ2105_B", 2, Target())) << burn.ErrorText().toStdString();
        EXPECT_EQ(standIn->Log(), "create:TQ2105 output:2");
    }
    std::vector<Rec> after = Split(Bytes(Target()));
    ASSERT_EQ(after.size(), before.size());
    // Every record except the settings one keeps its payload.
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(after[i].payload, before[i].payload) << i;
        }
    }
    EXPECT_EQ(std::uint8_t(after[4].payload[4]), 2);
}

TEST_F(BurnDataTest, FailedUpdateKeepsTheFile) {
    struct Row {
        const char* name;
        std::function<void(BurnDataTest&)> setUp;
        QString expected;  // "%p" stands for the path
    };
    const Row rows[] = {
        {"settings output fails", [](BurnDataTest& t) { t.standIn->FailOutput(); }, "output failed"},
        {"check byte wrong in the last record",
         [](BurnDataTest& t) {
             // The last byte is the image record's check byte.
             QByteArray file = Bytes(t.Target());
             file[file.size() - 1] = char(file.back() ^ 1);
             WriteBytes(t.Target(), file);
         },
         "damaged %p"},
        {"no library", [](BurnDataTest& t) { t.RemoveLibrary(); },
         "cannot load " + platform::PlatformLibraryName("Quendle")},
        // Copied record by record, it would become a sound file whose
        // settings are not the ones saved.
        {"no settings record",
         [](BurnDataTest& t) {
             std::vector<Rec> records = Split(Bytes(t.Target()));
             records.erase(records.begin() + 4);
             WriteBytes(t.Target(), Join(records));
         },
         "damaged %p"},
    };
    for (const Row& row : rows) {
        SampleFile();
        // setUp runs after the sample is written, so old holds any damage the row made.
        row.setUp(*this);
        const QByteArray old = Bytes(Target());
        {
            CBurnData burn(Folder(), language, userData);
            EXPECT_FALSE(burn.UpdateSettings("TQ2105", 4, Target())) << row.name;
            EXPECT_EQ(burn.ErrorText(), QString(row.expected).replace("%p", Target())) << row.name;
        }
        EXPECT_EQ(Bytes(Target()), old) << row.name;
        EXPECT_EQ(QDir(tree.Path("Config")).entryList(QDir::Files), QStringList{"chip.rfp"}) << row.name;
        // Rows may remove the library or make output fail; a fresh copy resets both.
        PutLibrary(kStandIn);
    }

    // A target that does not exist is refused and not created.
    const QString missing = tree.Path("Config/none.rfp");
    CBurnData burn(Folder(), language, userData);
    EXPECT_FALSE(burn.UpdateSettings("TQ2105", 4, missing));
    EXPECT_EQ(burn.ErrorText(), "cannot open " + missing);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(BurnDataTest, LibraryIsReleasedOnceWhenTheObjectGoes) {
    {
        CBurnData burn(Folder(), language, userData);
        ASSERT_TRUE(WriteSample(burn));
        ASSERT_TRUE(burn.ReadProgramFile(Target()));
        ASSERT_TRUE(burn.UpdateSettings("TQ2105", 8, Target()));
        EXPECT_FALSE(standIn->Log().contains("destroy"));
    }
    EXPECT_EQ(standIn->Log().count("destroy"), 1);
    EXPECT_TRUE(standIn->Log().endsWith("destroy"));

    // An object that does no work leaves no entry in the log.
    standIn->Reset();
    { CBurnData unused(Folder(), language, userData); }
    EXPECT_EQ(standIn->Log(), "");
}

TEST_F(BurnDataTest, OldTQ3307ImagesAskForARebuild) {
    struct Row {
        const char* device;
        const char* description;
        bool rebuild;
    };
    // Only the base TQ3307, in either case, with a description below 1.1 asks for a rebuild; the
    // variant TQ3307_B and TQ2105 do not.
    const Row rows[] = {
        {"TQ3307", "1.0", true},  {"tq3307", "0.9", true},    {"TQ3307", "1.1", false},
        {"TQ3307", "2.0", false}, {"TQ3307_B", "1.0", false}, {"TQ2105", "1.0", false},
    };
    for (const Row& row : rows) {
        CBurnData write(Folder(), language, userData);
        ASSERT_TRUE(WriteSample(write, row.device, 256, row.description))
            << row.device << write.ErrorText().toStdString();
        CBurnData read(Folder(), language, userData);
        ASSERT_TRUE(read.ReadProgramFile(Target()));
        EXPECT_EQ(read.ImageRebuildRequested(), row.rebuild) << row.device << " " << row.description;
    }
}

// The real library, once the build has staged it: whatever it puts in its
// block, parsing gives back the flags it was made from.
TEST_F(BurnDataTest, StagedLibraryRoundTripsEverySetting) {
    const QString staged = QDir(StagedProgramFolder()).filePath(platform::PlatformLibraryName("Quendle"));
    // When no library is staged, the test skips instead of failing.
    if (!QFile::exists(staged))
        GTEST_SKIP() << "no staged burn-data library";
    RemoveLibrary();
    ASSERT_TRUE(QFile::copy(staged, tree.Path(LibraryFile())));
    // Flag sets with and without the 16 bit, which carries user data.
    for (const int flags : {0, 2, 4, 8, 2 | 4 | 8, 4 | 16, 2 | 4 | 8 | 16}) {
        {
            CBurnData write(Folder(), language, userData);
            ASSERT_TRUE(WriteSample(write, "TQ3307_A")) << write.ErrorText().toStdString();
            // Set after the sample write so that only the settings update stores it.
            userData = "user data";
            ASSERT_TRUE(write.UpdateSettings("TQ3307_A", flags, Target())) << write.ErrorText().toStdString();
        }
        userData.clear();
        CBurnData read(Folder(), language, userData);
        ASSERT_TRUE(read.ReadProgramFile(Target())) << flags << read.ErrorText().toStdString();
        EXPECT_EQ(read.SettingsFlags(), flags);
        // The user data comes back only when 16 was among the flags.
        EXPECT_EQ(userData, flags & 16 ? "user data" : "") << flags;
        EXPECT_EQ(read.Image(), Pattern(256));
    }
}
