/*
 * Checks how a hidden window hands posted messages to its handler: never during the post itself,
 * in posting order, after messages already queued, never once the window is destroyed, and with a
 * handler that may replace itself while it runs. Each test posts and then calls WaitUntil, which
 * runs queued messages until a condition holds or the limit passes. A second "sentinel" window,
 * posted to afterwards, marks the point by which earlier messages would have arrived, so tests
 * that expect nothing can end without a fixed sleep.
 */
#include "platform/HiddenWindow.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One delivered message as the handler saw it; the defaulted equality lets a whole vector of them
// be compared in one check.
struct TReceived {
    unsigned Msg;
    uintptr_t WParam;
    intptr_t LParam;
    bool operator==(const TReceived&) const = default;
};

// Limit in milliseconds for waits that should end much sooner; it only decides how long a failing
// test hangs.
constexpr int Generous = 10000;

TEST(HiddenWindowTest, MessagesArriveInOrderAfterThePost) {
    std::vector<TReceived> Received;
    THiddenWindow Window([&](unsigned Msg, uintptr_t W, intptr_t L) { Received.push_back({Msg, W, L}); });
    Window.PostMessage(WM_USER + 1, 10, -1);
    // With no parameters given, both arrive as zero, as the expected list below shows.
    Window.PostMessage(WM_USER + 2);
    // Extreme values check that both parameters pass through unchanged, the sign of the second
    // included.
    Window.PostMessage(WM_USER + 1, UINTPTR_MAX, INTPTR_MIN);
    // Delivery happens only from the message loop that WaitUntil runs, so nothing can have arrived
    // yet.
    EXPECT_TRUE(Received.empty()) << "never inside the post";
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 3; }, Generous));
    EXPECT_EQ(Received,
              (std::vector<TReceived>{
                  {WM_USER + 1, 10, -1}, {WM_USER + 2, 0, 0}, {WM_USER + 1, UINTPTR_MAX, INTPTR_MIN}}));
}

TEST(HiddenWindowTest, MessagePostedByAHandlerComesAfterTheQueuedOnes) {
    std::vector<unsigned> Received;
    THiddenWindow Window;
    Window.OnMessage = [&](unsigned Msg, uintptr_t, intptr_t) {
        Received.push_back(Msg);
        if (Msg == 1) {
            // Message 2 is already queued, so 3 goes behind it, giving the order 1, 2, 3.
            Window.PostMessage(3);
            // PostMessage does not re-enter the handler: only message 1 is recorded at this point.
            EXPECT_EQ(Received.size(), 1u) << "the new message waits for its turn";
        }
    };
    Window.PostMessage(1);
    Window.PostMessage(2);
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 3; }, Generous));
    EXPECT_EQ(Received, (std::vector<unsigned>{1, 2, 3}));
}

TEST(HiddenWindowTest, DestroyedWindowDropsItsPendingMessages) {
    int Dropped = 0;
    bool SentinelSeen = false;
    // Held through unique_ptr so reset can destroy the window while its two messages are still
    // queued.
    auto Window = std::make_unique<THiddenWindow>([&](unsigned, uintptr_t, intptr_t) { ++Dropped; });
    THiddenWindow Sentinel([&](unsigned, uintptr_t, intptr_t) { SentinelSeen = true; });
    Window->PostMessage(WM_USER + 1);
    Window->PostMessage(WM_USER + 2);
    Sentinel.PostMessage(WM_USER); // queued after them: once it arrives, theirs would have too
    Window.reset();
    ASSERT_TRUE(WaitUntil([&] { return SentinelSeen; }, Generous));
    // The sentinel has arrived, so the two messages posted before it were discarded with the
    // window and the handler never ran.
    EXPECT_EQ(Dropped, 0);
}

TEST(HiddenWindowTest, WindowWithoutHandlerSwallowsMessages) {
    bool SentinelSeen = false;
    THiddenWindow Silent;
    THiddenWindow Sentinel([&](unsigned, uintptr_t, intptr_t) { SentinelSeen = true; });
    // A window with no handler takes the message without failing; the sentinel arriving shows the
    // queue moved past it.
    Silent.PostMessage(WM_USER);
    Sentinel.PostMessage(WM_USER);
    EXPECT_TRUE(WaitUntil([&] { return SentinelSeen; }, Generous));
}

TEST(HiddenWindowTest, HandlerMayReplaceItselfWhileItRuns) {
    std::vector<int> Calls;
    THiddenWindow Window;
    Window.OnMessage = [&](unsigned, uintptr_t, intptr_t) {
        // The assignment replaces the handler for later messages, while this call still finishes
        // and records 1 after it.
        Window.OnMessage = [&](unsigned, uintptr_t, intptr_t) { Calls.push_back(2); };
        Calls.push_back(1);
    };
    Window.PostMessage(WM_USER);
    Window.PostMessage(WM_USER);
    ASSERT_TRUE(WaitUntil([&] { return Calls.size() == 2; }, Generous));
    EXPECT_EQ(Calls, (std::vector<int>{1, 2}));
}

} // namespace
