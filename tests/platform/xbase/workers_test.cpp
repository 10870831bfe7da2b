// The threads a shared table hands its index files to: every task runs once per round, on
// whichever path the hand-over takes (a worker still polling, a worker asleep, a caller that
// waits long enough to sleep itself).
#include "platform/xbase/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using orbi::xbase::Gauge;
using orbi::xbase::Workers;

namespace {

// Every shared change of this test program goes through the workers, however busy the machine.
const bool g_always = (Gauge::setPolicy(Gauge::Always), true);

struct Round {
    std::vector<std::atomic<int>> ran;
    std::chrono::microseconds work{0};
    explicit Round(int n)
        : ran(static_cast<std::size_t>(n))
    {
    }
};

void task(void* ctx, int i)
{
    auto& r = *static_cast<Round*>(ctx);
    if (r.work.count() > 0)
        std::this_thread::sleep_for(r.work);
    r.ran[static_cast<std::size_t>(i)].fetch_add(1);
}

struct Case {
    const char* name;
    int rounds;
    std::chrono::microseconds pause; // between rounds: long pauses let the workers fall asleep
    std::chrono::microseconds work; // per task: long tasks make the caller sleep
};

TEST(Workers, EveryTaskRunsOncePerRound)
{
    using us = std::chrono::microseconds;
    const Case cases[] = {
        {"back to back", 2000, us(0), us(0)},
        {"workers asleep", 20, us(3000), us(0)},
        {"caller asleep", 20, us(0), us(2000)},
    };
    Workers w(3);
    for (const Case& c : cases) {
        for (int n = 1; n <= 4; ++n) {
            Round r(n);
            r.work = c.work;
            for (int k = 0; k < c.rounds; ++k) {
                if (c.pause.count() > 0)
                    std::this_thread::sleep_for(c.pause);
                w.run(n, task, &r);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(r.ran[static_cast<std::size_t>(i)].load(), k + 1) << c.name << ", " << n << " tasks, task " << i;
            }
        }
    }
}

TEST(Workers, AreJoinedWhenIdleOrAsleep)
{
    for (int pauseMs : {0, 5}) {
        Workers w(2);
        Round r(3);
        w.run(3, task, &r);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        // the destructor must not hang on a sleeping or polling worker
    }
    SUCCEED();
}

// The gauge: workers only while half the machine is idle, then the faster way of the two trials
// where it does not cost more processor time.
std::int64_t g_fakeCpu = 0;

TEST(Workers, GaugeTakesTheFasterWayWhileTheMachineHasRoom)
{
    struct GaugeCase {
        const char* name;
        int others; // threads running besides the caller; -1 unknown
        std::int64_t together, apart; // nanoseconds a piece takes each way
        std::int64_t heldUp; // one side-by-side piece of each trial takes this long (0: none)
        std::int64_t cpuTogether, cpuApart; // processor nanoseconds of the process per piece
        bool expectTogether;
    };
    const GaugeCase cases[] = {
        {"idle machine, side by side faster and no dearer", 0, 10000, 16000, 0, 15000, 16000, true},
        {"idle machine, one after the other faster", 0, 30000, 16000, 0, 30000, 16000, false},
        {"side by side faster, one piece held up by the machine", 0, 10000, 16000, 5000000, 15000, 16000, true},
        {"side by side faster, but its workers take more processor time", 0, 10000, 16000, 0, 29000, 16000, false},
        {"busy machine", 12, 10000, 16000, 0, 15000, 16000, false},
        {"load unknown", -1, 10000, 16000, 0, 15000, 16000, false},
    };
    Gauge::setPolicy(Gauge::Measure);
    Gauge::s_cpuClock = [] { return g_fakeCpu; };
    for (const GaugeCase& c : cases) {
        Gauge g;
        int run = 0, together = 0; // pieces outside the trials, and those side by side
        int trialPiece = 0;
        for (int piece = 0; piece < 1200; ++piece) {
            g.prepare(2, c.others);
            const bool t = g.together();
            if (!g.timing()) {
                ++run;
                together += t ? 1 : 0;
            }
            std::int64_t took = 0;
            if (g.timing() && t)
                took = c.heldUp && ++trialPiece % 16 == 8 ? c.heldUp : c.together;
            else if (g.timing())
                took = c.apart;
            g_fakeCpu += t ? c.cpuTogether : c.cpuApart;
            g.done(took);
        }
        EXPECT_GT(run, 1000) << c.name;
        EXPECT_EQ(together, c.expectTogether ? run : 0) << c.name;
    }
    Gauge::s_cpuClock = &Gauge::processCpu;
    Gauge::setPolicy(Gauge::Always);
}

TEST(Workers, OthersRunningIsReadFromTheSystem) { EXPECT_GE(Gauge::othersRunning(), 0); }

} // namespace
