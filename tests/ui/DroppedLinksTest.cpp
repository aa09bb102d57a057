// Links dropped onto the main window: which of the dragged things are taken
// as web addresses, and the window's part of the drop.
#include "support/gui/MainFrmTestSupport.h"

#include "ui/DroppedLinks.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace MainFrmTest;

namespace {

// Checks which dragged data counts as web addresses and that the main window accepts or refuses a
// drop to match. Two small builders make the mime data, one as plain text and one as a URL list.
// Three tests pass it straight to DroppedLinks::From and compare the returned list, order
// included; the last one sends drag events to a shown window and watches its LinksDropped signal.
std::unique_ptr<QMimeData> Text(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Goes through QUrl, so an address can come out encoded differently from the string given here,
// unlike one carried as plain text.
std::unique_ptr<QMimeData> Links(const QStringList& urls) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& url : urls) {
        list.append(QUrl(url));
    }
    data->setUrls(list);
    return data;
}

} // namespace

TEST(DroppedLinks, OnlyWholeWebAddressesAreTaken) {
    const struct {
        const char* what;
        QString text;
        QStringList links;
    } cases[] = {
        {"one address",
         QStringLiteral("https://forum.example/t/1"),
         {QStringLiteral("https://forum.example/t/1")}},
        {"lines, blanks around them, any case of the scheme",
         QStringLiteral("  http://a.example/x \r\nHTTPS://B.example/\n\n"),
         {QStringLiteral("http://a.example/x"), QStringLiteral("HTTPS://B.example/")}},
        {"words around an address", QStringLiteral("see http://a.example/ there"), {}},
        {"other schemes",
         QStringLiteral("file:///etc/passwd\njavascript:alert(1)\nftp://a.example/\nmailto:a@b"),
         {}},
        {"plain words", QStringLiteral("hello world"), {}},
        {"a control character inside", QStringLiteral("http://a.example/\x01x"), {}},
        {"binary junk", QString::fromLatin1("\xff\xfe\x00\x01http://", 9), {}},
        {"duplicates, first order kept",
         QStringLiteral("http://b.example/\nhttp://a.example/\nhttp://b.example/"),
         {QStringLiteral("http://b.example/"), QStringLiteral("http://a.example/")}},
    };
    for (const auto& c : cases) {
        // The temporary mime data lives until the end of this full expression, long enough for
        // From to read it.
        EXPECT_EQ(DroppedLinks::From(*Text(c.text)), c.links) << c.what;
    }
}

// The space becomes %20 and ä its two UTF-8 bytes, %C3%A4. The file link between the two web links
// drops out without ending the list.
TEST(DroppedLinks, DraggedLinksComeEncodedAndOthersAreLeft) {
    EXPECT_EQ(DroppedLinks::From(*Links({QStringLiteral("https://forum.example/a b?q=ä"),
                                         QStringLiteral("file:///home/user/notes.txt"),
                                         QStringLiteral("http://forum.example/t/2")})),
              (QStringList{QStringLiteral("https://forum.example/a%20b?q=%C3%A4"),
                           QStringLiteral("http://forum.example/t/2")}));
}

TEST(DroppedLinks, AddressesLongerThanTheDialogTakesAreLeftAndManyAreKept) {
    const QString longest = QStringLiteral("http://a.example/") +
                            QString(TAddEditFrm::MaxUrlLength - 17, QLatin1Char('x'));
    ASSERT_EQ(longest.size(), TAddEditFrm::MaxUrlLength);
    const QString tooLong = longest + QLatin1Char('x');
    // A 10 MB line that starts like an address is looked at no further.
    const QString huge = QStringLiteral("http://") + QString(10'000'000, QLatin1Char('y'));
    // The limit is inclusive: the line of exactly MaxUrlLength stays, and one character more
    // leaves the line out whole instead of shortening it.
    EXPECT_EQ(DroppedLinks::From(*Text(longest + '\n' + tooLong + '\n' + huge)),
              QStringList{longest});

    QString thousand;
    for (int i = 0; i < 1000; ++i) {
        // Each address ends in a line break, so the text ends with an empty line, which must not
        // add a link to the 1000.
        thousand += QStringLiteral("https://forum.example/t/%1\n").arg(i);
    }
    const QStringList links = DroppedLinks::From(*Text(thousand));
    ASSERT_EQ(links.size(), 1000);
    EXPECT_EQ(links.back(), QStringLiteral("https://forum.example/t/999"));
}

TEST(DroppedLinks, TheMainWindowTakesWebLinksAndRefusesTheRest) {
    auto frm = MakeMainFrm();
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    QSignalSpy dropped(frm.get(), &TMainFrm::LinksDropped);
    const QPoint inside(frm->width() / 2, frm->height() / 2);

    // Sends the enter before the drop, as in a real drag, and returns whether each was accepted.
    // sendEvent delivers at once, so both flags and the signal count can be read straight
    // afterwards. The events only point to the data, which the caller must keep alive.
    const auto drag = [&](const QMimeData& data) {
        QDragEnterEvent enter(inside, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &enter);
        QDropEvent drop(QPointF(inside), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &drop);
        return std::make_pair(enter.isAccepted(), drop.isAccepted());
    };

    const auto text = Text(QStringLiteral("just some words"));
    EXPECT_EQ(drag(*text), std::make_pair(false, false));
    EXPECT_EQ(dropped.count(), 0);

    const auto links = Links({QStringLiteral("https://forum.example/t/7")});
    EXPECT_EQ(drag(*links), std::make_pair(true, true));
    // Stops the test here if no signal came, since the next line reads the first one.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), QStringList{"https://forum.example/t/7"});
    // Qt hands drags only to widgets with this flag set.
    EXPECT_TRUE(frm->acceptDrops());
}
