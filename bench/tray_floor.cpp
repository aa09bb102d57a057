// The floor the desktop program is measured against: the least a Qt Widgets
// program with one small window and a tray icon keeps resident. It links Qt
// Widgets alone and runs until it is ended. See resident_run.cpp:
//
//     scripts/desktop-session build/<dir>/bin/resident_run --bare build/<dir>/bin/tray_floor
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QPushButton(QStringLiteral("Topic"), &window));
    window.resize(140, 80);
    window.show();

    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();
    return app.exec();
}
