#include "ui/FormPlacement.h"

#include "ui/ScreenFit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <optional>

namespace {

const QString FormVersionKey = QStringLiteral("FormVersion");
const QString NormPosKey = QStringLiteral("NormPos");
const QString PixelsPerInchKey = QStringLiteral("PixelsPerInch");
const QString VisibleKey = QStringLiteral("Visible");
const QString WindowStateKey = QStringLiteral("WindowState");
// What earlier versions stored: Qt's own geometry record.
const QString GeometryKey = QStringLiteral("Geometry");

QScreen* ScreenOf(const QWidget* form) {
    QScreen* screen = form->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// "(800x600)": the suffix of the values kept for one screen size.
QString ScreenSizeSuffix(const QScreen* screen) {
    const QSize size = screen ? screen->geometry().size() : QSize();
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

// "left,top,right,bottom" with right and bottom just outside the window.
QString RectText(const QRect& rect) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.left())
        .arg(rect.top())
        .arg(rect.left() + rect.width())
        .arg(rect.top() + rect.height());
}

std::optional<QRect> RectFrom(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int value[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        value[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (value[2] <= value[0] || value[3] <= value[1])
        return std::nullopt;
    return QRect(QPoint(value[0], value[1]), QSize(value[2] - value[0], value[3] - value[1]));
}

int PixelsPerInch(const QScreen* screen) {
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

} // namespace

FormPlacement::FormPlacement(QWidget* form, QString group) : Form(form), Group(std::move(group)) {}

QString FormPlacement::StoreName() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("postwarden") : name;
}

bool FormPlacement::Restore() {
    QSettings store(QSettings::UserScope, StoreName());
    store.beginGroup(Group);
    const QScreen* screen = ScreenOf(Form);
    // The values kept for this screen size come first.
    QString normPos = store.value(NormPosKey + ScreenSizeSuffix(screen)).toString();
    if (normPos.isEmpty())
        normPos = store.value(NormPosKey).toString();
    const std::optional<QRect> rect = RectFrom(normPos);
    if (rect) {
        // Pixels of another density would put the window elsewhere.
        bool ok = false;
        const int ppi = store.value(PixelsPerInchKey).toInt(&ok);
        if (ok && ppi != PixelsPerInch(screen))
            return false;
        // Not through restoreGeometry: that keeps room for a title bar above
        // the window, and this window has none of the system's.
        // Kept exactly where the screens show it whole; otherwise brought
        // wholly onto the screen that shows most of it (a screen went, the
        // scale changed), never left partly out of reach.
        Form->setGeometry(
            ScreenFit::FitOnScreens(*rect, ScreenFit::CurrentScreens(), Form->minimumSize()));
    } else {
        const QByteArray geometry = store.value(GeometryKey).toByteArray();
        if (geometry.isEmpty() || !Form->restoreGeometry(geometry))
            return false;
    }
    bool ok = false;
    const int state = store.value(WindowStateKey).toInt(&ok);
    if (ok)
        Form->setWindowState(Qt::WindowStates(state) & (Qt::WindowMinimized | Qt::WindowMaximized));
    return true;
}

void FormPlacement::Save() {
    QSettings store(QSettings::UserScope, StoreName());
    store.beginGroup(Group);
    const QScreen* screen = ScreenOf(Form);
    const QRect normal =
        Form->windowState() == Qt::WindowNoState || !Form->normalGeometry().isValid()
            ? Form->geometry()
            : Form->normalGeometry();
    store.setValue(FormVersionKey, 0);
    store.setValue(PixelsPerInchKey, PixelsPerInch(screen));
    store.setValue(NormPosKey, RectText(normal));
    store.setValue(NormPosKey + ScreenSizeSuffix(screen), RectText(normal));
    store.setValue(VisibleKey, false);
    store.setValue(WindowStateKey, int(Form->windowState()));
    store.remove(GeometryKey);
    store.endGroup();
    store.sync();
    saved = true;
}
