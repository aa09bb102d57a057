/*
 * Serves an icon from pictures that are drawn on demand and kept. Both painting and pixmap
 * requests end in scaledPixmap, which picks a scale, takes the picture from the store, shrinks it
 * if needed and lets the style alter it for other modes. The store is held by shared pointer, so
 * clones of an engine draw each picture once between them.
 */
#include "ui/DrawnIconEngine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <utility>

namespace {

constexpr int Side = 16;

} // namespace

DrawnIconEngine::DrawnIconEngine(Draw normal, Draw disabled)
    : pictures(std::make_shared<Pictures>()) {
    pictures->Normal = std::move(normal);
    pictures->Disabled = std::move(disabled);
}

// `scale` must lie in 1 to Scales, as it is used unchecked as an index; `disabled` needs a
// Disabled function, since calling an empty one throws. A null result is not remembered, so the
// next request draws again.
const QPixmap& DrawnIconEngine::Picture(int scale, bool disabled) {
    const auto at = size_t(scale - 1);
    QPixmap& picture = disabled ? pictures->DisabledAt[at] : pictures->NormalAt[at];
    if (picture.isNull())
        picture = (disabled ? pictures->Disabled : pictures->Normal)(scale);
    return picture;
}

int DrawnIconEngine::ScaleFor(qreal ratio) {
    // The picture drawn for the ratio nearest the one asked for, the
    // smaller one of two as near.
    int best = 1;
    // The strict comparison settles ties downwards: 1.5 gives 1, 1.6 gives 2, and 4 gives 3.
    for (int scale = 2; scale <= Scales; ++scale) {
        if (std::abs(scale - ratio) < std::abs(best - ratio))
            best = scale;
    }
    return best;
}

QSize DrawnIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    QSize actual(Side, Side);
    if (actual.width() > size.width() || actual.height() > size.height())
        actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QPixmap DrawnIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap DrawnIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State,
                                      qreal scale) {
    // `size` is in device pixels. Pictures are scaled down to it, never up.
    const bool ownDisabled = mode == QIcon::Disabled && pictures->Disabled;
    // A copy, so the changes below leave the stored picture as drawn.
    QPixmap shown = Picture(ScaleFor(scale), ownDisabled);
    QSize actual = shown.size();
    // For example, the 32 pixel picture asked for at 20 x 10 becomes 10 x 10.
    if (actual.width() > size.width() || actual.height() > size.height()) {
        actual.scale(size, Qt::KeepAspectRatio);
        shown = shown.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (mode != QIcon::Normal && !ownDisabled) {
        // The style's look for the mode, as for any other icon.
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        if (!generated.isNull())
            shown = generated;
    }
    return shown;
}

void DrawnIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                            QIcon::State state) {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio()
                                                     : qApp->devicePixelRatio();
    // At ratio 1.5 a 16 x 16 rect asks for 24 x 24 and gets the 16 pixel picture, which drawPixmap
    // then stretches over the rect.
    painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
}

QList<QSize> DrawnIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    if (state != QIcon::Off ||
        (mode != QIcon::Normal && !(mode == QIcon::Disabled && pictures->Disabled)))
        return {};
    return {QSize(Side, Side), QSize(Side, Side) * 2, QSize(Side, Side) * 3};
}

QString DrawnIconEngine::key() const {
    return QStringLiteral("DrawnIconEngine");
}

QIconEngine* DrawnIconEngine::clone() const {
    // The copy shares the pictures, so DrawnCount also counts those drawn through a clone.
    return new DrawnIconEngine(*this);
}

int DrawnIconEngine::DrawnCount() const {
    int drawn = 0;
    for (const auto* all : {&pictures->NormalAt, &pictures->DisabledAt})
        for (const QPixmap& picture : *all)
            drawn += picture.isNull() ? 0 : 1;
    return drawn;
}
