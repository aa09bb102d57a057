/*
 * Paints the program's small pictures with QPainter and hands them out as pixmaps or icons. The
 * picture functions work in a fixed grid of 16 x 16 units, and Draw runs one of them on a
 * transparent image of the wanted size, scaling the painter to fit. From there a pixmap is painted
 * anew at each call, while an icon wraps the picture function in an engine that can repeat the
 * painting at a larger scale. Icons pass through Once, which keeps them by key in a store owned by
 * the application object. The state squares at scale 1 are the exception: they are set pixel by
 * pixel without a painter.
 */
#include "ui/Pictures.h"

#include "ui/DrawnIconEngine.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>

namespace Pictures {

namespace {

constexpr int Size = 16;

// Paints one picture on a transparent 16 x 16 image.
QImage Draw(const std::function<void(QPainter&)>& paint, int size = Size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the ground must be cleared before anything is
    // painted.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is copied.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture functions keep their 16-unit coordinates at every size: for 48 pixels the
        // factor is 3, and a point at 13.5 lands on 40.5.
        if (size != Size)
            p.scale(double(size) / Size, double(size) / Size);
        paint(p);
    }
    // An image keeps the engine that painted on it, some KB of buffers, for
    // as long as it lives; the pixmaps made from it would keep it all day.
    return image.copy();
}

// Every icon is drawn once and shared: the menus, buttons and the tray's
// menu ask for the same few, and each drawing holds memory for as long as
// an icon of it lives. The store goes with the application object.
class IconStore : public QObject {
public:
    using QObject::QObject;
    std::unordered_map<int, QIcon> Icons;
};

// The keys share one map with the MenuImage values 0 to 7 and the state icons at 200 to 202. A new
// key must stay clear of both ranges, or two pictures would share one icon.
enum IconKey {
    // MenuImage values come first.
    AddTopicKey = 100,
    RedCrossKey,
    GreenTickKey,
    NotePageKey,
    TrayNormalKey,
    TrayAlertKey,
    TrayPausedKey,
    ApplicationKey,
    StateKey = 200, // + StateImageIndex
};

// Returns the icon kept under the key, calling `make` only when there is none yet. The key alone
// decides: a second caller with the same key gets the first caller's icon, whatever its own `make`
// would draw.
QIcon Once(int key, const std::function<QIcon()>& make) {
    // The application deletes the store as its child; the QPointer then turns null instead of
    // dangling, and a later call starts a new store.
    static QPointer<IconStore> store;
    if (store == nullptr) {
        // With no application object there is no owner for a store, so the icon is made for this
        // caller alone and not kept.
        if (QCoreApplication::instance() == nullptr)
            return make();
        store = new IconStore(QCoreApplication::instance());
    }
    // One lookup both finds the entry and adds an empty one when it is missing. `at` is held while
    // `make` runs, so `make` must not call Once itself: another insertion could rehash the map and
    // invalidate it.
    auto [at, added] = store->Icons.try_emplace(key);
    if (added)
        at->second = make();
    return at->second;
}

const QColor DarkGreen(0, 128, 0);
const QColor LightGreen(40, 190, 40);
const QColor Blue(30, 80, 220);
const QColor PaperEdge(96, 96, 96);

void Page(QPainter& p) {
    QPolygonF sheet({{3.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {3.5, 14.5}});
    p.setPen(QPen(PaperEdge, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({{10.5, 1.5}, {10.5, 4.5}, {13.5, 4.5}}));
    p.setPen(QPen(QColor(150, 150, 170), 1));
    for (double y : {6.5, 8.5, 10.5})
        p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
}

void Magnifier(QPainter& p, QPointF centre, double radius) {
    p.setPen(QPen(QColor(60, 60, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
    // The handle starts 0.75 radius along both axes, about 1.06 radius from the centre and so just
    // outside the rim. For the globe's lens (centre 10.5, radius 2.6) it runs from 12.45 to 15.45
    // in both directions.
    QPointF handle = centre + QPointF(radius * 0.75, radius * 0.75);
    p.drawLine(handle, handle + QPointF(3, 3));
    p.setPen(QPen(QColor(40, 40, 40), 1.3));
    // The glass is partly transparent, so the picture painted before it shows through; the lens
    // has to come last.
    p.setBrush(QColor(200, 230, 255, 190));
    p.drawEllipse(centre, radius, radius);
}

// Draws the same stroke twice, the dark one 1.2 wider, which leaves an edge of 0.6 on either side:
// a width of 2.0 lies on a dark line of 3.2.
void Tick(QPainter& p, const QPolygonF& stroke, double width) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(DarkGreen, width + 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(stroke);
    p.setPen(QPen(LightGreen, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(stroke);
}

void Plus(QPainter& p, const QColor& fill, const QColor& edge) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill); // the two bars overlap: keep the middle filled
    path.addRect(6, 2, 4, 12);
    path.addRect(2, 6, 12, 4);
    // Joins the two bars into one outline; otherwise the pen would also draw the bars' edges
    // across the middle.
    path = path.simplified();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void GlobeSearchPicture(QPainter& p) {
    QPointF c(6.5, 6.5);
    p.setPen(QPen(QColor(20, 70, 150), 1));
    p.setBrush(QColor(90, 160, 235));
    p.drawEllipse(c, 5.5, 5.5);
    p.setBrush(QColor(60, 170, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(4.5, 5.0), 2.4, 1.8);
    p.drawEllipse(QPointF(8.5, 8.5), 2.0, 1.6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 70, 150, 150), 0.8));
    // A narrow ellipse of the globe's full height serves as the meridians; the line below it spans
    // the globe's width, 6.5 - 5.5 = 1 to 6.5 + 5.5 = 12.
    p.drawEllipse(c, 2.4, 5.5);
    p.drawLine(QPointF(1, 6.5), QPointF(12, 6.5));
    Magnifier(p, QPointF(10.5, 10.5), 2.6);
}

void ExitArrowPicture(QPainter& p) {
    // A door frame with an arrow leaving it to the right.
    p.setPen(QPen(QColor(110, 70, 30), 1));
    p.setBrush(QColor(200, 160, 100));
    p.drawRect(QRectF(1.5, 1.5, 7, 13));
    // The shaft starts at x = 5, inside the door that ends at 8.5, so the arrow must be painted
    // after the door.
    QPolygonF arrow({{5, 6}, {10, 6}, {10, 3}, {15, 8}, {10, 13}, {10, 10}, {5, 10}});
    p.setPen(QPen(DarkGreen, 1));
    p.setBrush(LightGreen);
    p.drawPolygon(arrow);
}

void QuestionPicture(QPainter& p) {
    p.setPen(QPen(QColor(20, 60, 160), 1));
    p.setBrush(QColor(70, 120, 230));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font(QStringLiteral("Sans"));
    // A size in pixels rather than points does not depend on the screen's resolution; the
    // painter's scale enlarges it with the rest, to 26 at scale 2.
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

void PageSearchPicture(QPainter& p) {
    Page(p);
    Magnifier(p, QPointF(7.5, 8.0), 3.2);
}

void PageTickPicture(QPainter& p) {
    Page(p);
    Tick(p, QPolygonF({{4.5, 9.0}, {7.5, 12.5}, {14.0, 4.0}}), 2.0);
}

void PlayTrianglePicture(QPainter& p) {
    p.setPen(QPen(DarkGreen, 1));
    p.setBrush(LightGreen);
    p.drawPolygon(QPolygonF({{3.5, 1.5}, {14.0, 8.0}, {3.5, 14.5}}));
}

void PauseBarsPicture(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(30, 30, 90), 1));
    p.setBrush(QColor(70, 90, 200));
    // The outline makes each bar one pixel wider than its rectangle: they cover columns 3 to 6 and
    // 9 to 12, with 3 free columns on either side.
    p.drawRect(3, 2, 3, 11);
    p.drawRect(9, 2, 3, 11);
}

void RedCrossPicture(QPainter& p) {
    p.setPen(QPen(QColor(140, 0, 0), 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    p.setPen(QPen(QColor(235, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void GreenTickPicture(QPainter& p) {
    Tick(p, QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}), 2.4);
}

void NotePagePicture(QPainter& p) {
    Page(p);
    // A quaver over the page lines.
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(9.5, 5.0), QPointF(9.5, 11.5));
    p.drawLine(QPointF(9.5, 5.0), QPointF(12.0, 6.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(7.8, 11.8), 2.0, 1.5);
}

// The tray mark: white square, green frame, blue eight-pointed star.
void TrayMark(QPainter& p, const QColor& frame, const QColor& mark, const QColor& ground) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(frame, 1));
    p.setBrush(ground);
    // With its outline the square covers pixels 2 to 13, which keeps it centred with two free
    // pixels on every side.
    p.drawRect(2, 2, 11, 11);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF star;
    const QPointF c(8, 8);
    // Sixteen corners, 22.5 degrees apart, alternate between the tips at radius 4.6 and the
    // notches at 1.8. The cosine is negated because y grows downwards: i = 0 gives the top tip (8,
    // 3.4), i = 4 the right one (12.6, 8).
    for (int i = 0; i < 16; ++i) {
        double angle = i * 3.14159265358979 / 8.0;
        double r = (i % 2 == 0) ? 4.6 : 1.8;
        star << c + QPointF(r * std::sin(angle), -r * std::cos(angle));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawPolygon(star);
}

void TrayNormalPicture(QPainter& p) {
    TrayMark(p, DarkGreen, Blue, Qt::white);
}

void TrayAlertPicture(QPainter& p) {
    TrayMark(p, DarkGreen, Blue, Qt::white);
    // TrayMark leaves antialiasing on; the small arrow heads need it off to keep hard edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 0, 0));
    p.drawPolygon(QPolygon({{8, 0}, {10, 2}, {6, 2}}));    // up
    p.drawPolygon(QPolygon({{8, 15}, {10, 13}, {6, 13}})); // down
    p.drawPolygon(QPolygon({{0, 8}, {2, 6}, {2, 10}}));    // left
    p.drawPolygon(QPolygon({{15, 8}, {13, 6}, {13, 10}})); // right
}

void TrayPausedPicture(QPainter& p) {
    TrayMark(p, QColor(110, 110, 110), QColor(90, 90, 90), QColor(225, 225, 225));
}

QPixmap Pix(void (*paint)(QPainter&)) {
    return QPixmap::fromImage(Draw(paint));
}

// The picture drawn afresh for screens of 1, 2 and 3 device pixels per
// pixel: scaled up from 16 pixels it would be blurred.
QPixmap Sharp(const std::function<void(QPainter&)>& paint, int scale) {
    QPixmap pixmap = QPixmap::fromImage(Draw(paint, Size * scale));
    // Makes the larger image count as 16 x 16 again: at scale 3 it has 48 x 48 device pixels but
    // takes no more room in a layout. Without this it would show three times too large.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

DrawnIconEngine::Draw SharpAt(std::function<void(QPainter&)> paint) {
    // The returned function outlives this call, so it owns its copy of `paint`.
    return [paint = std::move(paint)](int scale) { return Sharp(paint, scale); };
}

// Each scale's picture is drawn when a screen of that scale first shows it.
QIcon Icon(std::function<void(QPainter&)> paint) {
    // The QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(SharpAt(std::move(paint))));
}

using Paint = void (*)(QPainter&);

Paint MenuPicture(MenuImage image) {
    switch (image) {
    case GlobeSearch:
        return GlobeSearchPicture;
    case ExitArrow:
        return ExitArrowPicture;
    case Question:
        return QuestionPicture;
    case PageSearch:
        return PageSearchPicture;
    case PageTick:
        return PageTickPicture;
    case PlayTriangle:
        return PlayTrianglePicture;
    case PauseBars:
        return PauseBarsPicture;
    }
    // Reached for a value outside the enum, such as the unused position 3; the callers turn it
    // into an empty pixmap or icon.
    return nullptr;
}

} // namespace

QPixmap MenuPixmap(MenuImage image) {
    const Paint paint = MenuPicture(image);
    return paint != nullptr ? Pix(paint) : QPixmap();
}

QIcon MenuIcon(MenuImage image) {
    const Paint paint = MenuPicture(image);
    if (paint == nullptr)
        return {};
    // The menu position itself is the key, which is why the other keys start at 100.
    return Once(image, [paint] { return Icon(paint); });
}

namespace {

void BluePlusPicture(QPainter& p) {
    Plus(p, QColor(40, 100, 235), QColor(10, 40, 140));
}

void GreyPlusPicture(QPainter& p) {
    Plus(p, QColor(190, 190, 190), QColor(128, 128, 128));
}

// A 4 x 4 square covering pixels 6 to 9, without smoothing, so that at every
// scale it covers whole device pixels.
void StateSquare(QPainter& p, const QColor& colour) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(6, 6, 4, 4), colour);
}

// Gives an invalid colour for an unknown index; StateImage and StateIcon test for that and return
// an empty result.
QColor StateColour(int image) {
    switch (image) {
    case StateRed:
        return {255, 0, 0};
    case StateGreen:
        return {0, 255, 0};
    case StateGrey:
        return {128, 128, 128};
    default:
        return {};
    }
}

} // namespace

QPixmap BluePlus() {
    return Pix(BluePlusPicture);
}

QPixmap GreyPlus() {
    return Pix(GreyPlusPicture);
}

QIcon AddTopicIcon() {
    return Once(AddTopicKey, [] {
        return QIcon(new DrawnIconEngine(SharpAt(BluePlusPicture), SharpAt(GreyPlusPicture)));
    });
}

QPixmap RedCross() {
    return Pix(RedCrossPicture);
}

QPixmap GreenTick() {
    return Pix(GreenTickPicture);
}

QPixmap NotePage() {
    return Pix(NotePagePicture);
}

QIcon RedCrossIcon() {
    return Once(RedCrossKey, [] { return Icon(RedCrossPicture); });
}

QIcon GreenTickIcon() {
    return Once(GreenTickKey, [] { return Icon(GreenTickPicture); });
}

QIcon NotePageIcon() {
    return Once(NotePageKey, [] { return Icon(NotePagePicture); });
}

QPixmap StateImage(int image) {
    // Drawn pixel by pixel: the square must cover exactly pixels 6 to 9.
    const QColor colour = StateColour(image);
    if (!colour.isValid())
        return {};
    QImage square(Size, Size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    for (int y = 6; y <= 9; ++y)
        for (int x = 6; x <= 9; ++x)
            square.setPixelColor(x, y, colour);
    return QPixmap::fromImage(square);
}

QIcon StateIcon(int image) {
    const QColor colour = StateColour(image);
    // Must come before the key is formed: an index of -99 would give 200 - 99 = 101, the key of
    // the red cross.
    if (!colour.isValid())
        return {};
    return Once(StateKey + image, [&] {
        // Once calls the outer function before it returns, so references will do there; the engine
        // keeps the inner one, which therefore copies the index and the colour.
        return QIcon(new DrawnIconEngine([image, colour](int scale) {
            if (scale == 1)
                return StateImage(image);
            return Sharp([colour](QPainter& p) { StateSquare(p, colour); }, scale);
        }));
    });
}

QPixmap TrayNormal() {
    return Pix(TrayNormalPicture);
}

QPixmap TrayAlert() {
    return Pix(TrayAlertPicture);
}

QPixmap TrayPaused() {
    return Pix(TrayPausedPicture);
}

QIcon TrayNormalIcon() {
    return Once(TrayNormalKey, [] { return Icon(TrayNormalPicture); });
}

QIcon TrayAlertIcon() {
    return Once(TrayAlertKey, [] { return Icon(TrayAlertPicture); });
}

QIcon TrayPausedIcon() {
    return Once(TrayPausedKey, [] { return Icon(TrayPausedPicture); });
}

QIcon ApplicationIcon() {
    return Once(ApplicationKey, [] {
        QIcon icon;
        // Each size is painted from the shapes, not enlarged from 16 pixels. The pixmaps keep a
        // device pixel ratio of 1, so the icon offers them as four real sizes to choose from.
        for (int size : {16, 32, 48, 64})
            icon.addPixmap(QPixmap::fromImage(Draw(TrayNormalPicture, size)));
        return icon;
    });
}

} // namespace Pictures
