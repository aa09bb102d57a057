#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractButton;
class QWidget;

// Look and window behaviour shared by the program's four windows: no system
// caption (each draws its own title strip), always on top, Trebuchet MS and
// flat buttons.
namespace FormStyle {

inline const QColor Maroon(128, 0, 0);
inline const QColor Gray(128, 128, 128);
inline const QColor CaptionActive(255, 255, 255);
inline const QColor CaptionInactive(162, 154, 130);
inline const QColor HoverFace(235, 234, 225);
inline const QColor PressedFace(217, 214, 197);

// Frameless and always on top. A tool window gets no taskbar entry.
void MakeFramelessOnTop(QWidget* window, bool toolWindow);

// Trebuchet MS at the given pixel height. Where it is not installed, Qt
// picks a sans font at the same pixel size.
QFont FormFont(int pixelSize = 11, bool bold = false);

// Flat push button: face colour at rest with a one-pixel border in `border`
// (invalid: the face colour, so no border shows); a raised one-pixel frame
// on a light face while pointed at, sunken while pressed. Text and picture
// stay centred unless `leftAligned`.
void MakeFlat(QAbstractButton* button, bool leftAligned = false, const QColor& border = {});
QString FlatButtonStyle(const QString& selector, bool leftAligned = false,
                        const QColor& border = {});

// Flat speed button that never shows a border or changes its face.
void MakeFlatSpeed(QAbstractButton* button);

// The contrast ratio of two colours as the web's accessibility guidelines
// count it: 1 for equal colours up to 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);
// `preferred` when it reads at 4.5:1 or better on `ground`; else black or
// white, whichever reads better there.
QColor ReadableText(const QColor& preferred, const QColor& ground);
inline constexpr double ReadableContrast = 4.5;

// Where a window whose frame is `frame` ends up when it snaps to the edges of
// `area`: an edge closer than `distance` pixels is pulled onto it.
QPoint SnapToEdges(const QRect& frame, const QRect& area, int distance);

// Moves `window` just far enough that it lies wholly on the available area of
// its screen: dialogs open at fixed places, which a small screen may not reach.
void KeepOnScreen(QWidget* window);

} // namespace FormStyle
