// paramora-guide STYLE.css IN.html OUT.pdf [IN.html OUT.pdf]...: lays out
// each user guide's HTML with QTextDocument, in the style sheet the guides
// share (a browser reads it through their link, the layout is given it
// here), and writes it as an A4 PDF, 15 mm margins, the page number at the
// foot of every page. The build runs it once per
// language; it needs no display (the offscreen platform) and finds the fonts
// through fontconfig, so the Chinese guides take whatever CJK font the
// machine has.
//
// Every PDF goes through a temporary file renamed over the target, so an
// interrupted run never leaves half a guide in the staged folder. An
// unreadable input or an unwritable output stops the run with a message and
// exit status 1; a wrong command line exits with 64.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>
#include <optional>

namespace {

constexpr int kUsageError = 64;
constexpr double kMarginMm = 15;
constexpr double kFooterMm = 8;  // room below the text for the page number
constexpr double kFontPoints = 10;
constexpr int kResolution = 600;

void Fail(const QString& text) { std::fprintf(stderr, "paramora-guide: %s\n", qPrintable(text)); }

double MmToPixels(double mm) { return mm / 25.4 * kResolution; }

std::optional<QString> ReadText(const QString& path) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1: %2").arg(path, source.errorString()));
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(source.readAll());
    if (source.error() != QFileDevice::NoError) {
        Fail(QStringLiteral("cannot read %1: %2").arg(path, source.errorString()));
        return std::nullopt;
    }
    return text;
}

bool WriteGuide(const QString& style, const QString& input, const QString& output) {
    const std::optional<QString> html = ReadText(input);
    if (!html)
        return false;

    QSaveFile target(output);
    if (!target.open(QIODevice::WriteOnly)) {
        Fail(QStringLiteral("cannot write %1: %2").arg(output, target.errorString()));
        return false;
    }
    {
        QPdfWriter writer(&target);
        writer.setResolution(kResolution);
        writer.setCreator(QStringLiteral("Paramora"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));

        QTextDocument document;
        // Latin text in DejaVu Sans, Chinese in the first CJK font fontconfig
        // offers; the list only keeps the choice stable between machines.
        QFont font;
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(kFontPoints);
        document.setDefaultFont(font);
        // Laid out on the writer itself, so point sizes are the printed ones;
        // the page's margins are the writer's, not the document's.
        document.documentLayout()->setPaintDevice(&writer);
        document.setDocumentMargin(0);
        document.setDefaultStyleSheet(style);
        document.setHtml(*html);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));

        const QRectF paper = writer.pageLayout().paintRectPixels(kResolution);
        const QSizeF body(paper.width(), paper.height() - MmToPixels(kFooterMm));
        document.setPageSize(body);

        QPainter painter;
        if (!painter.begin(&writer)) {
            Fail(QStringLiteral("cannot write %1").arg(output));
            return false;
        }
        QFont footer = font;
        footer.setPointSizeF(kFontPoints * 0.8);
        const int pages = document.pageCount();
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -page * body.height());
            document.drawContents(&painter, QRectF(QPointF(0, page * body.height()), body));
            painter.restore();
            painter.setFont(footer);
            painter.drawText(QRectF(0, body.height(), body.width(), paper.height() - body.height()),
                             Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
        }
        if (!painter.end()) {
            Fail(QStringLiteral("cannot write %1").arg(output));
            return false;
        }
    }
    if (!target.commit()) {
        Fail(QStringLiteral("cannot write %1: %2").arg(output, target.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A build machine has no display; the PDF needs none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || args.size() % 2 != 1) {
        std::fprintf(stderr, "usage: paramora-guide STYLE.css IN.html OUT.pdf [IN.html OUT.pdf]...\n");
        return kUsageError;
    }
    const std::optional<QString> style = ReadText(args[0]);
    if (!style)
        return 1;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (!WriteGuide(*style, args[i], args[i + 1]))
            return 1;
    }
    return 0;
}
