#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class KeyValueStore;
class QTimer;

// The running instance's side of the hand-off. At each message it reads the
// URL that the second start left in the store ("IE_URL") and offers it as a
// new topic. A URL that arrives while a dialog or menu is open, or before
// start-up is done, waits: the open dialog stays as the user has it, and the
// waiting URLs are offered one after the other, each in its own topic dialog,
// once nothing modal is open any more. A URL that is already waiting or on
// offer is not queued twice. A second start without a URL brings the main
// window back, which on a desktop without a tray is the only way to it.
// A topics file to import ("--import", in the store as "IE_IMPORT") waits
// the same way and is then shown in the import's confirmation.
class HandOffReceiver : public QObject {
    Q_OBJECT
public:
    // Where a second start leaves the absolute path of the file for
    // "--import" and "--export".
    static constexpr const char* ImportFileName = "IE_IMPORT";
    static constexpr const char* ExportFileName = "IE_EXPORT";

    struct Hooks {
        std::function<void(const QString& url)>
            AddTopicForUrl; // shows the dialog, returns after it
        std::function<bool()> StartupDone;
        std::function<void()> ShowMainWindow; // shows it and brings it to the front
        // Shows what the topics file would add, and adds it on OK.
        std::function<void(const QString& file)> ImportTopics;
    };
    HandOffReceiver(KeyValueStore& store, Hooks hooks, QObject* parent = nullptr);

    // The WM_ADDURL handler.
    void AddUrlMessage();
    // Addresses dropped onto the main window: offered as handed-over ones
    // are, after the drop has ended.
    void Offer(const QStringList& urls);
    // A second start without a URL: the main window comes to the front, and
    // an open dialog stays in front of it.
    void ShowWindowMessage();
    // The WM_IMPORT handler: the file named in the store.
    void ImportMessage();
    // A topics file to import once nothing modal is open.
    void OfferImport(const QString& file);
    // At shutdown: nothing more is offered.
    void Stop();

    const QStringList& Waiting() const;

private:
    bool Busy() const;
    // Queues `url` unless it is waiting or on offer already.
    void Queue(const QString& url);
    void OfferWaiting();

    KeyValueStore& store;
    Hooks hooks;
    QStringList waiting;
    QStringList waitingImports;
    QString onOffer;
    bool offering = false;
    bool stopped = false;
    QTimer* retry = nullptr;
};
