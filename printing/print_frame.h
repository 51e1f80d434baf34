#pragma once
// The print preview of the option approval sheet: a window of its own that
// stands in for the main window while it is up (shell/stand_in.h), with a
// bar of five buttons over a one-page preview. The sheet is drawn by whoever
// answers DrawApprovalSheetEvent on the main window (the parameters page,
// with the data it took when the user pressed Print); this window asks for
// it on the preview, on paper and in a PDF. UI thread only.

#include <QPrinter>
#include <QWidget>

#include <functional>

class CLanguageTable;
class MessageSink;
class QPainter;
class QPrintPreviewWidget;
class QPushButton;

class CPrintFrame : public QWidget {
    Q_OBJECT
public:
    // Asks where to save the PDF: the path, empty when the user cancelled.
    using PdfPathChooser = std::function<QString(QWidget* parent)>;
    // Asks for the printer's settings; true to print. The platform's print
    // dialog unless replaced.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;

    // Closest zoom: the whole page, then two steps, each twice as close.
    static constexpr int kMaxZoomStep = 2;

    CPrintFrame(QWidget& mainWindow, const CLanguageTable& language, MessageSink& sink, PdfPathChooser choosePdfPath);

    void SetPrintDialog(PrintDialog dialog) { m_printDialog = std::move(dialog); }
    QPrintPreviewWidget* Preview() const { return m_preview; }
    int ZoomStep() const { return m_zoomStep; }

private:
    // The sheet on one page of the printer; false when the printer cannot
    // be drawn on.
    bool DrawOn(QPrinter& printer);
    void Draw(QPainter& painter, const QRect& page);
    void PlaceButtons();
    void Zoom(int step);
    void OnPrint();
    void OnSavePdf();

    QWidget& m_mainWindow;
    MessageSink& m_sink;
    PdfPathChooser m_choosePdfPath;
    PrintDialog m_printDialog;
    QPrinter m_printer;
    QWidget* m_bar;
    QPushButton* m_print;
    QPushButton* m_zoomIn;
    QPushButton* m_zoomOut;
    QPushButton* m_close;
    QPushButton* m_savePdf;
    QPrintPreviewWidget* m_preview;
    int m_zoomStep = 0;
    double m_wholePageZoom = 1;
};

// Print start: the preview in place of the main window, which comes back
// when it closes. The window deletes itself.
CPrintFrame* StartPrintPreview(QWidget& mainWindow, const CLanguageTable& language, MessageSink& sink,
                               CPrintFrame::PdfPathChooser choosePdfPath);
