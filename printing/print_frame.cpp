/*
 * Builds the print preview window and funnels every output through one drawing path. The
 * constructor sets the printer to full-page A4 before creating the preview on it, then lays out
 * the bar and wires the buttons. The preview's repaint, OnPrint and OnSavePdf all end in Draw,
 * which sends a DrawApprovalSheetEvent to the main window so that window's handler paints on the
 * given painter and page. Zoom keeps a step from 0 to kMaxZoomStep: step 0 fits the whole page,
 * and each higher step doubles the factor remembered at step 0.
 */
#include "printing/print_frame.h"

#include "printing/sheet_drawing.h"
#include "shell/custom_events.h"
#include "shell/language_table.h"
#include "shell/message_sink.h"
#include "shell/page_layout.h"
#include "shell/stand_in.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The default PrintDialog: the modal dialog writes the user's choices straight into the printer it
// was given, so accepting it leaves the printer ready to draw on.
bool AskWithPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QPushButton* BarButton(QWidget* bar, const char* name, const QString& text) {
    auto* button = new QPushButton(text, bar);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

// m_preview stays null through the initialiser list because the preview must be built on the
// printer only after the printer's page setup below.
CPrintFrame::CPrintFrame(QWidget& mainWindow, const CLanguageTable& language, MessageSink& sink,
                         PdfPathChooser choosePdfPath)
    : m_mainWindow(mainWindow),
      m_sink(sink),
      m_choosePdfPath(std::move(choosePdfPath)),
      m_printDialog(AskWithPrintDialog),
      m_printer(QPrinter::HighResolution),
      m_bar(new QWidget(this)),
      m_print(BarButton(m_bar, "Print", language.Lookup(QStringLiteral("S_P3_Print")))),
      m_zoomIn(BarButton(m_bar, "ZoomIn", language.Lookup(QStringLiteral("S_P3_ZoomIn")))),
      m_zoomOut(BarButton(m_bar, "ZoomOut", language.Lookup(QStringLiteral("S_P3_ZoomOut")))),
      m_close(BarButton(m_bar, "Close", language.Lookup(QStringLiteral("S_P3_Close")))),
      m_savePdf(BarButton(m_bar, "SavePdf", language.Lookup(QStringLiteral("S_P3_SavePdf")))),
      m_preview(nullptr) {
    setWindowTitle(language.Lookup(QStringLiteral("S_P3_Print")));
    setWindowIcon(mainWindow.windowIcon());
    resize(800, 600);
    move(mainWindow.frameGeometry().center() - rect().center());

    // The sheet is laid out from the paper's corner, so the preview, the
    // paper and the PDF agree whatever margins a printer keeps.
    m_printer.setFullPage(true);
    m_printer.setPageLayout(ApprovalSheetPageLayout());
    // Built after setFullPage and the A4 layout, so even the first repaint shows the page the
    // paper and the PDF will get.
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("Preview"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { DrawOn(*printer); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_preview, 1);
    PlaceButtons();

    connect(m_print, &QPushButton::clicked, this, &CPrintFrame::OnPrint);
    connect(m_zoomIn, &QPushButton::clicked, this, [this] { Zoom(m_zoomStep + 1); });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { Zoom(m_zoomStep - 1); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_savePdf, &QPushButton::clicked, this, &CPrintFrame::OnSavePdf);
    // Starts at the whole page, which also disables Zoom out and records the fit factor as the
    // base for later steps.
    Zoom(0);
}

void CPrintFrame::PlaceButtons() {
    // Buttons of 36 x 12 dialog units, 11 apart, on a bar 18 high; a text
    // that needs more room widens its button instead of being cut.
    const DialogUnits units(m_bar->fontMetrics());
    // Dialog units follow the bar's font, so a larger font gives larger buttons and a taller bar
    // alike.
    const QRect first = units.Rect(5, 3, 36, 12);
    const int gap = units.Size(11, 0).width();
    int x = first.left();
    // The list's order is the left-to-right order on the bar.
    for (QPushButton* button : {m_print, m_zoomIn, m_zoomOut, m_close, m_savePdf}) {
        const int width = qMax(first.width(), button->sizeHint().width());
        button->setGeometry(x, first.top(), width, first.height());
        x += width + gap;
    }
    m_bar->setFixedHeight(units.Size(0, 18).height());
    // x ends one gap past the last button, so the bar never gets narrower than all the buttons.
    m_bar->setMinimumWidth(x);
}

// The whole-page factor is read only while still at step 0, before moving away. For example, if a
// fitted page shows at 0.5, step 2 gives 0.5 × 4 = 2.0; asking for step 3 is clamped to 2.
void CPrintFrame::Zoom(int step) {
    if (m_zoomStep == 0)
        m_wholePageZoom = m_preview->zoomFactor();
    m_zoomStep = qBound(0, step, kMaxZoomStep);
    if (m_zoomStep == 0)
        m_preview->fitInView();
    else
        m_preview->setZoomFactor(m_wholePageZoom * (1 << m_zoomStep));
    m_zoomIn->setEnabled(m_zoomStep < kMaxZoomStep);
    m_zoomOut->setEnabled(m_zoomStep > 0);
}

// Nothing is painted here: sendEvent delivers synchronously, so the main window's handler has
// finished drawing by the time it returns.
void CPrintFrame::Draw(QPainter& painter, const QRect& page) {
    events::DrawApprovalSheetEvent draw(painter, page);
    QCoreApplication::sendEvent(&m_mainWindow, &draw);
}

bool CPrintFrame::DrawOn(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // With a full-page printer this rectangle starts at the paper's corner, in device pixels.
    Draw(painter, QRect(0, 0, printer.width(), printer.height()));
    return painter.end();
}

void CPrintFrame::OnPrint() {
    // Printing leaves the preview, as every way out of it does; the print
    // dialog then stands over the main window, and cancelling it changes
    // nothing.
    close();
    // A cancelled dialog short-circuits, so no message appears; S_P3_PrintFailed shows only when
    // the painter cannot begin or end on the printer.
    if (m_printDialog(m_printer, &m_mainWindow) && !DrawOn(m_printer))
        m_sink.Show({QStringLiteral("S_P3_PrintFailed")});
}

void CPrintFrame::OnSavePdf() {
    // An empty path means the user cancelled, and nothing is written.
    const QString path = m_choosePdfPath(this);
    if (path.isEmpty())
        return;
    // The PDF uses the printer's page layout, so it matches the preview; on failure S_Err62 names
    // the path.
    if (!WriteSheetPdf(path, m_printer.pageLayout(),
                       [this](QPainter& painter, const QRect& page) { Draw(painter, page); }))
        m_sink.Show({QStringLiteral("S_Err62"), {path}});
}

CPrintFrame* StartPrintPreview(QWidget& mainWindow, const CLanguageTable& language, MessageSink& sink,
                               CPrintFrame::PdfPathChooser choosePdfPath) {
    // The frame has no parent widget, so it lives outside the main window's child list.
    auto* frame = new CPrintFrame(mainWindow, language, sink, std::move(choosePdfPath));
    ShowInPlaceOfMainWindow(mainWindow, frame);
    return frame;
}
