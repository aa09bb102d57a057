#include "ui/DesktopAlert.h"

#include "platform/gui/NotificationClient.h"
#include "ui/BubbleText.h"
#include "ui/Pictures.h"

#include <QIcon>

namespace {

const QString AppName = QStringLiteral("Postwarden");
const QString IconName = QStringLiteral("postwarden");
const QString DesktopEntry = QStringLiteral("postwarden");
const QString OpenKey = QStringLiteral("open");
const QString ShowKey = QStringLiteral("show");
const QString DefaultKey = QStringLiteral("default");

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

void DesktopAlert::TopicsTurnedNew(const QList<int>& indexes) {
    if (!parts.Topics || (parts.Enabled && !parts.Enabled()))
        return;
    QStringList names;
    for (int index : indexes)
        if (index >= 0 && size_t(index) < parts.Topics->size())
            names << DisplayName((*parts.Topics)[size_t(index)]);
    if (names.isEmpty())
        return;
    const bool one = names.size() == 1;
    single = one ? indexes.front() : -1;
    singleUrl = one ? (*parts.Topics)[size_t(single)].Url : std::string();
    client->Show(Bubble(Body(names), one));
}

bool DesktopAlert::AnyTopicNew() const {
    if (!parts.Topics)
        return false;
    for (const TopicTable& topic : *parts.Topics)
        if (topic.State == tsNew)
            return true;
    return false;
}

void DesktopAlert::TopicRead() {
    if ((client->Id() != 0 || client->Busy()) && !AnyTopicNew())
        client->Withdraw();
}

void DesktopAlert::ShowSample() {
    NotificationClient::Message message = Bubble(
        QStringLiteral("This is how Postwarden tells you that a watched page changed."), false);
    message.Actions.clear();
    sampleClient->Show(message);
}

void DesktopAlert::ActionInvoked(const QString& key) {
    if (key == OpenKey && parts.Topics && single >= 0 && size_t(single) < parts.Topics->size() &&
        (*parts.Topics)[size_t(single)].Url == singleUrl) {
        if (parts.OpenTopic)
            parts.OpenTopic(single);
        return;
    }
    // "Show", a click on the bubble, or "Open" for a topic that is gone.
    if (parts.ShowMainWindow)
        parts.ShowMainWindow();
}
