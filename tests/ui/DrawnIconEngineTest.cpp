#include "ui/DrawnIconEngine.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// A picture with smooth edges and a hard one, so that any scaling shows.
QPixmap Ring(int scale, const QColor& colour) {
    QImage image(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(QPen(colour, 2));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.fillRect(QRectF(7, 0, 2, 16), QColor(20, 20, 20));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QPixmap Blue(int scale) {
    return Ring(scale, QColor(40, 90, 230));
}

QPixmap Grey(int scale) {
    return Ring(scale, QColor(150, 150, 150));
}

// The icon as it used to be made: all three pictures up front.
QIcon Eager(bool ownDisabled) {
    QIcon icon;
    for (int scale : {1, 2, 3}) {
        icon.addPixmap(Blue(scale));
        if (ownDisabled)
            icon.addPixmap(Grey(scale), QIcon::Disabled);
    }
    return icon;
}

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Painted(const QIcon& icon, int side, qreal ratio, QIcon::Mode mode) {
    QImage canvas(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(3, 5, side, side), Qt::AlignCenter, mode);
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

// Wherever a window, a menu, a tray or a style asks, the icon answers with
// the very pixels, sizes and ratios the icon of three ready pictures gives.
TEST(DrawnIconEngineTest, AnswersAsTheIconOfAllThreePicturesWould) {
    for (bool ownDisabled : {false, true}) {
        const QIcon eager = Eager(ownDisabled);
        const QIcon drawn(new DrawnIconEngine(&Blue, ownDisabled ? DrawnIconEngine::Draw(&Grey)
                                                                 : DrawnIconEngine::Draw()));
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            EXPECT_EQ(drawn.availableSizes(mode), eager.availableSizes(mode)) << mode;
            for (int side : {8, 16, 20, 22, 24, 32, 40, 48, 64}) {
                const QSize size(side, side);
                EXPECT_EQ(drawn.actualSize(size, mode), eager.actualSize(size, mode))
                    << side << " mode " << mode;
                for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
                    const QPixmap got = drawn.pixmap(size, ratio, mode);
                    const QPixmap want = eager.pixmap(size, ratio, mode);
                    const std::string where =
                        std::to_string(side) + " at " + std::to_string(ratio) + " mode " +
                        std::to_string(mode) + " own disabled " + std::to_string(ownDisabled);
                    EXPECT_EQ(got.size(), want.size()) << where;
                    EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio()) << where;
                    EXPECT_EQ(Pixels(got), Pixels(want)) << where;
                    EXPECT_EQ(Painted(drawn, side, ratio, mode), Painted(eager, side, ratio, mode))
                        << "painted " << where;
                }
            }
        }
    }
}

// Only what is asked for is drawn: a plain screen never draws the larger
// two, and a copy of the icon shares what its original drew.
TEST(DrawnIconEngineTest, DrawsEachPictureOnceAndOnlyWhenAskedFor) {
    int draws = 0;
    auto* engine = new DrawnIconEngine([&draws](int scale) {
        ++draws;
        return Blue(scale);
    });
    const QIcon icon(engine);
    EXPECT_EQ(engine->DrawnCount(), 0);
    (void)icon.pixmap(QSize(16, 16), 1.0);
    (void)icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled);
    EXPECT_EQ(engine->DrawnCount(), 1);
    const QIcon copy = icon;
    (void)copy.pixmap(QSize(16, 16), 2.0);
    (void)icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(draws, 2);
    EXPECT_FALSE(icon.isNull());
}

} // namespace
