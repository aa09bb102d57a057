#pragma once

#include "topics/TopicTable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class NotificationClient;
class TopicChange;

// The desktop notification of detected changes, beside the tray's blinking
// and the sound: one bubble naming the topics that are unread now, the one
// that turned new last first, each with the first line that is new on its
// page as far as room allows; for a single topic, the bubble's title is its
// name and its text what is new (whole lines, about BodyChars characters), with "Open" (when one
// topic is unread: opens it as Open does) and "Show" (the main window); a click on the bubble shows
// the window too. A topic turning new replaces the bubble; a topic read takes it out of a bubble
// that is up, and once no topic is new the bubble is taken back. Without a notification server
// nothing shows and nothing else changes.
class DesktopAlert : public QObject {
    Q_OBJECT
public:
    // How many names the bubble lists before "and N more".
    static constexpr int NamesShown = 5;
    // How much of one topic's new text the bubble shows.
    static constexpr size_t BodyChars = 200;
    // How long a line of a bubble that names several topics may grow.
    static constexpr int LineChars = 80;

    struct Parts {
        const TopicArray* Topics = nullptr;
        std::function<bool()> Enabled;              // the "Desktop notification" setting
        std::function<void(int index)> OpenTopic;   // the topic's Open
        std::function<void()> ShowMainWindow;       // "&Restore Window"
        std::function<void(int index)> ShowChanges; // "What changed"
        // What changed on the topic's page; null or nullptr: not known.
        std::function<const TopicChange*(int index)> Change;
    };

    // Takes `client` and `sampleClient` over (null: ones on the session bus).
    explicit DesktopAlert(Parts parts, NotificationClient* client = nullptr,
                          NotificationClient* sampleClient = nullptr, QObject* parent = nullptr);

    // The end of a tick in which these topics turned new.
    void TopicsTurnedNew(const QList<int>& indexes);
    // A topic's state was set, or positions moved: a topic no longer new
    // leaves the bubble, and the bubble goes once no topic is new.
    void TopicRead();
    // The topic's change was computed: a bubble that is up and names it
    // shows it.
    void ChangeReady(int index);
    // The Config dialog's "test": a sample bubble of its own, whatever the
    // setting says.
    void ShowSample();
    // The program ends: both bubbles are taken back before it returns.
    void Withdraw();

    // The topics unread now, in the order the bubble names them: those that
    // turned new while it watched, the latest first, then any other new
    // topic (new since an earlier run) in the table's order.
    QList<int> Unread() const;

    // The bubble's text for these names: one a line, at most NamesShown of
    // them, then "and N more"; escaped for the body markup.
    static QString Body(const QStringList& names);
    // The line of a several-topic bubble: the name, then what is new if it
    // fits in LineChars; plain text.
    static QString NameLine(const QString& name, const QString& firstAdded);
    // A topic's name as its button shows it, the address for an empty one.
    static QString DisplayName(const TopicTable& topic);

    NotificationClient* Client() const { return client; }
    NotificationClient* SampleClient() const { return sampleClient; }

private:
    // A topic known by its place and by what it holds: a delete moves
    // places, and an entry then finds its topic again or is dropped.
    struct Seen {
        int Index = -1;
        std::string Name;
        std::string Url;
    };
    Seen SeenAt(int index) const;
    bool StillThere(const Seen& seen) const;
    void FindAgain(std::vector<Seen>& list) const;
    bool IsNew(int index) const;
    const TopicChange* ChangeOf(int index) const;
    void Show(const QList<int>& unread);
    bool Up() const;
    void ActionInvoked(const QString& key);

    Parts parts;
    NotificationClient* client = nullptr;
    NotificationClient* sampleClient = nullptr;
    // Topics in the order they turned new, the latest first.
    std::vector<Seen> recent;
    // What the bubble that is up names; "Open" opens its one topic.
    std::vector<Seen> shown;
};
