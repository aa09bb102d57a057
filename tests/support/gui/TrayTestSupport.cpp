/*
 * Tests the tray icon, its menu and its sound from outside, through screen grabs, xdotool and a
 * recording of the audio output. The icon is judged by the colours on screen, which Classify()
 * sorts into states for the waiting helpers. Two kinds of tray are served: with XEmbed the
 * program's own geometry and QMenu can be asked, while a notifier host draws icon and menu itself,
 * so both are found by their pixels. The usual order is to find the icon's place, open the menu
 * there, then choose or close; hostMenuArea carries the menu's place between those steps.
 */
#include "support/gui/TrayTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TrayTest {

// Gives the first thing that is missing as text for a skip message; an empty string means the
// desktop will do.
QString MissingDesktop() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs an X display (run under scripts/desktop-session)");
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return QStringLiteral("needs a tray host (run under scripts/desktop-session)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("needs xdotool");
    return {};
}

QString MissingAudio() {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return QStringLiteral(
            "needs the session's audio server (run under scripts/desktop-session)");
    for (const char* tool : {"parec", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1").arg(QString::fromLatin1(tool));
    }
    return {};
}

// Reads the real screen, so anything lying over the area is grabbed too.
QImage Grab(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// One matching pixel is enough to set a flag. Red counts only together with blue; red alone falls
// through to the grey test.
Shown Classify(const QImage& image) {
    bool red = false;
    bool blue = false;
    bool lightGrey = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
                red = true;
            if (c.blue() > 150 && c.red() < 110 && c.green() < 150)
                blue = true;
            // A nearly neutral grey with red from 201 to 239: (220, 220, 220) counts, while white
            // at 255 and a dark panel at 40 do not.
            if (c.red() > 200 && std::abs(c.red() - c.green()) < 8 &&
                std::abs(c.red() - c.blue()) < 8 && c.red() < 240)
                lightGrey = true;
        }
    }
    // Alert goes first because its picture holds blue as well and would otherwise pass for Normal.
    if (red && blue)
        return Shown::Alert;
    if (blue)
        return Shown::Normal;
    if (lightGrey)
        return Shown::Paused;
    return Shown::Nothing;
}

const char* Name(Shown shown) {
    switch (shown) {
    case Shown::Nothing:
        return "nothing";
    case Shown::Normal:
        return "normal";
    case Shown::Alert:
        return "alert";
    case Shown::Paused:
        return "paused";
    }
    return "?";
}

bool WaitForScreen(const QRect& area, Shown expected, int timeoutMs) {
    return QTest::qWaitFor([&] { return Classify(Grab(area)) == expected; }, timeoutMs);
}

// Looks for an alert picture followed 400 ms later by a normal one. The pictures are handed out
// only on success, and either pointer may be null.
bool BlinksOnScreen(const QRect& area, QImage* alertShot, QImage* normalShot) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!WaitForScreen(area, Shown::Alert))
            return false;
        QTest::qWait(200);
        const QImage first = Grab(area);
        QTest::qWait(400);
        const QImage second = Grab(area);
        // If the alert was first seen near the end of its phase, the grab 200 ms later is already
        // normal; the next attempt then starts from a new alert.
        if (first != second && Classify(first) == Shown::Alert &&
            Classify(second) == Shown::Normal) {
            if (alertShot)
                *alertShot = first;
            if (normalShot)
                *normalShot = second;
            return true;
        }
    }
    return false;
}

// Any value other than "xfce", an unset variable included, means the XEmbed tray.
Host TrayHost() {
    return qEnvironmentVariable("POSTWARDEN_TRAY") == QLatin1String("xfce") ? Host::NotifierItem
                                                                            : Host::XEmbed;
}

const char* Name(Host host) {
    return host == Host::NotifierItem ? "notifier host" : "XEmbed tray";
}

namespace {

// The panel of a notifier host lies along the top of the screen.
constexpr int PanelHeight = 26;

// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white.
int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The bounds of what stands out from the panel's background, which each row
// shows at its right end (the panel's own border lines are whole rows).
QRect IconOnPanel() {
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    const QImage panel = Grab(QRect(0, 0, width, PanelHeight));
    QRect found;
    for (int y = 0; y < panel.height(); ++y) {
        // Taken anew for each row, so a border line that runs the full width equals its own
        // background and does not count.
        const QColor background = panel.pixelColor(panel.width() - 2, y);
        for (int x = 0; x < panel.width() - 2; ++x) {
            // From (40, 40, 40) to (70, 70, 70) is exactly 90 and still background; one step more
            // stands out. Uniting with the null rectangle gives the pixel itself, so the result is
            // empty when nothing stands out.
            if (Distance(panel.pixelColor(x, y), background) > 90)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// How many items the host's watcher holds. A test's icon is the only one
// once the icon of the test before it has gone; until then the panel may
// still show that one, which nobody answers for any more.
int RegisteredItems() {
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                QStringLiteral("string:RegisteredStatusNotifierItems")});
    // A failed query gives -1, which callers can tell from a watcher without items.
    if (!send.waitForFinished(10000) || send.exitCode() != 0)
        return -1;
    // dbus-send prints each entry as the word string and a quoted value, so every match is one
    // item.
    return int(send.readAllStandardOutput().count("string \""));
}

// Where a notifier host's menu shows.
QRect hostMenuArea;

// The letter after the first ampersand in lower case: "E&xit" gives "x". Without one the result is
// empty.
QString Mnemonic(const QAction* item) {
    const QString text = item->text();
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.mid(at + 1, 1).toLower() : QString();
}

bool Key(const QString& key) {
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

} // namespace

QRect WaitForTrayPlace(const std::function<QRect()>& geometry, int timeoutMs) {
    QRect place;
    // An XEmbed icon is accepted only in the right half: on a screen 1280 wide its left edge must
    // be at 641 or beyond.
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const bool held = QTest::qWaitFor(
        [&] {
            if (TrayHost() == Host::NotifierItem) {
                // With two items registered, the bounds on the panel could span both icons.
                if (RegisteredItems() != 1)
                    return false;
                place = IconOnPanel();
                // The width limit rejects bounds that take in more than one icon: pictures at x 4
                // to 19 and 40 to 55 give a width of 52.
                return place.width() >= 8 && place.height() >= 8 && place.width() <= 24 &&
                       Classify(Grab(place)) != Shown::Nothing;
            }
            place = geometry();
            return !place.isEmpty() && place.left() > half &&
                   Classify(Grab(place)) != Shown::Nothing;
        },
        timeoutMs);
    // place still holds the last attempt here, which shows whether the item was not registered or
    // its picture did not fit.
    if (!held && TrayHost() == Host::NotifierItem) {
        std::fprintf(stderr, "tray place not found: %d items registered, %d,%d %dx%d stand out\n",
                     RegisteredItems(), place.x(), place.y(), place.width(), place.height());
    }
    return held ? place : QRect();
}

// Returns true at once for an XEmbed tray. One item or more will do here, unlike in
// WaitForTrayPlace(), which insists on exactly one.
bool LetTheHostTakeTheIcon() {
    return TrayHost() != Host::NotifierItem ||
           QTest::qWaitFor([] { return RegisteredItems() >= 1; }, 10000);
}

bool OpenTrayMenu(const QRect& place, QMenu* menu) {
    // A notifier host takes the item's menu a moment after the icon: a right
    // click before that opens the panel's own menu. Ours runs aboutToShow.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The lambda refers to this local counter, so the connection has to be cut before the
        // attempt ends.
        int shown = 0;
        const QMetaObject::Connection counter =
            QObject::connect(menu, &QMenu::aboutToShow, [&shown] { ++shown; });
        // The host opens its menu below the icon, at the pointer.
        if (TrayHost() == Host::NotifierItem)
            hostMenuArea = QRect(place.left(), PanelHeight + 2, 80, 60);
        // A panel's own menu can look open on the screen as well; the count of aboutToShow tells
        // that the menu is the program's.
        const bool ours = ClickAt(place.center(), 3) &&
                          QTest::qWaitFor([&] { return TrayMenuOpen(menu); }, WaitMs) &&
                          QTest::qWaitFor([&] { return shown > 0; }, 3000);
        QObject::disconnect(counter);
        if (ours)
            return true;
        // Takes away whatever did open, so that the next right click meets the icon and not a
        // leftover menu.
        CloseTrayMenu(menu);
        QTest::qWait(500);
    }
    return false;
}

// For a notifier host the answer comes from the pixels in hostMenuArea, which OpenTrayMenu() sets
// before its click. Until then the area is empty and the menu counts as closed.
bool TrayMenuOpen(QMenu* menu) {
    if (TrayHost() != Host::NotifierItem)
        return menu->isVisible();
    // The host's menu is a light box below the icon; the panel's tooltip
    // that may come there meanwhile is a small dark one.
    if (hostMenuArea.isEmpty())
        return false;
    const QImage shot = Grab(hostMenuArea);
    int light = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The darkest channel must be above 225, so a strongly coloured pixel does not count
            // as light.
            light += std::min({c.red(), c.green(), c.blue()}) > 225 ? 1 : 0;
        }
    }
    // More than 60 percent must be light, in whole numbers: of the 80 x 60 = 4800 pixels at least
    // 2881. The rest leaves room for text and borders.
    return light * 10 > shot.width() * shot.height() * 6;
}

bool ChooseInTrayMenu(QMenu* menu, QAction* item) {
    // The host draws the menu in its own process, so the item has no geometry here and is chosen
    // by its mnemonic key.
    if (TrayHost() == Host::NotifierItem)
        return Key(Mnemonic(item));
    return ClickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
}

bool CloseTrayMenu(QMenu* menu) {
    // Escape is sent only to an open menu, since otherwise the key would go to whatever has the
    // focus.
    if (TrayMenuOpen(menu))
        Key(QStringLiteral("Escape"));
    return QTest::qWaitFor([&] { return !TrayMenuOpen(menu); }, WaitMs);
}

// The time limit holds for the start and for the run separately. True means a normal exit with
// code 0.
bool RunTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (!process.waitForFinished(timeoutMs)) {
        // The wait after the kill lets the process end before its QProcess is destroyed.
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    // After a crash the exit code means nothing, so the exit status is asked first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Move and click go in one xdotool command, so the pointer is in place when the button goes down.
// Repeated clicks come 60 ms apart.
bool ClickAt(QPoint globalPos, int button, int repeat) {
    return RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(globalPos.x()),
                    QString::number(globalPos.y()), QStringLiteral("click"),
                    QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--delay"),
                    QStringLiteral("60"), QString::number(button)});
}

// sox reads no input (-n) and synthesizes a mono 16-bit sine of 880 Hz; volume scales its
// amplitude, so 0.5 halves the peak that RecordPeak() can find.
bool MakeTone(const QString& fileName, double seconds, double volume) {
    return RunTool(QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                    QStringLiteral("16"), fileName, QStringLiteral("synth"),
                    QString::number(seconds), QStringLiteral("sine"), QStringLiteral("880"),
                    QStringLiteral("vol"), QString::number(volume)});
}

namespace {
int PeakOf(const QByteArray& raw) {
    int peak = 0;
    // A sample takes two bytes and a trailing odd one is left out: 5 bytes give 2 samples.
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, raw.constData() + i, 2);
        // Widened to int first, because the magnitude of -32768 does not fit into 16 bits.
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}
} // namespace

// Returns -1 when parec does not start, otherwise the loudest sample from 0 to 32768. It stops
// early once the peak exceeds enough, so a limit that is never passed makes it listen for the
// whole of limitMs.
int RecordPeak(const std::function<void()>& play, int limitMs, int enough) {
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted(10000))
        return -1;
    // The recording runs once the first bytes come; a loaded machine can be
    // slow to open the stream.
    QByteArray raw;
    QDeadlineTimer ready(10000);
    while (raw.isEmpty() && !ready.hasExpired()) {
        recorder.waitForReadyRead(100);
        raw += recorder.readAllStandardOutput();
    }
    // Played only after the wait for the recorder, so that the start of a short sound is not lost.
    play();
    // The monitor hands over large blocks, so judge the peak, not the length.
    QDeadlineTimer deadline(limitMs);
    while (PeakOf(raw) <= enough && !deadline.hasExpired()) {
        // The event loop runs meanwhile, which playback started from Qt may need. New bytes join
        // the whole recording, so a sample split between two reads is still put together.
        QTest::qWait(50);
        raw += recorder.readAllStandardOutput();
    }
    recorder.terminate();
    recorder.waitForFinished(10000);
    // Picks up what the recorder wrote between the last read and its end.
    raw += recorder.readAllStandardOutput();
    return PeakOf(raw);
}

QList<QMessageBox*> SoundErrorBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // The object name sets these boxes apart from other message boxes; hidden ones that still
        // exist are left out.
        if (box && box->isVisible() && box->objectName() == QLatin1String("SoundErrorBox"))
            boxes << box;
    }
    return boxes;
}

void CloseSoundErrorBoxes() {
    // The list is a copy made beforehand, so closing a box does not disturb the loop.
    for (QMessageBox* box : SoundErrorBoxes())
        box->close();
    // Lets the event loop handle what the closing has queued before the caller looks again.
    QTest::qWait(50);
}

} // namespace TrayTest
