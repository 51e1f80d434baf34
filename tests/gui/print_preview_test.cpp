// The approval sheet on a page, and its print preview standing in for the
// main window: drawn into images at a known resolution, and driven through
// the real main window and parameters page on the staged engine.

#include "params/parameters_page.h"
#include "printing/print_frame.h"
#include "printing/sheet_drawing.h"
#include "shell/paramora_app.h"
#include "shell/stand_in.h"
#include "tests/gui/shell_fixture.h"
#include "tests/gui/staged_engine_test.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// ---- the sheet on a page

constexpr int kDpi = 144;  // ten twips a pixel
// At 144 dpi an inch is 144 pixels, which is also the height of the banner band.
constexpr int kInch = kDpi;
// The white margin, in pixels, left around the page.
constexpr int kBorder = 40;

// There are 1440 twips to an inch, so at 144 dpi Twips(1500) is 150 pixels and Twips(240) is 24.
// The division truncates.
int Twips(int twips) { return twips * kDpi / 1440; }

// An A4 page drawn in the middle of a larger white image, so that anything
// drawn past the page's edges shows.
struct Drawn {
    QImage image;
    QRect page;

    // Ink is any pixel darker than gray level 160.
    bool Ink(int x, int y) const { return qGray(image.pixel(x, y)) < 160; }
    // The first and last rows and columns of `area` with ink; nothing when it is blank.
    std::optional<QRect> InkBox(const QRect& area) const {
        // A default QRect is null, and uniting a null rectangle with another yields the other, so
        // the box grows from the first inked pixel.
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (Ink(x, y))
                    box |= QRect(x, y, 1, 1);
        // A box that is still null means the area has no ink.
        return box.isNull() ? std::nullopt : std::optional<QRect>(box);
    }
    // The tops of the stretches of rows with ink in `area`, with their width
    // of ink: one per line of text.
    std::vector<std::pair<int, int>> Lines(const QRect& area) const {
        std::vector<std::pair<int, int>> lines;
        bool inLine = false;
        // A line starts at a row with ink that follows a blank row or the area's top, and lasts
        // until the next blank row. Its width is that of its widest row.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::optional<QRect> row = InkBox(QRect(area.left(), y, area.width(), 1));
            if (row && !inLine)
                lines.push_back({y, row->width()});
            else if (row)
                lines.back().second = std::max(lines.back().second, row->width());
            inLine = row.has_value();
        }
        return lines;
    }
};

Drawn Draw(const ApprovalSheetText& text, const QPicture& banner) {
    const QSize a4 = QPageSize(QPageSize::A4).sizePixels(kDpi);
    // The image is the page plus kBorder on every side, with the page rectangle offset by kBorder.
    Drawn drawn{QImage(a4 + QSize(2 * kBorder, 2 * kBorder), QImage::Format_RGB32),
                QRect(QPoint(kBorder, kBorder), a4)};
    // Setting the image's resolution makes text measured in points draw at 144 dpi; 144 / 0.0254
    // is about 5669 dots per meter.
    drawn.image.setDotsPerMeterX(qRound(kDpi / 0.0254));
    drawn.image.setDotsPerMeterY(qRound(kDpi / 0.0254));
    drawn.image.fill(Qt::white);
    QPainter painter(&drawn.image);
    DrawApprovalSheet(painter, drawn.page, text, banner);
    return drawn;
}

ApprovalSheetData Sheet(int parameters, const QString& fileName = "/home/rf/Config/remote.efs") {
    ApprovalSheetData data{"TQ8808", fileName, "1.65.2", "1.1", 0x1A2B, 0x00F0, {}};
    for (int i = 0; i < parameters; ++i)
        data.parameters.push_back({QStringLiteral("Parameter%1").arg(i), i % 3 == 2, "433.92", "MHz"});
    return data;
}

void ExpectNothingOutsideThePage(const Drawn& drawn) {
    // The ink box over the whole image, border included, must lie inside the page.
    const std::optional<QRect> ink = drawn.InkBox(drawn.image.rect());
    ASSERT_TRUE(ink.has_value());
    EXPECT_TRUE(drawn.page.contains(*ink)) << "ink from (" << ink->left() << ", " << ink->top() << ") to ("
                                           << ink->right() << ", " << ink->bottom() << ")";
}

TEST(ApprovalSheetDrawing, BlocksSitWhereTheLayoutPutsThem) {
    const int parameters = 5;
    const ApprovalSheetText text = ComposeApprovalSheet(Sheet(parameters), QDate(2024, 5, 7));
    const QPicture banner = LoadApprovalSheetBanner();
    ASSERT_FALSE(banner.isNull());
    // A banner file that does not exist loads as a null picture.
    EXPECT_TRUE(LoadApprovalSheetBanner("/no/such/banner.pic").isNull());

    for (const bool withBanner : {true, false}) {
        SCOPED_TRACE(withBanner ? "banner" : "no banner");
        const Drawn drawn = Draw(text, withBanner ? banner : QPicture());
        const QRect& page = drawn.page;
        ExpectNothingOutsideThePage(drawn);

        // The banner: the page's width and its top inch; nothing without one.
        const std::optional<QRect> top = drawn.InkBox(QRect(page.left(), page.top(), page.width(), kInch));
        if (withBanner) {
            ASSERT_TRUE(top.has_value());
            // The banner reaches to within a tenth of the page width of both side edges.
            EXPECT_LT(top->left() - page.left(), page.width() / 10);
            EXPECT_GT(top->right() - page.left(), page.width() * 9 / 10);
        } else {
            EXPECT_FALSE(top.has_value());
        }

        // The title's box starts 1500 twips down; its letters a little below.
        const QRect below(page.left(), page.top() + kInch, page.width(), page.height() - kInch);
        const std::optional<QRect> sheet = drawn.InkBox(below);
        ASSERT_TRUE(sheet.has_value());
        // 1500 twips is 150 pixels; up to 12 pixels more allow for the space above the letters.
        EXPECT_GE(sheet->top() - page.top(), Twips(1500));
        EXPECT_LE(sheet->top() - page.top(), Twips(1500) + 12);
        // Every line starts 500 twips from the left edge.
        EXPECT_GE(sheet->left() - page.left(), Twips(500));
        EXPECT_LE(sheet->left() - page.left(), Twips(500) + 4);

        // The rules (lines 5, 8 and 9 + parameters), the widest lines, lie
        // whole pitches apart.
        std::vector<int> rules;
        const auto lines = drawn.Lines(below);
        const int widest =
            std::max_element(lines.begin(), lines.end(), [](auto a, auto b) { return a.second < b.second; })->second;
        for (const auto& [lineTop, width] : lines)
            if (width > widest * 95 / 100)
                rules.push_back(lineTop);
        ASSERT_EQ(rules.size(), 3u);
        const double pitch = (rules[1] - rules[0]) / 3.0;
        // The pitch must lie between 25 and 40 pixels.
        EXPECT_GE(pitch, Twips(200 + 50));  // at least the character height and the gap
        EXPECT_LE(pitch, Twips(400));
        EXPECT_NEAR(rules[2] - rules[1], (parameters + 1) * pitch, 1.0);
    }
}

TEST(ApprovalSheetDrawing, ASheetTooLongOrTooWideShrinksIntoThePage) {
    struct Row {
        const char* name;
        ApprovalSheetData data;
        bool tall;
    };
    const Row rows[] = {
        {"sixty parameters", Sheet(60), true},
        {"a long file name", Sheet(5, "/home/rf/" + QString(150, u'x') + ".efs"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Drawn drawn = Draw(ComposeApprovalSheet(row.data, QDate(2024, 5, 7)), LoadApprovalSheetBanner());
        ExpectNothingOutsideThePage(drawn);
        // Out to where a printer stops at the edge that was too near, not
        // beyond, and still clear of the banner.
        const QRect& page = drawn.page;
        const std::optional<QRect> sheet =
            drawn.InkBox(QRect(page.left(), page.top() + kInch, page.width(), page.height() - kInch));
        ASSERT_TRUE(sheet.has_value());
        // 24 pixels at this resolution.
        const int printerMargin = Twips(240);
        EXPECT_LE(sheet->bottom(), page.bottom() - printerMargin);
        EXPECT_LE(sheet->right(), page.right() - printerMargin);
        // How near the shrunk sheet comes to the edge it was too large for: the bottom edge for
        // the tall sheet, the right edge for the wide one.
        const int reached = row.tall ? page.bottom() - sheet->bottom() : page.right() - sheet->right();
        // The sheet shrinks only as much as needed, ending within 30 pixels (Twips(300)) beyond
        // the printer margin.
        EXPECT_LT(reached, printerMargin + Twips(300));
        // The sheet stays below the banner's inch.
        EXPECT_GT(sheet->top(), page.top() + kInch);
    }
}

TEST(ApprovalSheetDrawing, ALongFileNameShrinksOnlyItsOwnLine) {
    const auto draw = [](const QString& fileName) {
        return Draw(ComposeApprovalSheet(Sheet(5, fileName), QDate(2024, 5, 7)), LoadApprovalSheetBanner());
    };
    const Drawn plain = draw("/home/rf/Config/remote.efs");
    const Drawn longName = draw("/home/rf/" + QString(150, u'x') + ".efs");
    ExpectNothingOutsideThePage(longName);
    const QRect& page = plain.page;
    const QRect below(page.left(), page.top() + kInch, page.width(), page.height() - kInch);
    const auto plainLines = plain.Lines(below);
    const auto longLines = longName.Lines(below);
    // Both drawings have the same number of lines, so they can be compared one by one.
    ASSERT_EQ(longLines.size(), plainLines.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < plainLines.size(); ++i)
        if (longLines[i] != plainLines[i])
            changed.push_back(i);
    // Only the file name's line, wider, out to where a printer stops.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_GT(longLines[changed[0]].second, plainLines[changed[0]].second);
    const std::optional<QRect> sheet = longName.InkBox(below);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_LE(sheet->right(), page.right() - Twips(240));
}

// ---- the preview in place of the main window

CPrintFrame* ShownPreview() {
    // Returns the first visible print frame among the top-level windows, or null when none is
    // shown.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<CPrintFrame*>(window); frame && frame->isVisible())
            return frame;
    return nullptr;
}

// Closed windows go at the next turn of the event loop.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

int PdfPageCount(const QString& path) {
    QFile file(path);
    // Gives -1 when the file cannot be opened or is not a PDF; the tests take that as nothing
    // printed.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Read as Latin-1 so that each byte maps to one character and the regular expression can scan
    // past the binary parts.
    const QString pdf = QString::fromLatin1(file.readAll());
    if (!pdf.startsWith("%PDF"))
        return -1;
    int pages = 0;
    // Counts page objects: "/Type /Page" followed by anything but "s", which leaves out the
    // "/Pages" tree nodes.
    for (auto matches = QRegularExpression(R"(/Type\s*/Page[^s])").globalMatch(pdf); matches.hasNext(); matches.next())
        ++pages;
    return pages;
}

class PrintPreviewTest : public StagedEngineTest {
protected:
    void SetUp() override {
        StagedEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        page = new CParametersPage(state, sink, *session);
        // Every PDF save request is recorded and answered with pdfAnswer.
        page->SetSaveFileChooser([this](QWidget*, const SaveFileRequest& request) {
            asked.push_back(request);
            return pdfAnswer;
        });
        dlg = std::make_unique<CParamoraDlg>(
            state, sink, SheetPages{{new CountingPage, new CountingPage, page, new CountingPage}, page, nullptr},
            nullptr);
        state.CurrentDevice = "TQ3307";
        page->OnDeviceChange();
        project = QDir(projects.path()).filePath("remote.efs");
        state.CurrentProjectPath = project;
        set->OpenProject(true, false);
        // The project is saved before the preview opens, so printing does not first ask to save
        // unsaved changes.
        ASSERT_TRUE(set->SaveProject(project));
        // Shows the third page, the parameters page, whose Print button opens the preview.
        dlg->Sheet().SetActivePage(2);
        dlg->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        // A preview left open by a failing test is closed and deleted, so the next test starts
        // without one.
        if (CPrintFrame* frame = ShownPreview())
            frame->close();
        DeleteClosedWindows();
    }

    CPrintFrame* OpenPreview() {
        // Clicking Print shows the preview in place of the main window, which must then be hidden.
        page->PrintButton()->click();
        CPrintFrame* frame = ShownPreview();
        EXPECT_NE(frame, nullptr);
        EXPECT_FALSE(dlg->isVisible());
        QCoreApplication::processEvents();
        return frame;
    }

    static QPushButton* Button(CPrintFrame* frame, const char* name) {
        auto* button = frame->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }

    CParametersPage* page = nullptr;
    std::unique_ptr<CParamoraDlg> dlg;
    QString project;
    std::vector<SaveFileRequest> asked;
    QString pdfAnswer;
};

TEST_F(PrintPreviewTest, EveryWayOutBringsTheMainWindowBack) {
    const QString printed = QDir(projects.path()).filePath("printed.pdf");
    struct Row {
        const char* name;
        std::function<void(CPrintFrame*)> leave;
        bool asksToPrint;
        int printedPages;  // -1: nothing printed
        std::vector<QString> messages;
    };
    bool mainShownWhenAsked = false;
    // The print dialog's part: printing to a PDF file, or cancelled.
    const auto print = [&](bool accept, const QString& output) {
        // The inner lambdas copy accept and output because they outlive this call to print;
        // mainShownWhenAsked and the fixture are captured by reference.
        return [&, accept, output](CPrintFrame* frame) {
            // The installed print dialog records whether the main window is visible when it is
            // asked, sends the output to a PDF file and returns the row's answer.
            frame->SetPrintDialog([&, accept, output](QPrinter& printer, QWidget*) {
                mainShownWhenAsked = dlg->isVisible();
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(output);
                return accept;
            });
            Button(frame, "Print")->click();
        };
    };
    // Only the last row prints to printed.pdf, so for every row before it the file does not exist
    // yet and PdfPageCount gives -1.
    const Row rows[] = {
        {"Close", [&](CPrintFrame* frame) { Button(frame, "Close")->click(); }, false, -1, {}},
        {"the window's close box", [](CPrintFrame* frame) { frame->close(); }, false, -1, {}},
        {"PRINT, print dialog cancelled", print(false, printed), true, -1, {}},
        {"PRINT to where nothing can be written",
         print(true, QDir(projects.path()).filePath("missing/printed.pdf")),
         true,
         -1,
         {"S_P3_PrintFailed"}},
        {"PRINT", print(true, printed), true, 1, {}},
    };
    // One print after another, as a user prints a second time.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mainShownWhenAsked = false;
        sink.Clear();
        QPointer<CPrintFrame> frame = OpenPreview();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->windowTitle(), state.language.Lookup("S_P3_Print"));
        row.leave(frame);
        EXPECT_TRUE(dlg->isVisible());
        DeleteClosedWindows();
        // Running the deferred deletions deletes the closed frame, which clears the QPointer.
        EXPECT_FALSE(frame);
        EXPECT_EQ(mainShownWhenAsked, row.asksToPrint);  // the print dialog stands over the main window
        EXPECT_EQ(PdfPageCount(printed), row.printedPages);
        EXPECT_EQ(sink.Texts(), row.messages);
        // Printing never marks the project as modified.
        EXPECT_FALSE(set->IsModified());
    }
}

TEST_F(PrintPreviewTest, OnePageDrawnByTheParametersPageWithZoomSteps) {
    CPrintFrame* frame = OpenPreview();
    ASSERT_NE(frame, nullptr);
    for (const auto& [name, key] : {std::pair{"Print", "S_P3_Print"},
                                    {"ZoomIn", "S_P3_ZoomIn"},
                                    {"ZoomOut", "S_P3_ZoomOut"},
                                    {"Close", "S_P3_Close"},
                                    {"SavePdf", "S_P3_SavePdf"}})
        EXPECT_EQ(Button(frame, name)->text(), state.language.Lookup(key));
    QPrintPreviewWidget* preview = frame->Preview();
    EXPECT_EQ(preview->pageCount(), 1);
    // The page drawn through the main window carries the sheet's lines.
    const QImage shown = preview->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);

    // The whole page, then two steps each twice as close, and back.
    EXPECT_EQ(preview->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_FALSE(Button(frame, "ZoomOut")->isEnabled());
    // The fit-to-page factor is the base for the zoom steps.
    const double wholePage = preview->zoomFactor();
    Button(frame, "ZoomIn")->click();
    Button(frame, "ZoomIn")->click();
    EXPECT_FALSE(Button(frame, "ZoomIn")->isEnabled());
    // Two steps in give four times the whole-page factor, and ZoomIn is disabled at that limit.
    EXPECT_DOUBLE_EQ(preview->zoomFactor(), 4 * wholePage);
    Button(frame, "ZoomOut")->click();
    EXPECT_DOUBLE_EQ(preview->zoomFactor(), 2 * wholePage);
    Button(frame, "ZoomOut")->click();
    // Stepping out from twice the whole page returns to fit-in-view rather than to a fixed factor.
    EXPECT_EQ(preview->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_TRUE(Button(frame, "ZoomIn")->isEnabled());
    EXPECT_FALSE(Button(frame, "ZoomOut")->isEnabled());
}

TEST_F(PrintPreviewTest, SaveAsPdfKeepsThePreview) {
    CPrintFrame* frame = OpenPreview();
    ASSERT_NE(frame, nullptr);
    pdfAnswer = QDir(projects.path()).filePath("sheet.pdf");
    Button(frame, "SavePdf")->click();
    EXPECT_EQ(PdfPageCount(pdfAnswer), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, state.language.Lookup("S_P3_SavePdf"));
    EXPECT_EQ(asked[0].folder, QDir(projects.path()).filePath("remote.pdf"));  // beside the project, named after it
    EXPECT_EQ(asked[0].defaultSuffix, "pdf");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(sink.Messages().empty());

    pdfAnswer = QDir(projects.path()).filePath("missing/sheet.pdf");
    Button(frame, "SavePdf")->click();
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err62"});
    // The path that failed is passed as the message's argument.
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{pdfAnswer});

    pdfAnswer.clear();  // cancelled
    Button(frame, "SavePdf")->click();
    // An empty answer cancels: a third request is recorded, no new message appears and the preview
    // stays open.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(sink.Messages().size(), 1u);
    EXPECT_TRUE(frame->isVisible());
}

TEST(StandIn, TheMainWindowsLoopOutlivesItsStandIn) {
    TempTree tree;
    RecordingSink sink;
    // The application gets a program path inside the temporary tree and reports its messages to
    // the sink.
    CParamoraApp app(tree.Path("bin/paramora"), &sink);
    QStringList steps;
    CParamoraApp::Startup startup;
    startup.MakePages = [](AppState&) {
        return SheetPages{{new CountingPage, new CountingPage, new CountingPage, new CountingPage}};
    };
    startup.MainWindowReady = [&steps](CParamoraDlg& dlg) {
        // Each step runs from a zero timer, so the main window's event loop is already running
        // when it fires.
        QTimer::singleShot(0, &dlg, [&steps, &dlg] {
            auto* standIn = new QWidget;
            ShowInPlaceOfMainWindow(dlg, standIn);
            steps << (dlg.isVisible() ? "main shown" : "main hidden");
            // The main window runs modally; hidden, it must not block its stand-in.
            steps << (QApplication::activeModalWidget() ? "stand-in blocked" : "stand-in usable");
            QTimer::singleShot(0, standIn, [&steps, &dlg, standIn] {
                standIn->close();
                steps << (dlg.isVisible() ? "main back" : "main still hidden");
                QTimer::singleShot(0, &dlg, [&steps, &dlg] {
                    steps << "closed";
                    // Rejecting the main window ends its loop, which lets InitInstance return.
                    dlg.reject();
                });
            });
        });
    };
    // Hiding the main window must not end its loop, which is the program's.
    ASSERT_TRUE(app.InitInstance(startup));
    EXPECT_EQ(steps, QStringList({"main hidden", "stand-in usable", "main back", "closed"}));
}

}  // namespace
