// Waits that pump the message loop and sleep in the kernel between rounds. Messages (user
// commands included) run inside a wait; the condition and the deadline are checked every round.
#pragma once

#include <cstdint>
#include <functional>

// Handles the messages already queued, without blocking.
void ProcessMessages();

// Pumps messages until Done() is true or TimeoutMs of silence has passed; returns Done().
// Progress(), when given, returns a counter that moves whenever the awaited work progresses;
// each move pushes the deadline so a long transfer never times out while it moves.
// A negative TimeoutMs waits without limit.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs,
               const std::function<int64_t()>& Progress = nullptr);

// Pumps messages for Ms milliseconds (a sleep during which the program stays responsive).
void PumpFor(int Ms);

// Wakes the running wait so it looks at its condition again; call after setting a flag it watches.
void WakeWaits();
