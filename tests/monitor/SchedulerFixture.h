#pragma once

#include "monitor/CheckScheduler.h"
#include "monitor/MonitorTestUtil.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A topic table, six real workers and the scheduler, with hooks that record
// what the tick did. Ticks are driven by hand; between ticks the fixture
// waits for the fetches to end, so no test depends on wall-clock timing.
class SchedulerFixture : public ::testing::Test {
protected:
    struct Colour {
        int Tick;
        int Index;
        CaptionColour Value;
        bool operator==(const Colour&) const = default;
    };

    SchedulerFixture() : SchedulerFixture(WorkerSlots::WorkerFactory{}) {}
    explicit SchedulerFixture(WorkerSlots::WorkerFactory factory,
                              WorkerOptions options = QuickOptions())
        : Workers(options, std::move(factory)), Scheduler(Topics, Workers, MakeHooks()) {}

    SchedulerHooks MakeHooks() {
        SchedulerHooks hooks;
        hooks.CheckInterval = [this] { return Interval; };
        hooks.SetTopicFontColor = [this](int index, CaptionColour colour) {
            Colours.push_back({Ticks, index, colour});
        };
        hooks.Notify = [this] { ++Notifies; };
        return hooks; // ShowTopicState left empty: the headless state rule
    }

    void Add(const std::string& path, TestHttpReply reply = TestHttpReply::Ok("text")) {
        Server.Set(path, std::move(reply));
        AddTopic(Topics, "topic " + path, "", Server.Url(path));
    }

    void Tick() {
        Scheduler.Timer1Timer();
        ++Ticks;
    }

    // Waits until no worker is fetching any more.
    void Settle() {
        ASSERT_TRUE(WaitUntil([this] {
            for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
                const TMyThread* worker = Workers.Worker(slot);
                if (worker && worker->Phase.load(std::memory_order_acquire) == wpBusy) {
                    return false;
                }
            }
            return true;
        }));
    }

    // Waits until no worker is fetching any topic but those in `slow`.
    void SettleExcept(const std::vector<int>& slow) {
        ASSERT_TRUE(WaitUntil([&] {
            for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
                const TMyThread* worker = Workers.Worker(slot);
                if (worker && worker->Phase.load(std::memory_order_acquire) == wpBusy &&
                    std::find(slow.begin(), slow.end(), worker->TopicIndex) == slow.end()) {
                    return false;
                }
            }
            return true;
        }));
    }

    // The slots whose worker holds topic `index`, fetching or done.
    int WorkersOn(int index) const {
        int count = 0;
        for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
            const TMyThread* worker = Workers.Worker(slot);
            count += worker && worker->TopicIndex == index ? 1 : 0;
        }
        return count;
    }

    void TickAndSettle() {
        Tick();
        Settle();
    }

    // The topics dispatched in tick `tick`, in dispatch order.
    std::vector<int> DispatchedIn(int tick) const {
        std::vector<int> out;
        for (const Colour& c : Colours) {
            if (c.Tick == tick && c.Value == CaptionColour::Red) {
                out.push_back(c.Index);
            }
        }
        return out;
    }

    int DispatchCount() const {
        int count = 0;
        for (const Colour& c : Colours) {
            count += c.Value == CaptionColour::Red ? 1 : 0;
        }
        return count;
    }

    TopicArray Topics;
    WorkerSlots Workers;
    CheckScheduler Scheduler;
    // Declared last so it goes first: a held or silent answer then ends and
    // no worker is left waiting on it.
    TestHttpServer Server;
    int32_t Interval = 1000;
    int Ticks = 0;
    int Notifies = 0;
    std::vector<Colour> Colours;
};
