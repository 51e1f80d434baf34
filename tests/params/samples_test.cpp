// The sample catalogue: every device's parameters load, build and read back
// without a message, and an image read back builds the same image again.

#include "devices/device_file.h"
#include "tests/params/params_fixture.h"

#include <QFileInfo>

namespace {

class SampleDevicesTest : public ParamsTest {
protected:
    // The base constructor set folders from the temporary tree; these folders are replaced with
    // ones under the staged program's "paramora" folder, which holds the sample catalogue.
    SampleDevicesTest() { state.folders = ComputeFolders(StagedProgramFolder() + QStringLiteral("/paramora")); }

    QStringList Devices() const {
        // Each device is named by its file's complete base name, so the name keeps any dots except
        // the last one.
        QStringList names;
        for (const QString& path : ListDeviceFiles(state.folders.DeviceFolders))
            names << QFileInfo(path).completeBaseName();
        return names;
    }
    void Select(const QString& device) {
        state.CurrentDevice = device;
        set->OnDeviceChange();
        // A new project right after the device change puts every parameter at its default.
        OpenNewProject();
    }
    QStringList Texts() const {
        QStringList texts;
        // One "listname=text" line per visible control, in page order, so two states can be
        // compared as lists.
        set->ForEachVisible([&](CPSCtrl& control) { texts << control.GetListName() + u'=' + control.GetText(); });
        return texts;
    }
    // Builds the program image, loads it back as a chip read does, and builds again.
    void RoundTrip(const QString& device, bool sameTexts) {
        const QStringList before = Texts();
        ASSERT_TRUE(set->BuildProgramImage()) << device.toStdString();
        ASSERT_EQ(sink.Texts(), std::vector<QString>{}) << device.toStdString();  // every field written
        const QByteArray image = state.ProgramImage;
        // Read-back mode is on only while the image loads, as during a chip read, and is switched
        // off before anything is built again.
        set->SetReadBackMode(true);
        set->LoadImage(View(image), false);
        set->SetReadBackMode(false);
        if (sameTexts) {
            EXPECT_EQ(Texts(), before) << device.toStdString();
        }
        ASSERT_TRUE(set->BuildProgramImage()) << device.toStdString();
        // Compared as hex with spaces, so a failure shows which byte differs.
        EXPECT_EQ(state.ProgramImage.toHex(' '), image.toHex(' ')) << device.toStdString();
    }
};

}  // namespace

TEST_F(SampleDevicesTest, DefaultConfigurationsRoundTripWithoutMessages) {
    const QStringList devices = Devices();
    // The catalogue holds six sample devices, and each one is checked below.
    ASSERT_EQ(devices.size(), 6);
    for (const QString& device : devices) {
        Select(device);
        // More than ten controls, so an empty or truncated page fails here.
        EXPECT_GT(set->ControlCount(), 10) << device.toStdString();
        // With the defaults, reading the image back must also give back the same texts.
        RoundTrip(device, true);
        EXPECT_TRUE(set->CrcCheck()) << device.toStdString();
        EXPECT_EQ(sink.Texts(), std::vector<QString>{}) << device.toStdString();
        sink.Clear();
    }
}

TEST_F(SampleDevicesTest, OtherSelectionsRoundTrip) {
    for (const QString& device : Devices()) {
        Select(device);
        // The last entry of every list, in page order, as a user would pick them.
        for (int position = 0; position < set->ControlCount(); ++position) {
            // The cast gives null for controls that are not lists, which are then skipped.
            auto* list = dynamic_cast<CPSComBox*>(set->ControlAt(position));
            if (list && list->IsVisible() && list->ListWindowEnabled())
                set->ChooseEntry(position, int(list->Entries().size()) - 1);
        }
        // With other selections only the rebuilt image is compared, not the texts.
        RoundTrip(device, false);
        EXPECT_EQ(sink.Texts(), std::vector<QString>{}) << device.toStdString();
        sink.Clear();
    }
}

TEST_F(SampleDevicesTest, ProjectsWithOtherValuesOpenAsSaved) {
    for (const QString& device : Devices()) {
        SCOPED_TRACE(device.toStdString());
        Select(device);
        // Lists at their last entry, then entries at the first small number
        // they take other than their default.
        for (int position = 0; position < set->ControlCount(); ++position) {
            auto* list = dynamic_cast<CPSComBox*>(set->ControlAt(position));
            if (list && list->IsVisible() && list->ListWindowEnabled())
                set->ChooseEntry(position, int(list->Entries().size()) - 1);
        }
        int entriesChanged = 0;
        for (int position = 0; position < set->ControlCount(); ++position) {
            auto* entry = dynamic_cast<CPSMaskEdit*>(set->ControlAt(position));
            if (!entry || !entry->IsVisible() || entry->IsDisabled())
                continue;
            const QString original = entry->GetText();
            bool changed = false;
            // Tries small values in turn until the entry accepts one that differs from its
            // original text. A rejected value makes LeaveEntry fail.
            for (const char* candidate : {"1", "2", "3", "10", "100"}) {
                set->TypeText(position, candidate);
                if (set->LeaveEntry(position) && entry->GetText() != original) {
                    changed = true;
                    break;
                }
            }
            // When no candidate took, the original is typed back, so the entry is not left holding
            // a rejected value.
            if (!changed) {
                set->TypeText(position, original);
                ASSERT_TRUE(set->LeaveEntry(position)) << entry->GetListName().toStdString();
            }
            entriesChanged += changed;
        }
        // At least one entry per device must end up away from its default, or the save would prove
        // nothing.
        EXPECT_GT(entriesChanged, 0);
        const QStringList saved = Texts();
        const QString path = tree.Path("Config/" + device + ".efs");
        ASSERT_TRUE(set->SaveProject(path));

        // A fresh parameter set, as after a restart.
        NewSet();
        state.CurrentProjectPath = path;
        // The fresh set must learn the device before the project is opened; the path is set first
        // because OpenProject reads it from the state.
        set->OnDeviceChange();
        set->OpenProject(true, false);
        EXPECT_EQ(Texts(), saved);
        EXPECT_TRUE(set->CrcCheck());
        EXPECT_EQ(sink.Texts(), std::vector<QString>{});
        sink.Clear();
    }
}
