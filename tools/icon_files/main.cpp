// paramora-icon-files: writes the program's icon, drawn in code, as the PNG
// files of a desktop icon theme, for the package. Run at build time; not
// shipped.
//
//   paramora-icon-files FOLDER NAME
//
// writes FOLDER/hicolor/SIZExSIZE/apps/NAME.png for each size menus use.

#include "shell/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: paramora-icon-files FOLDER NAME\n");
        return 64;
    }
    const QIcon icon = ParamoraIcon();
    for (int size : {32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        const QString path = folder + u'/' + QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png");
        QSaveFile file(path);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
            !icon.pixmap(size, size).save(&file, "PNG") || !file.commit()) {
            std::fprintf(stderr, "paramora-icon-files: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
