#include "ui/Pictures.h"
#include "ui/FormStyle.h"

#include <QImage>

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
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                bool inside = x >= 6 && x <= 9 && y >= 6 && y <= 9;
                QColor pixel = image.pixelColor(x, y);
                if (inside)
                    EXPECT_EQ(pixel, c.colour) << c.image << " at " << x << "," << y;
                else
                    EXPECT_EQ(pixel.alpha(), 0) << c.image << " at " << x << "," << y;
            }
    }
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
    for (size_t i = 0; i < all.size(); ++i) {
        QImage image = all[i].toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(16, 16)) << i;
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += image.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(opaque, 12) << "picture " << i << " is nearly empty";
        EXPECT_LT(opaque, 256) << "picture " << i << " has no transparent ground";
    }
    EXPECT_FALSE(Pictures::ApplicationIcon().isNull());
    EXPECT_FALSE(Pictures::AddTopicIcon().pixmap(16, QIcon::Disabled).isNull());
}

TEST(FormStyleTest, SnapsToEdgesWithinTenPixels) {
    const QRect screen(0, 0, 800, 600);
    const QSize size(155, 212);
    const struct {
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
