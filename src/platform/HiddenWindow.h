// A hidden window: receives messages (number, word parameter, long parameter) posted through the
// event loop's queue, in order, and hands each to its owner's handler. Messages still queued when
// the window is destroyed are dropped.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

constexpr unsigned WM_USER = 0x0400;

class THiddenWindow : public QObject {
public:
    using TMessageHandler = std::function<void(unsigned Msg, uintptr_t WParam, intptr_t LParam)>;

    THiddenWindow() = default;
    explicit THiddenWindow(TMessageHandler handler) : OnMessage(std::move(handler)) {}

    // Queues a message and wakes the event loop so a wait sleeping in the kernel sees it.
    void PostMessage(unsigned Msg, uintptr_t WParam = 0, intptr_t LParam = 0);

    TMessageHandler OnMessage;

protected:
    bool event(QEvent* e) override;
};
