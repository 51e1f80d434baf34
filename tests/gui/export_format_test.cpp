// The parameters page's export button: the format follows the file type
// chosen in its dialog.

#include "fwlibs/intel_hex.h"
#include "params/parameters_page.h"
#include "tests/gui/staged_engine_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>

#include <gtest/gtest.h>

TEST_F(StagedEngineTest, ExportButtonWritesTheFormatOfTheChosenFileType) {
    CParametersPage page(state, sink, *session);
    state.CurrentDevice = QStringLiteral("TQ3307");
    page.OnDeviceChange();
    state.CurrentProjectPath = QDir(projects.path()).filePath("TQ3307_Noname1.efs");
    set->OpenProject(true, false);
    page.OnSetActive();
    QString answer;
    QString filter;
    // The chooser stands in for the save dialog. It keeps the filter the page offered and returns
    // whatever path answer holds at the moment of the click, so each export below picks its format
    // from that path's extension.
    page.SetSaveFileChooser([&](QWidget*, const SaveFileRequest& request) {
        filter = request.filter;
        return answer;
    });
    // Reads back the file the last export wrote; a failed open is reported with the path.
    auto read = [&] {
        QFile file(answer);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << answer.toStdString();
        return file.readAll();
    };

    answer = QDir(projects.path()).filePath("image.h");
    page.ExportButton()->click();
    for (const char* type : {"*.asm", "*.h", "*.hex", "*.json"})
        EXPECT_TRUE(filter.contains(type)) << type;
    const QByteArray header = read();
    EXPECT_TRUE(header.contains("static const uint8_t TQ3307_image[32]")) << header.toStdString();
    // Kept from the header export so that the Intel HEX export can be checked against the same
    // program image.
    const QByteArray image = state.ProgramImage;

    answer = QDir(projects.path()).filePath("image.hex");
    page.ExportButton()->click();
    intel_hex::Image hex;
    std::string error;
    ASSERT_TRUE(intel_hex::Read(read().toStdString(), 1 << 20, hex, error)) << error;
    // The bytes decoded from the HEX file must equal the program image exactly.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(hex.bytes.data()), qsizetype(hex.bytes.size())), image);

    answer = QDir(projects.path()).filePath("image.json");
    page.ExportButton()->click();
    EXPECT_TRUE(QJsonDocument::fromJson(read()).isObject());

    answer = QDir(projects.path()).filePath("table.asm");
    page.ExportButton()->click();
    EXPECT_TRUE(read().startsWith("TQ3307_ParamTab:\r\n"));
    // None of the four exports may have raised a message.
    EXPECT_TRUE(sink.Messages().empty());
}
