/*
 * Implements the pumping waits. Each round checks the condition, then the deadline measured from
 * the last progress, then blocks in the event loop. With no event dispatcher it sleeps in short
 * slices instead. The single-shot timer only wakes a blocked round; the time left is recomputed
 * from the silence timer every round.
 */
#include "platform/Wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs, const std::function<int64_t()>& Progress) {
    const bool Limited = TimeoutMs >= 0;
    const bool HasLoop = QAbstractEventDispatcher::instance() != nullptr;
    QElapsedTimer Silence;
    Silence.start();
    int64_t Seen = Progress ? Progress() : 0;
    // The timer only wakes the blocking round at the deadline; the deadline itself is the elapsed
    // silence, checked every round, so a wait nested inside a message never stretches this one.
    QTimer Deadline;
    Deadline.setTimerType(Qt::PreciseTimer);
    Deadline.setSingleShot(true);
    bool Armed = false;
    for (;;) {
        if (Done()) return true;
        if (Progress) {
            const int64_t Now = Progress();
            if (Now != Seen) {
                Seen = Now;
                Silence.restart();
                Armed = false;
            }
        }
        // Without a loop, each sleep lasts at most 10 ms, or the time left when that is shorter.
        qint64 Left = 10;
        if (Limited) {
            Left = TimeoutMs - Silence.elapsed();
            if (Left <= 0) return false;
            // The timer restarts when progress has reset the silence or after it has fired, so the
            // wake-up follows the latest progress.
            if (HasLoop && (!Armed || !Deadline.isActive())) {
                Deadline.start(static_cast<int>(Left));
                Armed = true;
            }
        }
        if (HasLoop)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(Left, 10)));
    }
}

// An Ms of 0 or less handles the queued messages once; a larger one runs a wait that only times
// out.
void PumpFor(int Ms) {
    if (Ms <= 0)
        ProcessMessages();
    else
        WaitUntil([] { return false; }, Ms);
}

void WakeWaits() {
    if (QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance()) Dispatcher->wakeUp();
}
