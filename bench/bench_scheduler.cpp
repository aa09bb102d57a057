// One tick of the check scheduler over large topic tables: with nothing
// due, with every topic due (six dispatches), and with six finished
// workers to harvest. "per_topic" is the tick's time divided by the
// number of topics.
#include "monitor/CheckScheduler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

TopicArray MakeTopics(int64_t count, int32_t countdown) {
    TopicArray topics;
    topics.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        // Port 1 on the loopback refuses at once: the dispatched workers
        // finish quickly and touch no other machine.
        AddTopic(topics, "Topic " + std::to_string(i), "a watched forum thread",
                 "http://127.0.0.1:1/thread?id=" + std::to_string(i));
        topics.back().Countdown = countdown;
        topics.back().CheckCount = static_cast<int32_t>(i % 7);
    }
    return topics;
}

void WaitWhileBusy(const WorkerSlots& workers) {
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = workers.Worker(slot);
        while (worker && worker->Phase.load(std::memory_order_acquire) == wpBusy) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

void PerTopic(benchmark::State& state, int64_t topics) {
    state.counters["per_topic"] = benchmark::Counter(static_cast<double>(topics),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

SchedulerHooks Hooks() {
    SchedulerHooks hooks;
    hooks.CheckInterval = [] { return 120; };
    return hooks;
}

void BM_TickNothingDue(benchmark::State& state) {
    const int64_t count = state.range(0);
    // Far from due: the countdown never reaches 0 during the run.
    TopicArray topics = MakeTopics(count, 1000000000);
    WorkerSlots workers;
    CheckScheduler scheduler(topics, workers, Hooks());
    for (auto _ : state) {
        scheduler.Timer1Timer();
    }
    PerTopic(state, count);
}

void BM_TickAllDue(benchmark::State& state) {
    const int64_t count = state.range(0);
    TopicArray topics = MakeTopics(count, 0);
    WorkerSlots workers;
    CheckScheduler scheduler(topics, workers, Hooks());
    for (auto _ : state) {
        state.PauseTiming();
        // Six idle workers and every topic due again.
        WaitWhileBusy(workers);
        workers.FreeWorkers();
        workers.CreateWorkers();
        CheckAllTopicsNow(topics);
        state.ResumeTiming();
        scheduler.Timer1Timer();
    }
    WaitWhileBusy(workers);
    PerTopic(state, count);
}

void BM_TickHarvestSix(benchmark::State& state) {
    const int64_t count = state.range(0);
    TopicArray topics = MakeTopics(count, 1000000000);
    WorkerSlots workers;
    CheckScheduler scheduler(topics, workers, Hooks());
    for (auto _ : state) {
        state.PauseTiming();
        // Six workers that fetched (and failed) and wait to be harvested.
        for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
            TMyThread* worker = workers.Worker(slot);
            worker->TopicIndex = slot;
            worker->PageUrl = topics[static_cast<size_t>(slot)].Url;
            worker->Phase.store(wpBusy, std::memory_order_release);
            worker->Start();
        }
        WaitWhileBusy(workers);
        state.ResumeTiming();
        scheduler.Timer1Timer();
    }
    PerTopic(state, count);
}

} // namespace

BENCHMARK(BM_TickNothingDue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAllDue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickHarvestSix)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
