#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QSocketNotifier;

// The messages between instances. A second start tells the running instance
// "a URL is waiting in the settings store", "show your window", "import the
// topics file waiting in the store" or "export the topics to the file named
// in the store", and nothing else: a message carries only its meaning (its
// kind), and anything else that
// arrives on the socket is dropped. The socket lives in the user's runtime
// folder and only the same user may connect. It is a plain Unix stream
// socket (what QLocalSocket speaks too) watched by the event loop, so the
// program needs no network library for it.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Name = "Postwarden";
    // The messages there are; none is the start of another, so an instance
    // that knows only the first two drops the later ones at their fourth
    // byte and still takes the first two as before.
    static constexpr char AddUrlMessage[] = "WM_ADDURL\n";
    static constexpr char ShowWindowMessage[] = "SHOWWINDOW\n";
    static constexpr char ImportMessage[] = "WM_IMPORT\n";
    static constexpr char ExportMessage[] = "WM_EXPORT\n";
    // The running instance's answer to an export: this line when the file
    // was written, else "ERROR " and the reason on one line.
    static constexpr char DoneAnswer[] = "OK\n";

    explicit InstanceChannel(const QString& folder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Running instance: starts listening. False when another live instance
    // already answers on the socket (it is never replaced) or when listening
    // failed.
    bool Listen();
    bool IsListening() const;

    // Second start: sends the message, waiting up to `patience` for a
    // running instance that is still starting to begin listening.
    bool SendAddUrl(std::chrono::milliseconds patience) const;
    // Second start without a URL: asks the running instance to show itself.
    bool SendShowWindow(std::chrono::milliseconds patience) const;

    // Second start with "--import": asks the running instance to show what
    // the file in the store would add.
    bool SendImport(std::chrono::milliseconds patience) const;
    // Second start with "--export": asks the running instance to write its
    // topics to the file in the store, and waits up to `answerWait` for it.
    // Empty when the file was written, else why not.
    QString SendExport(std::chrono::milliseconds patience,
                       std::chrono::milliseconds answerWait) const;

    // Running instance: what an export message does; it gives empty when
    // the file was written, else why not. Without one, exports fail.
    void SetExporter(std::function<QString()> exporter);

    // True when something answers on the socket right now.
    bool SomeoneListens() const;

    QString SocketPath() const;

Q_SIGNALS:
    // Once per well-formed message; delivered from the event loop.
    void AddUrlRequested();
    void ShowWindowRequested();
    void ImportRequested();

private:
    class Peer;

    void AcceptConnections();
    void ReadMessage(Peer* peer);
    // The connection the message was written on, or -1.
    int Send(const char* message, std::chrono::milliseconds patience, bool keepOpen) const;
    bool Send(const char* message, std::chrono::milliseconds patience) const;
    void AnswerExport(Peer* peer);
    void StopListening();

    QString socketPath;
    int listener = -1;
    QSocketNotifier* incoming = nullptr;
    std::function<QString()> exporter;
};
