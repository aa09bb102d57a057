/*
 * Keeps one desktop bubble in step with the topics that are new. Callers report topics that turned
 * new, were read or moved, or whose change was computed; each report works out the unread list
 * afresh from the topic table and, where needed, sends a replacement bubble. Two lists carry the
 * state between calls: one orders topics by when they turned new, the other holds what the current
 * bubble names, so a click can be led back to its topic. Both store positions checked against name
 * and address, and TopicRead has to run after each delete to keep those positions right.
 */
#include "ui/DesktopAlert.h"

#include "change/TopicChange.h"
#include "platform/gui/NotificationClient.h"
#include "ui/BubbleText.h"
#include "ui/Pictures.h"
#include "ui/WidgetText.h"

#include <QIcon>

#include <algorithm>

namespace {

const QString AppName = QStringLiteral("Postwarden");
const QString IconName = QStringLiteral("postwarden");
const QString DesktopEntry = QStringLiteral("postwarden");
const QString OpenKey = QStringLiteral("open");
const QString ShowKey = QStringLiteral("show");
const QString ChangesKey = QStringLiteral("changes");
const QString DefaultKey = QStringLiteral("default");
// How long the end of the program waits for the server to take a bubble back.
constexpr int WithdrawWaitMs = 1000;

// Actions alternate key and label, as the notification protocol expects them. The "default" key
// stands for a click on the bubble itself.
NotificationClient::Message Bubble(const QString& body, bool withOpen) {
    NotificationClient::Message message;
    message.Summary = AppName;
    message.Body = body;
    message.Actions = {DefaultKey, QStringLiteral("Show")};
    if (withOpen)
        message.Actions << OpenKey << QStringLiteral("Open");
    message.Actions << ShowKey << QStringLiteral("Show");
    message.AppIcon = IconName;
    message.Image = Pictures::ApplicationIcon().pixmap(48, 48).toImage();
    message.DesktopEntry = DesktopEntry;
    return message;
}

} // namespace

// Both clients become children of this object, including those passed in, so they are deleted with
// it. Only the main client's actions are connected.
DesktopAlert::DesktopAlert(Parts newParts, NotificationClient* newClient,
                           NotificationClient* newSampleClient, QObject* parent)
    : QObject(parent), parts(std::move(newParts)),
      client(newClient ? newClient : new NotificationClient(AppName)),
      sampleClient(newSampleClient ? newSampleClient : new NotificationClient(AppName)) {
    client->setParent(this);
    sampleClient->setParent(this);
    connect(client, &NotificationClient::ActionInvoked, this, &DesktopAlert::ActionInvoked);
}

QString DesktopAlert::DisplayName(const TopicTable& topic) {
    const QString name = BubbleText::Line(topic.Name);
    return name.isEmpty() ? BubbleText::Line(topic.Url) : name;
}

QString DesktopAlert::Body(const QStringList& names) {
    return BubbleText::Body(names, NamesShown);
}

// Reads the table without a bounds check, so callers check the index first.
DesktopAlert::Seen DesktopAlert::SeenAt(int index) const {
    const TopicTable& topic = (*parts.Topics)[size_t(index)];
    return {index, topic.Name, topic.Url};
}

bool DesktopAlert::StillThere(const Seen& seen) const {
    if (!parts.Topics || seen.Index < 0 || size_t(seen.Index) >= parts.Topics->size())
        return false;
    const TopicTable& topic = (*parts.Topics)[size_t(seen.Index)];
    return topic.Url == seen.Url && topic.Name == seen.Name;
}

void DesktopAlert::FindAgain(std::vector<Seen>& list) const {
    // After a delete the topics behind it moved one place down; an entry
    // whose topic is gone (or was edited meanwhile) is dropped.
    std::vector<Seen> found;
    // Looks only at the old place and the one before it, which is enough for one delete per call.
    // With topic 2 deleted, an entry at 4 is found at 3.
    for (Seen seen : list) {
        if (!StillThere(seen) && !StillThere({seen.Index - 1, seen.Name, seen.Url}))
            continue;
        if (!StillThere(seen))
            --seen.Index;
        // Two topics with equal name and address can end at the same place: with entries at 3 and
        // 4 and topic 3 deleted, both match 3, and the second is dropped.
        const bool twice = std::any_of(found.begin(), found.end(),
                                       [&](const Seen& s) { return s.Index == seen.Index; });
        if (!twice)
            found.push_back(seen);
    }
    list = std::move(found);
}

bool DesktopAlert::IsNew(int index) const {
    return parts.Topics && index >= 0 && size_t(index) < parts.Topics->size() &&
           (*parts.Topics)[size_t(index)].State == tsNew;
}

QList<int> DesktopAlert::Unread() const {
    QList<int> unread;
    if (!parts.Topics)
        return unread;
    // The list may still hold topics read since, so each entry is checked again before it counts.
    for (const Seen& seen : recent)
        if (StillThere(seen) && IsNew(seen.Index) && !unread.contains(seen.Index))
            unread << seen.Index;
    for (int i = 0; i < int(parts.Topics->size()); ++i)
        if (IsNew(i) && !unread.contains(i))
            unread << i;
    return unread;
}

void DesktopAlert::TopicsTurnedNew(const QList<int>& indexes) {
    if (!parts.Topics)
        return;
    // The order is kept even while the bubble is off, for when it is on.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        const int index = *it;
        if (index < 0 || size_t(index) >= parts.Topics->size())
            continue;
        // A topic that turns new again moves to the front instead of being listed twice.
        std::erase_if(recent, [&](const Seen& s) { return s.Index == index; });
        recent.insert(recent.begin(), SeenAt(index));
    }
    std::erase_if(recent, [this](const Seen& s) { return !StillThere(s) || !IsNew(s.Index); });
    // Without an Enabled function the bubble counts as switched on.
    if (parts.Enabled && !parts.Enabled())
        return;
    const QList<int> unread = Unread();
    if (!unread.isEmpty())
        Show(unread);
}

bool DesktopAlert::Up() const {
    return client->Id() != 0 || client->Busy();
}

const TopicChange* DesktopAlert::ChangeOf(int index) const {
    return parts.Change ? parts.Change(index) : nullptr;
}

QString DesktopAlert::NameLine(const QString& name, const QString& firstAdded) {
    // The 2 is for ": ". A name of 78 characters or more leaves no room within 80 and stands
    // alone.
    if (firstAdded.isEmpty() || name.size() + 2 >= LineChars)
        return name;
    QString line = name + QStringLiteral(": ") + firstAdded;
    // A name of 20 and an added text of 70 make 92 characters, cut to 79 plus the ellipsis, so
    // exactly 80.
    if (line.size() > LineChars)
        line = line.left(LineChars - 1) + QChar(0x2026);
    return line;
}

// Expects valid indexes, as Unread gives them. The shown list is filled before sending, since
// "Open" acts only when it holds exactly one topic.
void DesktopAlert::Show(const QList<int>& unread) {
    shown.clear();
    for (int index : unread)
        shown.push_back(SeenAt(index));
    const bool one = unread.size() == 1;
    // A single topic without any known added text falls through to the list below and shows just
    // its name.
    if (one) {
        const TopicChange* change = ChangeOf(unread.front());
        const std::string added = change ? change->FirstAdded(BodyChars) : std::string();
        if (!added.empty()) {
            // The name is the title; the text is what is new.
            NotificationClient::Message message = Bubble(ShownText(added).toHtmlEscaped(), true);
            message.Summary = DisplayName((*parts.Topics)[size_t(unread.front())]);
            client->Show(message);
            return;
        }
    }
    QStringList names;
    for (int index : unread) {
        const QString name = DisplayName((*parts.Topics)[size_t(index)]);
        // Names past the limit are only counted in the body, so their changes are not asked for:
        // of 7 topics, the first 5 get a line of new text.
        if (names.size() >= NamesShown || one) {
            names << name;
            continue;
        }
        const TopicChange* change = ChangeOf(index);
        const std::vector<std::string> lines =
            change ? change->FirstAddedLines(1) : std::vector<std::string>();
        names << NameLine(name,
                          lines.empty() ? QString() : BubbleText::Line(lines.front()).simplified());
    }
    client->Show(Bubble(Body(names), one));
}

void DesktopAlert::ChangeReady(int index) {
    const bool named =
        std::any_of(shown.begin(), shown.end(), [&](const Seen& s) { return s.Index == index; });
    // IsNew also checks the range, so it has to come before SeenAt.
    if (named && Up() && IsNew(index) && StillThere(SeenAt(index)))
        Show(Unread());
}

void DesktopAlert::TopicRead() {
    // Done even with no bubble up, so that the order survives deletes until the next bubble.
    FindAgain(recent);
    FindAgain(shown);
    if (!Up()) {
        shown.clear();
        return;
    }
    const QList<int> unread = Unread();
    if (unread.isEmpty()) {
        shown.clear();
        client->Withdraw();
        return;
    }
    // Only a topic that left the unread ones changes the bubble here: one
    // that turned new is told at the end of its tick.
    const bool left = std::any_of(shown.begin(), shown.end(),
                                  [&](const Seen& s) { return !unread.contains(s.Index); });
    if (left)
        Show(unread);
}

void DesktopAlert::ShowSample() {
    NotificationClient::Message message = Bubble(
        QStringLiteral("This is how Postwarden tells you that a watched page changed."), false);
    message.Actions.clear();
    // Goes through its own client, so the real bubble and the list of what it names stay as they
    // are.
    sampleClient->Show(message);
}

void DesktopAlert::Withdraw() {
    shown.clear();
    // The limit is given to each client in turn, so the two waits can add up to 2000 ms.
    client->WithdrawNow(WithdrawWaitMs);
    sampleClient->WithdrawNow(WithdrawWaitMs);
}

void DesktopAlert::ActionInvoked(const QString& key) {
    // The check against the table keeps a late click from opening another topic that has taken
    // this place.
    if (key == OpenKey && shown.size() == 1 && StillThere(shown.front())) {
        if (parts.OpenTopic)
            parts.OpenTopic(shown.front().Index);
        return;
    }
    if (key == ChangesKey && shown.size() == 1 && StillThere(shown.front())) {
        if (parts.ShowChanges)
            parts.ShowChanges(shown.front().Index);
        return;
    }
    // "Show", a click on the bubble, or "Open" for a topic that is gone.
    if (parts.ShowMainWindow)
        parts.ShowMainWindow();
}
