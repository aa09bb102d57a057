#include "app/HandOffReceiver.h"

#include "platform/KeyValueStore.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// How often a waiting URL looks whether the dialogs are free again.
constexpr int RetryMs = 250;

} // namespace

HandOffReceiver::HandOffReceiver(KeyValueStore& store, Hooks hooks, QObject* parent)
    : QObject(parent), store(store), hooks(std::move(hooks)), retry(new QTimer(this)) {
    retry->setInterval(RetryMs);
    connect(retry, &QTimer::timeout, this, &HandOffReceiver::OfferWaiting);
}

void HandOffReceiver::AddUrlMessage() {
    if (stopped) {
        return;
    }
    // Read when the message is handled, not when it was sent: two quick
    // second starts may both find the later URL.
    const std::optional<QString> url = store.ReadHandOffUrl();
    if (!url) {
        return; // the store can be neither opened nor created
    }
    Queue(*url);
    OfferWaiting();
}

void HandOffReceiver::Offer(const QStringList& urls) {
    if (stopped) {
        return;
    }
    for (const QString& url : urls) {
        Queue(url);
    }
    // Not from inside the drop: the source of the drag waits for its end.
    QMetaObject::invokeMethod(this, &HandOffReceiver::OfferWaiting, Qt::QueuedConnection);
}

void HandOffReceiver::ImportMessage() {
    if (stopped) {
        return;
    }
    const std::optional<QString> file = store.Read(QString::fromLatin1(ImportFileName));
    if (file && !file->isEmpty()) {
        OfferImport(*file);
    }
}

void HandOffReceiver::OfferImport(const QString& file) {
    if (stopped || waitingImports.contains(file)) {
        return;
    }
    waitingImports.append(file);
    QMetaObject::invokeMethod(this, &HandOffReceiver::OfferWaiting, Qt::QueuedConnection);
}

void HandOffReceiver::Queue(const QString& url) {
    if (!waiting.contains(url) && !(offering && onOffer == url)) {
        waiting.append(url);
    }
}

void HandOffReceiver::ShowWindowMessage() {
    if (stopped || !hooks.ShowMainWindow) {
        return;
    }
    hooks.ShowMainWindow();
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void HandOffReceiver::Stop() {
    stopped = true;
    waiting.clear();
    waitingImports.clear();
    retry->stop();
}

const QStringList& HandOffReceiver::Waiting() const {
    return waiting;
}

bool HandOffReceiver::Busy() const {
    return offering || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr ||
           (hooks.StartupDone && !hooks.StartupDone());
}

void HandOffReceiver::OfferWaiting() {
    while (!stopped && !(waiting.isEmpty() && waitingImports.isEmpty())) {
        if (Busy()) {
            retry->start();
            return;
        }
        retry->stop();
        if (!waitingImports.isEmpty()) {
            const QString file = waitingImports.takeFirst();
            offering = true;
            try {
                if (hooks.ImportTopics) {
                    hooks.ImportTopics(file);
                }
            } catch (const std::exception&) {
                // As for a URL: nothing leaves an event handler.
            }
            offering = false;
            continue;
        }
        onOffer = waiting.takeFirst();
        offering = true;
        try {
            hooks.AddTopicForUrl(onOffer);
        } catch (const std::exception&) {
            // Nothing leaves an event handler; this URL is simply dropped.
        }
        offering = false;
        onOffer.clear();
    }
    retry->stop();
}
