#pragma once

#include "topics/TopicTable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class NotificationClient;

// The desktop notification of a detected change, beside the tray's blinking
// and the sound: one bubble naming the topics that turned new in a tick,
// with "Open" (when one topic turned new: opens it as Open does) and "Show"
// (the main window); a click on the bubble shows the window too. A later
// change replaces the bubble, and once no topic is new any more it is taken
// back. Without a notification server nothing shows and nothing else
// changes.
class DesktopAlert : public QObject {
    Q_OBJECT
public:
    // How many names the bubble lists before "and N more".
    static constexpr int NamesShown = 5;

    struct Parts {
        const TopicArray* Topics = nullptr;
        std::function<bool()> Enabled;            // the "Desktop notification" setting
        std::function<void(int index)> OpenTopic; // the topic's Open
        std::function<void()> ShowMainWindow;     // "&Restore Window"
    };

    // Takes `client` and `sampleClient` over (null: ones on the session bus).
    explicit DesktopAlert(Parts parts, NotificationClient* client = nullptr,
                          NotificationClient* sampleClient = nullptr, QObject* parent = nullptr);

    // The end of a tick in which these topics turned new.
    void TopicsTurnedNew(const QList<int>& indexes);
    // A topic was opened or marked read: the bubble goes once no topic is new.
    void TopicRead();
    // The Config dialog's "test": a sample bubble of its own, whatever the
    // setting says.
    void ShowSample();

    // The bubble's text for these names: one a line, at most NamesShown of
    // them, then "and N more"; escaped for the body markup.
    static QString Body(const QStringList& names);
    // A topic's name as its button shows it, the address for an empty one.
    static QString DisplayName(const TopicTable& topic);

    NotificationClient* Client() const { return client; }
    NotificationClient* SampleClient() const { return sampleClient; }

private:
    void ActionInvoked(const QString& key);
    bool AnyTopicNew() const;

    Parts parts;
    NotificationClient* client = nullptr;
    NotificationClient* sampleClient = nullptr;
    // The one topic that "Open" opens, known by its place and its address:
    // a delete moves places, and then "Open" only shows the window.
    int single = -1;
    std::string singleUrl;
};
