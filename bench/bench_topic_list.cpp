// The topic button list with many topics: building it, a delete with its
// rebuild, a tick's worth of state and colour changes, an import of many
// topics into the shown window, and the start of the main window up to the
// point where its event loop answers again.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "engine/Monitor.h"
#include "engine/MonitorRun.h"
#include "monitor/CheckScheduler.h"
#include "topics/TopicFile.h"
#include "ui/TMainFrm.h"
#include "ui/TopicList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

TopicArray MakeTable(int count) {
    TopicArray topics;
    for (int i = 0; i < count; ++i) {
        AddLoadedTopic(topics, {.Name = "Topic number " + std::to_string(i),
                                .Description = "A forum thread",
                                .Url = "http://forum.example.test/thread?id=" + std::to_string(i),
                                .State = i % 7 == 0 ? tsNew : tsRead,
                                .Flag = 1,
                                .LastLength = 1024,
                                .Countdown = i % 120,
                                .LastText = std::string(1024, 'a' + i % 26)});
    }
    return topics;
}

// The list as the main window holds it: in a window of the design width.
struct ListWindow {
    explicit ListWindow(int count) : Topics(MakeTable(count)), List(Topics, &Window) {
        Window.resize(155, 212);
        List.setGeometry(0, 19, 155, 163);
        Window.show();
        QCoreApplication::processEvents();
    }
    QWidget Window;
    TopicArray Topics;
    TopicList List;
};

void BM_BuildTopicButtons(benchmark::State& state) {
    ListWindow w(int(state.range(0)));
    for (auto _ : state) {
        w.List.BuildTopicButtons();
        state.PauseTiming();
        w.List.ClearTopicButtons();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Delete1Click's part on the list: one topic out of the table, every button
// freed and built again.
void BM_DeleteWithRebuild(benchmark::State& state) {
    const int count = int(state.range(0));
    ListWindow w(count);
    w.List.BuildTopicButtons();
    for (auto _ : state) {
        RemoveTopic(w.Topics, count / 2);
        w.List.ClearTopicButtons();
        w.List.BuildTopicButtons();
        state.PauseTiming();
        AddLoadedTopic(w.Topics, {.Name = "again", .Url = "http://forum.example.test/", .Flag = 1});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// What busy ticks do to the list: six topics turn red and back, and their
// states are shown again.
void BM_TickChanges(benchmark::State& state) {
    const int count = int(state.range(0));
    ListWindow w(count);
    w.List.BuildTopicButtons();
    int next = 0;
    for (auto _ : state) {
        for (int slot = 0; slot < 6; ++slot) {
            const int index = (next + slot * 997) % count;
            w.List.SetTopicFontColor(index, Qt::red);
            w.List.SetTopicFontColor(index, Qt::black);
            // The monitor's state rule, then the list's painting of it.
            ApplyTopicState(w.Topics, index, uint8_t(slot % 2 == 0 ? tsRead : tsFailed), true);
            w.List.ShowTopicState(index);
        }
        next = (next + 1) % count;
    }
}

// From the window's creation with a data file of `count` topics to the
// first event handled after it was shown: the list built and the loop free.
void BM_StartToResponsiveWindow(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() /
                        ("postwarden-bench-list-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "postwarden.dat";
    SaveTopics(MakeTable(count), file);
    for (auto _ : state) {
        MonitorOptions options;
        options.DataFile = file;
        Monitor monitor(options);
        MonitorRun run(monitor, nullptr);
        auto frm = std::make_unique<TMainFrm>(monitor, run);
        frm->show();
        bool answered = false;
        QTimer::singleShot(0, frm.get(), [&] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        monitor.Pause();
        frm.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}

// An import of `count` topics into a shown main window that has none: the
// monitor's one AddTopics, with a button made for each topic, until the
// window's event loop answers again. No data file: the write is the topic
// file's benchmark.
void BM_ImportIntoTheWindow(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Monitor monitor;
        MonitorRun run(monitor, nullptr);
        auto frm = std::make_unique<TMainFrm>(monitor, run);
        frm->show();
        QCoreApplication::processEvents();
        std::vector<NewTopic> added;
        for (int i = 0; i < count; ++i)
            added.push_back({"forum.example.org " + std::to_string(i),
                             "https://forum.example.org/t/" + std::to_string(i),
                             "https://forum.example.org/t/" + std::to_string(i)});
        state.ResumeTiming();
        monitor.AddTopics(std::move(added));
        bool answered = false;
        QTimer::singleShot(0, frm.get(), [&] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        monitor.Pause();
        frm.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BuildTopicButtons)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteWithRebuild)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickChanges)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportIntoTheWindow)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_StartToResponsiveWindow)
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
