/*
 * Draws pictures and icons through Pictures and reads them back pixel by pixel to check size,
 * shape, colour and transparency, first as plain 16-pixel pixmaps and then as icons asked for at
 * several device pixel ratios. The picture tests turn what they get into Format_ARGB32 before
 * looking at pixels, so colour and alpha read the same whatever format the pixmap had. The final
 * test is pure geometry: it gives FormStyle a window rectangle and a screen rectangle and compares
 * the corner that comes back. No state is shared between the tests.
 */
#include "ui/Pictures.h"
#include "ui/FormStyle.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// The state squares are read by eye in the topic list, so their exact shape
// matters: 4 x 4 opaque pixels at 6..9, everything else transparent.
TEST(PicturesTest, StateImagesAreFourByFourSquaresOnTransparentGround) {
    const struct {
        int image;
        QColor colour;
    } cases[] = {{Pictures::StateRed, QColor(255, 0, 0)},
                 {Pictures::StateGreen, QColor(0, 255, 0)},
                 {Pictures::StateGrey, QColor(128, 128, 128)}};
    for (const auto& c : cases) {
        QImage image =
            Pictures::StateImage(c.image).toImage().convertToFormat(QImage::Format_ARGB32);
        // Stops the test on a wrong size, because the loops below read pixels up to 15,15 and
        // would leave a smaller image.
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Both bounds count: 6, 7, 8 and 9 make four pixels each way, with six transparent
                // ones left on either side (0..5 and 10..15).
                bool inside = x >= 6 && x <= 9 && y >= 6 && y <= 9;
                QColor pixel = image.pixelColor(x, y);
                if (inside)
                    EXPECT_EQ(pixel, c.colour) << c.image << " at " << x << "," << y;
                else
                    EXPECT_EQ(pixel.alpha(), 0) << c.image << " at " << x << "," << y;
            }
    }
    // A number that is none of the three states gives a null pixmap, not a square in some default
    // colour.
    EXPECT_TRUE(Pictures::StateImage(3).isNull());
}

TEST(PicturesTest, EveryPictureIsSixteenSquareAndNotBlank) {
    std::vector<QPixmap> all = {Pictures::BluePlus(),  Pictures::GreyPlus(),
                                Pictures::RedCross(),  Pictures::GreenTick(),
                                Pictures::NotePage(),  Pictures::TrayNormal(),
                                Pictures::TrayAlert(), Pictures::TrayPaused()};
    for (auto image :
         {Pictures::GlobeSearch, Pictures::ExitArrow, Pictures::Question, Pictures::PageSearch,
          Pictures::PageTick, Pictures::PlayTriangle, Pictures::PauseBars})
        all.push_back(Pictures::MenuPixmap(image));
    // Failure messages name a picture only by its index: 0..7 follow the list above from BluePlus
    // to TrayPaused, 8..14 are the menu pictures from GlobeSearch to PauseBars.
    for (size_t i = 0; i < all.size(); ++i) {
        QImage image = all[i].toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(16, 16)) << i;
        // Counts pixels with any alpha above 0, so half-transparent edge pixels count as drawn
        // too.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += image.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(opaque, 12) << "picture " << i << " is nearly empty";
        // 16 x 16 is 256, so a count below it means that at least one pixel is fully transparent.
        EXPECT_LT(opaque, 256) << "picture " << i << " has no transparent ground";
    }
    EXPECT_FALSE(Pictures::ApplicationIcon().isNull());
    EXPECT_FALSE(Pictures::AddTopicIcon().pixmap(16, QIcon::Disabled).isNull());
}

// On a scaled screen every icon shows a picture drawn for that scale, not
// the 16-pixel one blown up (blurred).
TEST(PicturesTest, IconsAreDrawnAfreshForTwoAndThreeDevicePixelsPerPixel) {
    std::vector<QIcon> all = {Pictures::AddTopicIcon(),   Pictures::RedCrossIcon(),
                              Pictures::GreenTickIcon(),  Pictures::NotePageIcon(),
                              Pictures::TrayNormalIcon(), Pictures::TrayAlertIcon(),
                              Pictures::TrayPausedIcon()};
    for (auto image :
         {Pictures::GlobeSearch, Pictures::ExitArrow, Pictures::Question, Pictures::PageSearch,
          Pictures::PageTick, Pictures::PlayTriangle, Pictures::PauseBars})
        all.push_back(Pictures::MenuIcon(image));
    for (size_t i = 0; i < all.size(); ++i) {
        // The ratio 1.0 is passed explicitly, so the size does not depend on the scale of the
        // screen the test runs on.
        const QImage small =
            all[i].pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(small.size(), QSize(16, 16)) << i;
        for (int scale : {2, 3}) {
            // The size asked for is in logical pixels: 16 x 16 at scale 3 must give 48 x 48 device
            // pixels, and the pixmap must carry the ratio 3 to be shown at the right size.
            const QPixmap pixmap = all[i].pixmap(QSize(16, 16), scale);
            EXPECT_EQ(pixmap.size(), QSize(16 * scale, 16 * scale)) << i << " at " << scale;
            EXPECT_EQ(pixmap.devicePixelRatio(), scale) << i;
            const QImage blownUp = small.scaled(16 * scale, 16 * scale, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
            EXPECT_NE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), blownUp)
                << "icon " << i << " at " << scale << " is the small one scaled up";
        }
    }
    EXPECT_FALSE(Pictures::AddTopicIcon().pixmap(QSize(16, 16), 2, QIcon::Disabled).isNull());
}

// The state squares stay hard-edged at every scale: whole device pixels,
// fully opaque inside, fully transparent outside.
TEST(PicturesTest, StateIconsCoverWholeDevicePixelsAtEveryScale) {
    for (int image : {Pictures::StateRed, Pictures::StateGreen, Pictures::StateGrey}) {
        // Pixel 6,6 is the top-left one of the square, so the icon is held to the colour of the
        // plain picture and the colours are not repeated here.
        const QColor colour = Pictures::StateImage(image)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32)
                                  .pixelColor(6, 6);
        for (int scale : {1, 2, 3}) {
            const QImage shown = Pictures::StateIcon(image)
                                     .pixmap(QSize(16, 16), scale)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(shown.size(), QSize(16 * scale, 16 * scale)) << image;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    // Integer division takes a device pixel back to its logical pixel. At scale 3
                    // the square covers 18..29, since 17 / 3 is 5 and 30 / 3 is 10.
                    const bool inside =
                        x / scale >= 6 && x / scale <= 9 && y / scale >= 6 && y / scale <= 9;
                    const QColor pixel = shown.pixelColor(x, y);
                    // ASSERT ends the test at the first wrong pixel; at scale 3 there are 2304 of
                    // them, each of which could report.
                    if (inside)
                        ASSERT_EQ(pixel, colour)
                            << image << " x" << scale << " at " << x << "," << y;
                    else
                        ASSERT_EQ(pixel.alpha(), 0)
                            << image << " x" << scale << " at " << x << "," << y;
                }
        }
    }
    EXPECT_TRUE(Pictures::StateIcon(3).isNull());
}

TEST(FormStyleTest, SnapsToEdgesWithinTenPixels) {
    const QRect screen(0, 0, 800, 600);
    // With this size a window touches the right edge at x = 800 - 155 = 645 and the bottom edge at
    // y = 600 - 212 = 388.
    const QSize size(155, 212);
    const struct {
        // The corner before snapping. Each axis snaps on its own: 638,300 lies 7 from the right
        // edge, so x becomes 645 while y stays 300.
        QPoint at;
        QPoint expected;
    } cases[] = {
        {{9, 9}, {0, 0}},                         // near the top-left corner
        {{10, 10}, {10, 10}},                     // exactly ten away: stays
        {{-5, 200}, {0, 200}},                    // slightly off the left edge
        {{800 - 155 - 7, 300}, {800 - 155, 300}}, // near the right edge
        {{300, 600 - 212 + 4}, {300, 600 - 212}}, // hanging over the bottom
        {{300, 200}, {300, 200}},                 // in the middle
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormStyle::SnapToEdges(QRect(c.at, size), screen, 10), c.expected)
            << c.at.x() << "," << c.at.y();
}

} // namespace
