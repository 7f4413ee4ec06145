/*
 * Checks the waiting helpers. WaitUntil runs queued messages until its condition is true or the
 * timeout passes; with a progress function, it times out only after that long with no progress.
 * WakeWaits, called from a timer callback, makes a wait check its condition again. PumpFor and
 * ProcessMessages run messages for a given time or until the queue is empty, and GetTickCount
 * never goes back. Waits may nest inside message handlers, and an outer deadline that passes
 * during an inner wait makes the outer wait return false once control comes back.
 */
#include "platform/Wait.h"
#include "platform/HiddenWindow.h"
#include "platform/Ticks.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int Generous = 10000;

TEST(WaitTest, ReturnsWhenAMessageSetsTheFlag) {
    bool Flag = false;
    // The callback sets the flag and then calls WakeWaits so the waiting loop checks the condition
    // again.
    QTimer::singleShot(20, [&] {
        Flag = true;
        WakeWaits();
    });
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_TRUE(WaitUntil([&] { return Flag; }, Generous));
    // Ending well under the limit shows the wait stopped on the flag, not on the timeout.
    EXPECT_LT(Clock.elapsed(), Generous);
}

TEST(WaitTest, SeesAFlagSetByAHiddenWindowMessage) {
    bool Flag = false;
    THiddenWindow Window([&](unsigned, uintptr_t, intptr_t) { Flag = true; });
    // Posting from a timer puts the message in the queue only after the wait has started.
    QTimer::singleShot(10, [&] { Window.PostMessage(WM_USER); });
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_TRUE(WaitUntil([&] { return Flag; }, Generous));
    EXPECT_LT(Clock.elapsed(), Generous);
}

TEST(WaitTest, FalseAtTheDeadlineAndNotBefore) {
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(WaitUntil([] { return false; }, 150));
    // Shows the false result did not come before the 150 ms were up.
    EXPECT_GE(Clock.elapsed(), 150);
}

TEST(WaitTest, ConditionAlreadyTrueNeedsNoMessage) {
    // A zero timeout still checks the condition once before giving up.
    EXPECT_TRUE(WaitUntil([] { return true; }, 0));
    EXPECT_FALSE(WaitUntil([] { return false; }, 0));
}

TEST(WaitTest, ProgressPushesTheDeadline) {
    // Ten steps, one every 50 ms: the whole work takes longer than the 300 ms limit of silence.
    int64_t Steps = 0;
    QTimer Work;
    Work.setInterval(50);
    QObject::connect(&Work, &QTimer::timeout, [&] {
        if (++Steps == 10) Work.stop();
    });
    Work.start();
    // Every change in the count returned by the third argument restarts the 300 ms limit; a step
    // comes every 50 ms, so the 500 ms of work never has 300 ms without progress.
    EXPECT_TRUE(WaitUntil([&] { return Steps == 10; }, 300, [&] { return Steps; }));
}

TEST(WaitTest, WithoutProgressTheSameWorkTimesOut) {
    int64_t Steps = 0;
    QTimer Work;
    Work.setInterval(50);
    QObject::connect(&Work, &QTimer::timeout, [&] { ++Steps; });
    Work.start();
    // Without a progress function the 300 ms limit is fixed; 1000 steps at 50 ms would take 50 s.
    EXPECT_FALSE(WaitUntil([&] { return Steps == 1000; }, 300));
}

TEST(WaitTest, NegativeTimeoutWaitsWithoutLimit) {
    bool Flag = false;
    QTimer::singleShot(30, [&] {
        Flag = true;
        WakeWaits();
    });
    // A negative timeout removes the limit, so only the flag can end this wait.
    EXPECT_TRUE(WaitUntil([&] { return Flag; }, -1));
}

TEST(WaitTest, NestedWaitInsideAMessage) {
    QStringList Events;
    bool Inner = false, Outer = false;
    THiddenWindow Window([&](unsigned Msg, uintptr_t, intptr_t) {
        if (Msg == WM_USER + 1) {
            Events << "outer message";
            QTimer::singleShot(20, [&] {
                Inner = true;
                WakeWaits();
            });
            // The nested wait still runs the timer callback, so it ends with "inner done" before
            // the handler goes on.
            Events << (WaitUntil([&] { return Inner; }, Generous) ? "inner done" : "inner timed out");
            // Handled after this handler returns; it sets Outer, which ends the outer wait.
            Window.PostMessage(WM_USER + 2);
        } else {
            Outer = true;
        }
    });
    Window.PostMessage(WM_USER + 1);
    EXPECT_TRUE(WaitUntil([&] { return Outer; }, Generous));
    EXPECT_EQ(Events, QStringList({"outer message", "inner done"}));
}

TEST(WaitTest, OuterDeadlinePassedDuringAnInnerWaitEndsTheOuterWait) {
    bool InnerReturned = false;
    THiddenWindow Window([&](unsigned, uintptr_t, intptr_t) {
        // Pumps for 200 ms, well past the outer 50 ms deadline, so the outer wait returns false as
        // soon as this handler returns.
        PumpFor(200);
        InnerReturned = true;
    });
    Window.PostMessage(WM_USER);
    EXPECT_FALSE(WaitUntil([] { return false; }, 50));
    EXPECT_TRUE(InnerReturned);
}

TEST(WaitTest, PumpForRunsMessagesForItsDuration) {
    int Received = 0;
    THiddenWindow Window([&](unsigned, uintptr_t, intptr_t) { ++Received; });
    Window.PostMessage(WM_USER);
    const uint32_t Start = GetTickCount();
    PumpFor(60);
    // Subtracting as unsigned keeps the difference right even if the counter wraps between the two
    // reads.
    EXPECT_GE(static_cast<uint32_t>(GetTickCount() - Start), 60u);
    EXPECT_EQ(Received, 1);
}

TEST(WaitTest, ProcessMessagesHandlesWhatIsQueued) {
    int Received = 0;
    THiddenWindow Window([&](unsigned, uintptr_t, intptr_t) { ++Received; });
    Window.PostMessage(WM_USER);
    Window.PostMessage(WM_USER);
    ProcessMessages();
    EXPECT_EQ(Received, 2);
    ProcessMessages(); // nothing queued: returns at once
    EXPECT_EQ(Received, 2);
}

TEST(TicksTest, CounterNeverGoesBack) {
    uint32_t Previous = GetTickCount();
    for (int i = 0; i < 1000; ++i) {
        const uint32_t Now = GetTickCount();
        // A step back would wrap the unsigned difference to a huge value and fail this check.
        EXPECT_LT(static_cast<uint32_t>(Now - Previous), 1000u);
        Previous = Now;
    }
}

} // namespace
