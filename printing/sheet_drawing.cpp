#include "printing/sheet_drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

// Distances in twips from the page's top-left corner.
constexpr double kTwipsPerInch = 1440;
constexpr double kLeftMargin = 500;
constexpr double kTitleLeft = 3000;
constexpr double kTitleTop = 1500;
constexpr double kDateAfterTitle = 500;
constexpr double kBodyLineGap = 50;
// What most printers cannot reach at the paper's edge: a sixth of an inch.
constexpr double kPrinterMargin = 240;

// Twips to the device's pixels, each direction at its own resolution.
class Twips {
public:
    explicit Twips(const QPaintDevice& device)
        : m_x(device.logicalDpiX() / kTwipsPerInch), m_y(device.logicalDpiY() / kTwipsPerInch) {}
    double X(double twips) const { return twips * m_x; }
    double Y(double twips) const { return twips * m_y; }

private:
    double m_x;
    double m_y;
};

// Families the platform replaces by what it has; the hint keeps the
// replacement monospaced where the columns must line up.
QFont SheetFont(const QString& family, QFont::StyleHint hint, double points) {
    QFont font(family);
    font.setStyleHint(hint);
    font.setPointSizeF(points);
    return font;
}

QFont TitleFont() {
    QFont font = SheetFont(QStringLiteral("Times New Roman"), QFont::Serif, 20);
    font.setBold(true);
    font.setUnderline(true);
    return font;
}

QFont DateFont() { return SheetFont(QStringLiteral("Courier New"), QFont::TypeWriter, 9); }
QFont BodyFont() { return SheetFont(QStringLiteral("Courier New"), QFont::TypeWriter, 10); }

// A body line too wide for `width` gets a font small enough for it alone: a
// long project path must not shrink every other line with it.
QFont FittingFont(QFont font, const QString& text, double width, const QPaintDevice& device) {
    // Hinting keeps the advance from following the size exactly; a few
    // steps settle it, and the sheet's own fit catches what is left.
    for (int step = 0; step < 4; ++step) {
        const double advance = QFontMetricsF(font, &device).horizontalAdvance(text);
        if (advance <= width)
            break;
        font.setPointSizeF(font.pointSizeF() * width / advance * 0.99);
    }
    return font;
}

// One line of text with its font, its box's top-left corner in pixels from
// the text origin (the left margin on the page's top edge), and its box.
struct PlacedLine {
    QFont font;
    QPointF topLeft;
    QString text;
    double ascent = 0;
    QSizeF size;
};

class Placer {
public:
    explicit Placer(const QPaintDevice& device) : m_device(device) {}

    // Places `text` with its box's top at `top`; returns the font's metrics
    // for the distances that follow from them.
    QFontMetricsF Place(const QFont& font, double left, double top, const QString& text) {
        const QFontMetricsF metrics(font, &m_device);
        m_lines.push_back(
            {font, {left, top}, text, metrics.ascent(), {metrics.horizontalAdvance(text), metrics.height()}});
        return metrics;
    }
    std::vector<PlacedLine> Lines() && { return std::move(m_lines); }

private:
    const QPaintDevice& m_device;
    std::vector<PlacedLine> m_lines;
};

// Every line where the sheet puts it, body lines no wider than `bodyWidth`.
// A line height is the font's height plus its leading, as the sheet has
// always measured it.
std::vector<PlacedLine> PlaceLines(const ApprovalSheetText& text, const QPaintDevice& device, double bodyWidth) {
    const Twips twips(device);
    Placer placer(device);
    const QFont title = TitleFont();
    const QFontMetricsF titleMetrics = placer.Place(title, twips.X(kTitleLeft), twips.Y(kTitleTop), text.title);
    // The date sits right of the title, its second line's bottom on the
    // title's bottom.
    const QFont date = DateFont();
    const QFontMetricsF dateMetrics(date, &device);
    placer.Place(date, twips.X(kTitleLeft + kDateAfterTitle) + titleMetrics.horizontalAdvance(text.title),
                 twips.Y(kTitleTop) + titleMetrics.height() - 2 * dateMetrics.lineSpacing(), text.date);

    double top = twips.Y(kTitleTop) + 2 * titleMetrics.lineSpacing();
    const QFont body = BodyFont();
    const QFontMetricsF bodyMetrics(body, &device);
    const double pitch = bodyMetrics.lineSpacing() + twips.Y(kBodyLineGap);
    for (qsizetype k = 0; k < text.body.size(); ++k)
        placer.Place(FittingFont(body, text.body[k], bodyWidth, device), 0, top + k * pitch, text.body[k]);
    top += text.body.size() * pitch;
    for (const FooterLine& line : text.footer)
        placer.Place(body, 0, top + line.row * bodyMetrics.lineSpacing(), line.text);
    return std::move(placer).Lines();
}

// Plays the banner stretched over `area`. A picture plays itself larger by
// the device's resolution over the picture's, which the stretch takes back.
void DrawBanner(QPainter& painter, const QRectF& area, const QPicture& banner) {
    const QRect frame = banner.boundingRect();
    if (banner.isNull() || frame.isEmpty())
        return;
    const QPaintDevice& device = *painter.device();
    painter.save();
    painter.translate(area.topLeft());
    painter.scale(area.width() / frame.width(), area.height() / frame.height());
    painter.translate(-frame.topLeft());
    painter.scale(double(banner.logicalDpiX()) / device.logicalDpiX(),
                  double(banner.logicalDpiY()) / device.logicalDpiY());
    painter.drawPicture(0, 0, banner);
    painter.restore();
}

// Below 1 when the lines reach past `limits` on the right or at the
// bottom: the factor that brings them in, shrinking towards the banner's
// bottom-left corner so that nothing slides under the banner.
double FitFactor(const std::vector<PlacedLine>& lines, const QPointF& origin, const QRectF& limits,
                 const QPointF& anchor) {
    double right = anchor.x();
    double bottom = anchor.y();
    for (const PlacedLine& line : lines) {
        const QRectF box(origin + line.topLeft, line.size);
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    }
    double factor = 1;
    if (right > limits.right())
        factor = std::min(factor, (limits.right() - anchor.x()) / (right - anchor.x()));
    if (bottom > limits.bottom())
        factor = std::min(factor, (limits.bottom() - anchor.y()) / (bottom - anchor.y()));
    return factor;
}

}  // namespace

QPicture LoadApprovalSheetBanner(const QString& path) {
    QPicture banner;
    if (!banner.load(path))
        return QPicture();
    return banner;
}

void DrawApprovalSheet(QPainter& painter, const QRect& page, const ApprovalSheetText& text, const QPicture& banner) {
    const QPaintDevice& device = *painter.device();
    const Twips twips(device);
    const QRectF area(page);
    const double inch = twips.Y(kTwipsPerInch);
    DrawBanner(painter, QRectF(area.left(), area.top(), area.width(), inch), banner);

    const QPointF origin(area.left() + twips.X(kLeftMargin), area.top());
    const QPointF anchor(area.left(), area.top() + inch);
    const QRectF limits = area.adjusted(0, 0, -twips.X(kPrinterMargin), -twips.Y(kPrinterMargin));
    const std::vector<PlacedLine> lines = PlaceLines(text, device, limits.right() - origin.x());
    const double factor = FitFactor(lines, origin, limits, anchor);
    painter.save();
    painter.translate(anchor);
    painter.scale(factor, factor);
    painter.translate(-anchor);
    for (const PlacedLine& line : lines) {
        painter.setFont(line.font);
        painter.drawText(origin + line.topLeft + QPointF(0, line.ascent), line.text);
    }
    painter.restore();
}

void DrawApprovalSheet(QPainter& painter, const QRect& page, const ApprovalSheetData& data) {
    DrawApprovalSheet(painter, page, ComposeApprovalSheet(data, QDate::currentDate()), LoadApprovalSheetBanner());
}

QPageLayout ApprovalSheetPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool WriteSheetPdf(const QString& path, const QPageLayout& layout, const SheetPainter& draw) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Paramora"));
        if (!writer.setPageLayout(layout))
            return false;
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        draw(painter, QRect(0, 0, writer.width(), writer.height()));
        if (!painter.end())
            return false;
    }
    // Until here the user's file was never touched; a failed write leaves it.
    return file.commit();
}
