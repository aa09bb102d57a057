#pragma once

#include "engine/Monitor.h"
#include "engine/MonitorRun.h"
#include "support/Patience.h"
#include "ui/TMainFrm.h"

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QAction;
class TopicButton;
class TopicList;
class TAddEditFrm;

// Helpers for the main window and topic dialog tests.
namespace MainFrmTest {

// Watches that have not fired yet; a test ends them all in its TearDown so
// that none acts on a later test's dialog.
void KeepModalWatch(QTimer* timer);
void CancelModalWatches();

// Acts on the next modal widget of type T that becomes active: a modal
// dialog's exec() returns only once `act` closed it. Polls, so it also finds
// a box that opens from inside another modal loop.
template <typename T> void WhenModal(std::function<void(T*)> act, int timeoutMs = 60000) {
    auto* timer = new QTimer;
    KeepModalWatch(timer);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, timeoutMs] {
        *waited += timer->interval();
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget && *waited < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (widget)
            act(widget);
    });
    timer->start(20);
}

// Fills the topic dialog once it shows, then clicks the tick (accept) or the
// cross (cancel).
void AnswerTopicDialog(const QString& name, const QString& description, const QString& url,
                       bool accept = true);

// A window's control, menu or menu item found by its object name, as the
// window names them (its designer names); the test fails when there is none.
template <typename T> T* Child(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << "no " << name.toStdString();
    return child;
}

// The main window's topic list and its menu items.
TopicList* ScrollBox1Of(const TMainFrm& frm);
QAction* ActionOf(const TMainFrm& frm, const QString& name);

// Opens the action menu on the topic's button as a right click does, and
// closes it again: the menu's commands then act on that topic.
void MenuOn(const TMainFrm& frm, int index);

// Answers the next delete question with Yes or No; `asked` receives the
// question and `whileAsked` runs while it is open.
void AnswerDelete(bool yes, QStringList* asked = nullptr, std::function<void()> whileAsked = {});

// A main window around a monitor and a run the test owns, as the program's
// forms own theirs. It points at the window; the test drives the monitor
// through Engine() and sees the start-up through Run(). The window goes
// first, then the run, then the monitor.
class MainFrmUnderTest {
public:
    MainFrmUnderTest() = default;
    MainFrmUnderTest(MonitorOptions options, const QString& commandLineUrl);
    MainFrmUnderTest(MainFrmUnderTest&&) = default;
    MainFrmUnderTest& operator=(MainFrmUnderTest&& other);
    ~MainFrmUnderTest();

    TMainFrm* operator->() const { return frm.get(); }
    TMainFrm& operator*() const { return *frm; }
    TMainFrm* get() const { return frm.get(); }
    // Closes nothing: the window, the run and the monitor go.
    void reset();

    Monitor& Engine() const { return *engine; }
    MonitorRun& Run() const { return *run; }

    // The window's controls by object name (see Child).
    template <typename T> T* Find(const QString& name) const { return Child<T>(*frm, name); }
    TopicList* ScrollBox1() const { return ScrollBox1Of(*frm); }
    QAction* Action(const QString& name) const { return ActionOf(*frm, name); }

private:
    std::unique_ptr<Monitor> engine;
    std::unique_ptr<MonitorRun> run;
    std::unique_ptr<TMainFrm> frm;
};

// A main window without settings store, data file (unless the options name
// one) or other windows. The monitor is paused: tests that want the
// scheduler run it themselves.
MainFrmUnderTest MakeMainFrm(MonitorOptions options = {}, const QString& commandLineUrl = {});

// An address on the loopback that refuses connections, so that a tick that
// dispatches the topic reaches nothing.
QString ClosedUrl(const QString& path = QStringLiteral("/"));

// The state square a button shows: Pictures::StateRed, StateGreen or
// StateGrey; -1 for none, -2 for something else.
int GlyphOf(const TopicButton* button);

// The caption with its fill of blanks taken off the end.
QString Trimmed(const QString& caption);

// Takes over the desktop's opening of web addresses (and of file, smb,
// javascript and ftp ones) while it lives: every such URL that would go to
// the desktop is recorded instead.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> Opened;

public Q_SLOTS:
    void Open(const QUrl& url);
};

// Saves a screenshot of the whole screen when POSTWARDEN_SHOTS names a
// folder (the private desktop session's X server): `import -window root`.
void Screenshot(const QString& name);

} // namespace MainFrmTest
