#pragma once

#include "support/Patience.h"

#include "ui/BlinkControl.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <ostream>

class QAction;
class QMenu;
class QMessageBox;
class QWidget;

// Helpers for the tray and Config dialog tests, which run under the private
// desktop session (scripts/desktop-session): Xvfb, a real tray host and a
// PulseAudio server with a null sink.
namespace TrayTest {

// A tray that never blinks, for dialogs that need one to talk to.
struct NoBlink : BlinkControl {
    void StartBlinking() override {}
    void StopBlinking() override {}
    bool IsBlinking() const override { return false; }
};

// Why the desktop session is missing, or empty when it is there.
QString MissingDesktop();
QString MissingAudio();

// What the screen shows inside `area` of the root window.
QImage Grab(const QRect& area);

// Which tray picture an image of the icon's screen area shows.
enum class Shown { Nothing, Normal, Alert, Paused };
Shown Classify(const QImage& image);
const char* Name(Shown shown);
// Polls the screen until it shows `expected` at `area`.
bool WaitForScreen(const QRect& area, Shown expected, int timeoutMs = 10000);

// Two pictures of `area` taken 400 ms apart, half a frame after the alert
// frame appeared, so that a late timer tick cannot blur the result. A busy
// machine gets three tries. The pictures are handed back for a look.
bool BlinksOnScreen(const QRect& area, QImage* alertShot = nullptr, QImage* normalShot = nullptr);

// The kind of tray the session runs (scripts/desktop-session sets
// POSTWARDEN_TRAY): an XEmbed tray holds the program's own icon window and
// Qt's menu; a StatusNotifierItem host (the Xfce panel) draws the icon and
// the menu itself from what the program publishes on D-Bus.
enum class Host { XEmbed, NotifierItem };
Host TrayHost();
const char* Name(Host host);

// Waits until the tray holds the icon and the screen shows a tray picture
// there. On an XEmbed tray the place is the icon window's (it lies in the
// right half of the screen: before the tray takes it the window sits at 0, 0);
// a notifier host's panel along the top of the screen is searched for it.
// Empty on timeout.
QRect WaitForTrayPlace(const std::function<QRect()>& geometry, int timeoutMs = 20000);

// Waits until a notifier host holds an icon that was shown (nothing to wait
// for on an XEmbed tray). A program that ends before the host took its icon
// leaves a dead entry behind on the Xfce panel, which then shows no icon of
// anyone after it; so a test that showed one waits before it ends. False
// on timeout.
bool LetTheHostTakeTheIcon();

// The icon's menu, as the user meets it: a right click on the icon opens it,
// drawn by Qt on an XEmbed tray and by the host on a notifier host. An item
// is chosen by a click on it in Qt's menu, by its underlined key in the
// host's (a disabled item then does nothing and the menu stays open). Each
// is false when it did not come to pass.
bool OpenTrayMenu(const QRect& place, QMenu* menu);
bool TrayMenuOpen(QMenu* menu);
bool ChooseInTrayMenu(QMenu* menu, QAction* item);
bool CloseTrayMenu(QMenu* menu);

// Runs a program to its end; false when it failed to start, crashed, timed
// out or ended with a status other than 0.
bool RunTool(const QString& program, const QStringList& arguments, int timeoutMs = 30000);
// A real pointer on the real screen.
bool ClickAt(QPoint globalPos, int button = 1, int repeat = 1);

// Writes a sine tone as a 16-bit mono WAV file with sox.
bool MakeTone(const QString& fileName, double seconds, double volume = 0.5);

// Records the null sink's monitor while `play` runs and events are handled,
// until the peak passes `enough` or `limitMs` passed, and gives the peak
// sample (0..32768); -1 when recording failed.
int RecordPeak(const std::function<void()>& play, int limitMs,
               int enough = std::numeric_limits<int>::max());

// The sound error boxes on screen now.
QList<QMessageBox*> SoundErrorBoxes();
void CloseSoundErrorBoxes();

} // namespace TrayTest

// Readable QString in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
