// The user-specified data of the sample devices: each section opens with its
// defaults, and the items it makes lie inside the register image without
// overlapping one another.

#include "devices/driver_catalogue.h"
#include "tests/params/params_fixture.h"
#include "userdata/user_data_form.h"

namespace {

// Runs the form over the device files of the staged program folder rather than over small fixtures
// written by the test.
class SampleUserDataTest : public ParamsTest {
protected:
    // The folders a program at bin/paramora in the stage would compute for itself.
    SampleUserDataTest() { state.folders = ComputeFolders(StagedProgramFolder() + QStringLiteral("/paramora")); }

    // OnDeviceChange comes before OpenNewProject, so the new project is made with the new device's
    // parameters.
    void Select(const QString& device) {
        state.CurrentDevice = device;
        set->OnDeviceChange();
        OpenNewProject();
    }

    // Every group the device offers at its longest length, then OK.
    std::vector<UserDataItem> LongestItems() {
        CSpecialDataForm form(state, sink, *set);
        form.Open();
        // Only a device whose groups can be chosen has the device ID group as well; otherwise
        // group 0, the packet address, is the only one.
        const int groups = form.GroupsChoosable() ? 2 : 1;
        for (int g = 0; g < groups; ++g) {
            const auto group = CSpecialDataForm::Group(g);
            EXPECT_FALSE(form.State(group).seedText.isEmpty()) << g;
            form.SetChecked(group, true);
            // The last length entry is taken as the longest, so each item claims the most room it
            // can.
            form.ChooseLength(group, int(form.State(group).lengths.size()) - 1);
            EXPECT_TRUE(form.SetExpression(group, QStringLiteral("N+1")));
        }
        EXPECT_TRUE(form.Accept());
        QString reason;
        const auto items = DecodeUserDataRecord(state.UserSpecifiedData, &reason);
        EXPECT_TRUE(items) << reason.toStdString();
        EXPECT_EQ(int(items.value_or(std::vector<UserDataItem>()).size()), groups);
        return items.value_or(std::vector<UserDataItem>());
    }
};

}  // namespace

TEST_F(SampleUserDataTest, ItemsLieInsideTheImage) {
    struct Row {
        const char* device;
        int contentEntry;  // the TQ3307's modulation, which chooses the section
    };
    const Row rows[] = {{"TQ8808", -1}, {"TQ4620", -1}, {"TQ3307", 0}, {"TQ3307", 1}};
    for (const Row& row : rows) {
        const QString device = QString::fromLatin1(row.device);
        SCOPED_TRACE(row.device + std::to_string(row.contentEntry));
        ASSERT_TRUE(HasUserSpecifiedData(state.folders.DeviceFolders, device));
        Select(device);
        if (row.contentEntry >= 0)
            set->ChooseEntry(0, row.contentEntry);
        // Cleared so the form opens with the section's defaults rather than the previous row's
        // record.
        state.UserSpecifiedData.clear();
        const int imageLength = ReadImageLength(state.folders.DeviceFolders, device);
        int previousEnd = 0;
        for (const UserDataItem& item : LongestItems()) {
            EXPECT_GE(int(item.addr), previousEnd);
            // Items must not overlap and must fit the image, with bits rounded up to whole bytes.
            // For example, 16 bits at 0x40 end at 0x42, the next item may start there at the
            // earliest, and that end must not pass the image length.
            previousEnd = int(item.addr) + (item.bits + 7) / 8;
            EXPECT_LE(previousEnd, imageLength);
        }
        // Opening and accepting with the sample files produces no message.
        EXPECT_EQ(sink.Texts(), std::vector<QString>{});
    }
    // TQ2105 is a sample without user-specified data.
    EXPECT_FALSE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ2105"));
}

TEST_F(SampleUserDataTest, Tq8808OffersSixteenBitsForBothGroups) {
    Select("TQ8808");
    CSpecialDataForm form(state, sink, *set);
    form.Open();
    for (auto group : {CSpecialDataForm::PacketAddress, CSpecialDataForm::DeviceId})
        EXPECT_TRUE(form.State(group).lengths.contains("16")) << group;
}
