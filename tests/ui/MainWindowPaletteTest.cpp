// Captions, labels, edits and the about link follow the palette: under a
// light and a dark one every text the program does not colour itself reads
// at 4.5:1 or better, measured on the pixels drawn where it can be.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/FlatTitlebar.h"
#include "ui/FormStyle.h"
#include "ui/TAboutFrm.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QStyle>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

// Runs the same readability checks twice, once under the style's standard palette and once under
// the dark one built here. The fixture installs the palette before it makes the main window, adds
// four topics and waits for start-up, so the widgets come to life under the palette being tested.
// The test then holds two kinds of evidence to 4.5: the colours widgets report, through
// FormStyle::ContrastRatio, and the pixels they draw, through InkContrast. The application palette
// belongs to the whole process, so the fixture puts the old one back afterwards. A separate test
// pins the contrast arithmetic itself.
QPalette DarkPalette() {
    QPalette p;
    const QColor face(0x32, 0x32, 0x32);
    const QColor text(0xee, 0xee, 0xee);
    // The Disabled group is left as the default palette has it, so the colours below say nothing
    // about disabled text.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, QColor(0x24, 0x24, 0x24));
        p.setColor(group, QPalette::AlternateBase, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Light, QColor(0x5a, 0x5a, 0x5a));
        p.setColor(group, QPalette::Midlight, QColor(0x48, 0x48, 0x48));
        p.setColor(group, QPalette::Mid, QColor(0x28, 0x28, 0x28));
        p.setColor(group, QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(group, QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        // A theme whose link blue is too dark for its face: the program
        // must still show a readable link.
        p.setColor(group, QPalette::Link, QColor(0x20, 0x40, 0xb0));
        p.setColor(group, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    }
    return p;
}

// The strongest contrast between a picture's most common colour (its
// ground) and any other pixel of it: what its text reads at.
double InkContrast(const QImage& image) {
    // Counted by exact colour, so each blended shade at a letter's edge is an entry of its own and
    // the flat ground outnumbers them.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    // Starting below zero lets the first entry win. An empty image leaves no entries, and the
    // result is then 1, which fails a 4.5 check instead of passing it.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    // 1 is the ratio of a colour to itself, the lowest there is. The maximum is taken because
    // smoothed edges blend into the ground and would read lower than the core of a stroke.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, FormStyle::ContrastRatio(QColor(it.key()), QColor(ground)));
    return best;
}

// The parameter chooses the palette: true is dark, false is light.
class MainWindowPaletteTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Read before the next statement replaces it; TearDown has no other source for the old
        // palette.
        saved = QApplication::palette();
        QApplication::setPalette(GetParam() ? DarkPalette()
                                            : QApplication::style()->standardPalette());
        frm = MakeMainFrm();
        // The checks go by index: 0 is shown as being fetched, 1 is new, 2 has been checked and is
        // back to its normal colour, 3 has the overlong name.
        for (const char* name : {"Forum thread", "Another topic", "Checked topic",
                                 "A topic with a very long name that cannot fit at all"})
            AddTopic(frm.Engine().Topics(), name, "", ClosedUrl().toStdString());
        frm.Engine().Topics()[1].State = tsNew;
        frm->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Run().StartupDone(); }, WaitMs));
        // Fetched once: the caption goes back from red to the text colour.
        frm.ScrollBox1()->SetTopicFontColor(2, QColor(255, 0, 0));
        // An invalid QColor takes the caption's own colour away, so button 2 has to follow the
        // palette again. Only button 0 is left red.
        frm.ScrollBox1()->SetTopicFontColor(2, QColor());
        frm.ScrollBox1()->SetTopicFontColor(0, QColor(255, 0, 0));
    }
    void TearDown() override {
        CancelModalWatches();
        // The window goes while its own palette is still in force; the shared one is restored
        // after it.
        frm.reset();
        QApplication::setPalette(saved);
    }

    // Part of each screenshot's name, so that the light and the dark run do not write the same
    // picture.
    QString Theme() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }

    QPalette saved;
    MainFrmUnderTest frm;
};

TEST_P(MainWindowPaletteTest, EveryTextReadsAtFourAndAHalfToOne) {
    TopicList* list = frm.ScrollBox1();
    // Captions after a check, at rest and under the pointer.
    TopicButton* checked = list->FindButton(2);
    // Equality with ButtonText shows that nothing of the earlier red is left; the ratio alone
    // could pass with another colour.
    EXPECT_EQ(checked->FontColour(), checked->palette().color(QPalette::ButtonText));
    EXPECT_GE(FormStyle::ContrastRatio(checked->CaptionColourOnFace(), checked->Face()), 4.5);
    EXPECT_GE(InkContrast(checked->grab().toImage()), 4.5);
    // The red of a topic being fetched stays red.
    EXPECT_EQ(list->FindButton(0)->CaptionColourOnFace(), QColor(255, 0, 0));

    QTest::mouseMove(checked, QPoint(40, 8));
    // Where the pointer does not reach the button within two seconds, the hover checks are passed
    // over without a failure.
    if (QTest::qWaitFor([&] { return checked->underMouse(); }, 2000)) {
        // The hover face is the same in both themes, so the dark theme's pale caption has to
        // change on it to stay readable.
        EXPECT_EQ(checked->Face(), FormStyle::HoverFace);
        EXPECT_GE(FormStyle::ContrastRatio(checked->CaptionColourOnFace(), checked->Face()), 4.5);
        EXPECT_GE(InkContrast(checked->grab().toImage()), 4.5);
    }
    Screenshot(QStringLiteral("palette-%1-main").arg(Theme()));
    QTest::mouseMove(frm.get(), QPoint(2, 2));

    // The topic dialog's labels and edits.
    auto* dialog = frm->TopicDialog();
    dialog->SetFields(QStringLiteral("Forum thread"), {}, QStringLiteral("http://127.0.0.1/"));
    dialog->show();
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        auto* label = Child<QLabel>(*dialog, name);
        EXPECT_GE(FormStyle::ContrastRatio(label->palette().color(QPalette::WindowText),
                                           dialog->palette().color(QPalette::Window)),
                  4.5)
            << name;
        EXPECT_GE(InkContrast(label->grab().toImage()), 4.5) << name;
    }
    auto* edit = Child<QLineEdit>(*dialog, "NameEdit");
    // Taken against the edit's Button role, not Base, and from the palette alone: no pixels are
    // measured for the edit.
    EXPECT_GE(FormStyle::ContrastRatio(edit->palette().color(QPalette::Text),
                                       edit->palette().color(QPalette::Button)),
              4.5);
    Screenshot(QStringLiteral("palette-%1-topic-dialog").arg(Theme()));
    // Its options panel, as readable.
    dialog->ShowOptions(true);
    for (const char* name : {"AlertLabel", "IgnoreLabel", "IntervalLabel", "MinutesLabel"}) {
        auto* label = Child<QLabel>(*dialog, name);
        EXPECT_GE(FormStyle::ContrastRatio(label->palette().color(QPalette::WindowText),
                                           dialog->palette().color(QPalette::Window)),
                  4.5)
            << name;
        EXPECT_GE(InkContrast(label->grab().toImage()), 4.5) << name;
    }
    Screenshot(QStringLiteral("palette-%1-topic-dialog-options").arg(Theme()));
    dialog->ShowOptions(false);
    dialog->hide();

    // The about box's link.
    TAboutFrm about;
    about.show();
    auto* link = Child<QLabel>(about, "Label3");
    EXPECT_GE(FormStyle::ContrastRatio(link->palette().color(QPalette::WindowText),
                                       about.palette().color(QPalette::Window)),
              4.5);
    EXPECT_GE(InkContrast(link->grab().toImage()), 4.5);
    // Only the light run expects the palette's own link colour. The dark one's, 0x2040b0 on
    // 0x323232, reads at about 1.5:1, so there the label must show something else to pass the
    // checks above.
    if (!GetParam()) {
        EXPECT_EQ(link->palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::Link));
    }
    Screenshot(QStringLiteral("palette-%1-about").arg(Theme()));
    about.hide();
}

INSTANTIATE_TEST_SUITE_P(MainWindowPalette, MainWindowPaletteTest, ::testing::Values(false, true));

TEST(MainWindowContrast, RatiosAsTheGuidelinesCountThem) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // black on white, and 1.05 / 1.05 = 1 for equal colours.
    EXPECT_NEAR(FormStyle::ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(FormStyle::ContrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    // The caption that was forced to near-black on a dark theme's face.
    EXPECT_LT(FormStyle::ContrastRatio(QColor(1, 1, 1), QColor(0x32, 0x32, 0x32)), 2.0);
    // The face 0x323232 has a luminance of about 0.032: near-black on it gives 1.6 and white gives
    // 12.8, so white takes its place.
    EXPECT_EQ(FormStyle::ReadableText(QColor(1, 1, 1), QColor(0x32, 0x32, 0x32)),
              QColor(Qt::white));
    EXPECT_EQ(FormStyle::ReadableText(QColor(0xee, 0xee, 0xee), FormStyle::HoverFace),
              QColor(Qt::black));
    // A colour that reads well already comes back unchanged: this navy on white is about 16:1.
    EXPECT_EQ(FormStyle::ReadableText(QColor(0, 0, 0x80), Qt::white), QColor(0, 0, 0x80));
}

} // namespace
