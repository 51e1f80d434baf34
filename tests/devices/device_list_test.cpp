/*
 * Covers building the device list from the settings file's column keys and the device files. Names
 * and DriverNames reduce the results to each row's first text and to the catalogue's driver names.
 * ListDevices returns the rows and also fills the CDriverCatalogue it is handed, which keeps files
 * the list leaves out. ReadColumnKeys reads the numbered entries of [Device Column Name] up to the
 * first missing or empty one. PassesFilter matches a device's class bits against the filter masks.
 */
#include "devices/device_list.h"
#include "devices/driver_catalogue.h"
#include "tests/devices/catalogue_tree.h"

#include <gtest/gtest.h>

namespace {

QStringList Names(const std::vector<CICInfo>& devices) {
    QStringList names;
    for (const CICInfo& device : devices)
        names << device.texts.value(0);
    return names;
}

QStringList DriverNames(const CDriverCatalogue& catalogue) {
    QStringList names;
    for (const CDriver& driver : catalogue.Drivers())
        names << driver.name;
    return names;
}

class DeviceListTest : public ::testing::Test {
protected:
    // Every fixture starts from the shipped rfcon.ini and rf.lang, which name five columns.
    void SetUp() override { InstallShippedSettings(tree); }
    std::vector<CICInfo> List() {
        const Folders folders = tree.TreeFolders();
        // The catalogue is filled as a side effect, so every check of it below comes after a
        // List() call.
        return ListDevices(folders.DeviceFolders, ReadColumnKeys(folders.SettingsFile), &catalogue);
    }

    TempTree tree;
    CDriverCatalogue catalogue;
};

}  // namespace

TEST_F(DeviceListTest, ColumnKeysRunUpToTheFirstMissingOne) {
    EXPECT_EQ(ReadColumnKeys(tree.TreeFolders().SettingsFile),
              QStringList({"S_P1_Col_Name", "S_P1_Col_Type", "S_P1_Col_Freq", "S_P1_Col_Mod", "S_P1_Col_Desc"}));
    // Counting stops at the gap after 1, so entry 3 is never reached.
    const QString gaps = tree.Write("bin/gaps.ini", "[Device Column Name]\n0=A\n1=B\n3=D\n");
    EXPECT_EQ(ReadColumnKeys(gaps), QStringList({"A", "B"}));
    // An empty value ends the run just as a missing key does.
    const QString empty = tree.Write("bin/empty.ini", "[Device Column Name]\n0=A\n1=\n2=C\n");
    EXPECT_EQ(ReadColumnKeys(empty), QStringList({"A"}));
}

TEST_F(DeviceListTest, ListsTheSampleCatalogueWithEveryColumn) {
    InstallSampleCatalogue(tree);
    const std::vector<CICInfo> devices = List();
    EXPECT_EQ(Names(devices), QStringList({"TQ2105", "TQ3307", "TQ4620", "TQ5733", "TQ8808", "TQ9150"}));
    // The drivers come in the same order as the listed rows.
    EXPECT_EQ(DriverNames(catalogue), Names(devices));
    QList<int> classes;
    for (const CICInfo& device : devices) {
        classes << device.deviceClass;
        ASSERT_EQ(device.texts.size(), 5);
        for (const QString& text : device.texts)
            EXPECT_FALSE(text.isEmpty()) << device.texts.join('|').toStdString();
        // Every sample names a plausible image length and an identity address.
        const int length = ReadImageLength(tree.TreeFolders().DeviceFolders, device.texts[0]);
        // The length is read from the device file by name, through the same device folders the
        // list used.
        EXPECT_GE(length, 8);
        EXPECT_LE(length, 256);
        EXPECT_TRUE(catalogue.GetDriverIdentity(device.texts[0])) << device.texts[0].toStdString();
    }
    EXPECT_EQ(classes, QList<int>({1, 1, 2, 3, 4, 4}));
}

TEST_F(DeviceListTest, HiddenModelsStayInTheDriverCatalogue) {
    InstallSampleCatalogue(tree);
    InstallHiddenTQ8808(tree);
    // The hidden rule looks at the name in the file, not at the file name.
    tree.Write("Body/early.rfg", "[filter]\nv=1\n[Device_Description]\nS_P1_Col_Name=tq3307\n[version]\nv=0.9\n");
    const std::vector<CICInfo> devices = List();
    EXPECT_EQ(Names(devices), QStringList({"TQ2105", "TQ3307", "TQ4620", "TQ5733", "TQ9150"}));
    // "early" comes before "TQ2105", so the catalogue's order ignores case.
    EXPECT_EQ(DriverNames(catalogue),
              QStringList({"early", "TQ2105", "TQ3307", "TQ4620", "TQ5733", "TQ8808", "TQ9150"}));
    // The hidden TQ8808 still has its driver, with a block size of 15.
    EXPECT_EQ(catalogue.GetDriverBlockSize("TQ8808"), 4 + 4 + 3 + 1 + 2 + 1);
}

TEST_F(DeviceListTest, WithoutColumnsNoFileIsRead) {
    InstallSampleCatalogue(tree);
    // The replacement settings file has no [Device Column Name] section, so not even the device
    // files are read.
    tree.Write("bin/rfcon.ini", "[Language]\nv=En\n");
    EXPECT_TRUE(List().empty());
    EXPECT_TRUE(catalogue.Drivers().empty());
}

TEST_F(DeviceListTest, FilesWithoutDescriptionOrClassAreListedEmpty) {
    tree.Write("Body/Blank.rfg", "[Driver]\n0=1,00\n");
    const std::vector<CICInfo> devices = List();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceClass, 0);
    // There is one empty text per column key, five here.
    EXPECT_EQ(devices[0].texts, QStringList({"", "", "", "", ""}));
}

TEST_F(DeviceListTest, BadFilesListAsFarAsTheyCan) {
    const QString fixtures = SourceFolder() + "/tests/data/devices/";
    CopyInto(tree, fixtures + "garbage.rfg", "Body/garbage.rfg");
    CopyInto(tree, fixtures + "huge.rfg", "Body/huge.rfg");
    // A file of bytes that are not text, 9 + 5000 + 4096 = 9105 bytes long.
    QByteArray binary = QByteArray::fromHex("00ff5b0a3d0d0a00c0") + QByteArray(5000, '\0');
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 37) & 0xFF);
    tree.Write("Body/binary.rfg", binary);
    tree.Write("Body/long.rfg", "[filter]\nv=2\n[Device_Description]\nS_P1_Col_Name=TQ7003\nS_P1_Col_Desc=" +
                                    QByteArray(5000, 'd') + "\n");

    const std::vector<CICInfo> devices = List();
    ASSERT_EQ(devices.size(), 4u);
    // Every bad file still yields a row, even one with no name.
    EXPECT_EQ(Names(devices), QStringList({"", "TQ7001", "TQ7002", "TQ7003"}));
    EXPECT_EQ(devices[1].deviceClass, 2);
    EXPECT_EQ(devices[1].texts, QStringList({"TQ7001", "Receiver", "", "", ""}));
    EXPECT_EQ(devices[2].deviceClass, INT_MAX);  // clamped, not wrapped
    // The 5000-character description comes back cut to 2047 characters.
    EXPECT_EQ(devices[3].texts[4], QString(2047, 'd'));
    // The bad files enter the catalogue as well.
    EXPECT_EQ(catalogue.Drivers().size(), 4u);
}

TEST(DeviceFilter, ClassBitsAgainstTheButtonMasks) {
    struct Row {
        int deviceClass;
        bool all, transmitters, receivers, transceivers;
    };
    // Classes act as bit sets. Class 1 passes the transmitter mask, 2 the receiver mask and 4 the
    // transceiver mask, while 3 passes the first two. "All" takes classes 1 to 4 but not 0 or 8.
    const Row rows[] = {
        {0, false, false, false, false}, {1, true, true, false, false}, {2, true, false, true, false},
        {3, true, true, true, false},    {4, true, false, false, true}, {8, false, false, false, false},
    };
    for (const Row& row : rows) {
        const CICInfo device{row.deviceClass, {}};
        EXPECT_EQ(PassesFilter(device, kFilterAll), row.all) << row.deviceClass;
        EXPECT_EQ(PassesFilter(device, kFilterTransmitters), row.transmitters) << row.deviceClass;
        EXPECT_EQ(PassesFilter(device, kFilterReceivers), row.receivers) << row.deviceClass;
        EXPECT_EQ(PassesFilter(device, kFilterTransceivers), row.transceivers) << row.deviceClass;
    }
}
