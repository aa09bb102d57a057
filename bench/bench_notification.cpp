// Time from the end of a tick that turned a topic new to the notification
// server's answer that the bubble is up: the alert builds the bubble, asks
// the server for its capabilities and sends the notification, all over the
// session bus. Run it where a notification server runs, e.g.
//   scripts/desktop-session build/default/bin/bench_notification
#include "platform/gui/NotificationClient.h"
#include "topics/TopicTable.h"
#include "ui/DesktopAlert.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Waits for the server's answer to the alert's latest bubble; false when it
// failed or took longer than the client's own bound.
bool AwaitShown(NotificationClient* client) {
    QEventLoop loop;
    bool shown = false;
    QObject::connect(client, &NotificationClient::Shown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QObject::connect(client, &NotificationClient::Failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(2 * NotificationClient::CallTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return shown;
}

void BM_TurnedNewToBubble(benchmark::State& state) {
    TopicArray topics;
    AddTopic(topics, "Forum thread", "", "http://forum.example/thread");
    topics[0].State = tsNew;
    DesktopAlert::Parts parts;
    parts.Topics = &topics;
    DesktopAlert alert(parts);
    for (auto _ : state) {
        alert.TopicsTurnedNew({0});
        if (!AwaitShown(alert.Client())) {
            state.SkipWithError("no notification server answered");
            break;
        }
    }
    alert.Client()->Withdraw();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
}
BENCHMARK(BM_TurnedNewToBubble)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
