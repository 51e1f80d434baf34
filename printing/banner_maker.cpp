// paramora-banner OUT: draws the approval sheet's banner, the letterhead at
// the top of the page, into a QPicture file. The build runs it once and the
// picture ships in the program's resources; its lettering is stored as
// outlines, so the sheet needs none of the banner's fonts when it prints.
//
// The picture is a 1000 x 120 frame that the sheet stretches over the
// page's width and one inch: on A4 a unit is close to 1/120 inch both ways.
// Everything stays a third of an inch inside the frame's sides and a fifth
// below its top, where a printer's margin may take the paper's edge.

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <cstdio>

namespace {

constexpr QRectF kFrame(0, 0, 1000, 120);
constexpr double kLeft = 42;  // the sheet's text margin, 500 twips
constexpr double kRight = 958;

const QColor kNavy(0x24, 0x3b, 0x55);
const QColor kOrange(0xf0, 0x8a, 0x24);
const QColor kGrey(0x6b, 0x77, 0x85);

// Lettering as outlines, its baseline's left end at `at`, `height` its
// capitals' height.
QPainterPath Lettering(const QString& text, const QPointF& at, double height, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(weight);
    font.setPixelSize(100);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    QPainterPath outline;
    outline.addText(0, 0, font, text);
    // Scaled so that the capitals, not the font's line, are `height` high.
    const double scale = height / QFontMetricsF(font).capHeight();
    return QTransform::fromTranslate(at.x(), at.y()).scale(scale, scale).map(outline);
}

// A transmitter's mark: a dot sending out three arcs, like the program's icon.
void DrawMark(QPainter& painter) {
    const QPointF centre(kLeft + 12, 62);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    painter.drawEllipse(centre, 7, 7);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 3; ++ring) {
        painter.setPen(QPen(ring == 1 ? kNavy : kOrange, 4, Qt::SolidLine, Qt::RoundCap));
        const double radius = 4 + 12 * ring;
        // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
        painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -40 * 16, 80 * 16);
    }
}

void DrawBanner(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame itself, painted in nothing, fixes the picture's bounds.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(kFrame);

    DrawMark(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    painter.drawPath(Lettering(QStringLiteral("QUOVIX"), {kLeft + 66, 76}, 36, QFont::Bold));
    painter.setBrush(kGrey);
    painter.drawPath(Lettering(QStringLiteral("RF TRANSMITTERS  \u00b7  RECEIVERS  \u00b7  TRANSCEIVERS"),
                               {kLeft + 67, 95}, 9, QFont::Normal));
    const QPainterPath tool = Lettering(QStringLiteral("PARAMORA OPTION SETTINGS"), {0, 76}, 11, QFont::DemiBold);
    painter.setBrush(kNavy);
    painter.drawPath(tool.translated(kRight - tool.boundingRect().right(), 0));

    painter.setBrush(kNavy);
    painter.drawRect(QRectF(kLeft, 103, kRight - kLeft, 3));
    painter.setBrush(kOrange);
    painter.drawRect(QRectF(kLeft, 109, kRight - kLeft, 1.5));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Outlines come from a font, which needs a GUI application; no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: paramora-banner OUT\n");
        return 64;
    }
    QPicture picture;
    QPainter painter(&picture);
    DrawBanner(painter);
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "paramora-banner: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
