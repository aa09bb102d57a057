// Build step: writes the application's icon, drawn in code, as PNG files for
// the desktop's icon theme. Runs without any display.
//
//   postwarden_make_icon FOLDER SIZE...    (writes FOLDER/postwarden-SIZE.png)
#include "ui/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: postwarden_make_icon FOLDER SIZE...\n");
        return 1;
    }
    const QDir folder(args[1]);
    const QIcon icon = Pictures::ApplicationIcon();
    for (qsizetype i = 2; i < args.size(); ++i) {
        const int size = args[i].toInt();
        const QPixmap picture = icon.pixmap(QSize(size, size));
        const QString file = folder.filePath(QStringLiteral("postwarden-%1.png").arg(size));
        if (size <= 0 || picture.size() != QSize(size, size) || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "postwarden_make_icon: cannot make %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
