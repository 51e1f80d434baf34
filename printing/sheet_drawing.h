#pragma once
// The approval sheet on paper: its banner and its text placed at fixed
// distances in twips (1/1440 inch) from the page's top-left corner, on any
// paint device (a printer, the preview, a PDF, an image), scaled to the
// device's resolution.

#include "printing/approval_sheet.h"

#include <QPageLayout>
#include <QPicture>
#include <QRect>

#include <functional>

class QPainter;

// The banner the program ships, a vector picture in its resources; a null
// picture when it cannot be loaded.
QPicture LoadApprovalSheetBanner(const QString& path = QStringLiteral(":/printing/approval_banner.pic"));

// Draws the sheet on `page` (in device pixels): the banner across its width
// and one inch high, then the title, the date, the body and the footer. A
// null banner leaves its inch empty. A body line that would come closer to
// the page's right edge than a printer can print shrinks alone until it keeps
// that distance; a sheet that would reach too near the bottom (or a title
// too near the right) shrinks as a whole below the banner.
void DrawApprovalSheet(QPainter& painter, const QRect& page, const ApprovalSheetText& text, const QPicture& banner);
// The same with today's date and the shipped banner.
void DrawApprovalSheet(QPainter& painter, const QRect& page, const ApprovalSheetData& data);

// A4 upright without margins: the sheet is laid out from the paper's
// corner, whatever a printer can reach.
QPageLayout ApprovalSheetPageLayout();

using SheetPainter = std::function<void(QPainter& painter, const QRect& page)>;
// Writes one page as a PDF, through a temporary file renamed over `path`:
// false when it cannot be written, and then a file that was there stays.
bool WriteSheetPdf(const QString& path, const QPageLayout& layout, const SheetPainter& draw);
