#include "platform/HiddenWindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type MessageEventType() {
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
}

class TMessageEvent : public QEvent {
public:
    TMessageEvent(unsigned Number, uintptr_t Word, intptr_t Long)
        : QEvent(MessageEventType()), Msg(Number), WParam(Word), LParam(Long) {}
    const unsigned Msg;
    const uintptr_t WParam;
    const intptr_t LParam;
};

void WakeLoop() {
    if (QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance()) Dispatcher->wakeUp();
}

} // namespace

void THiddenWindow::PostMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    // Posting wakes the receiving thread's loop by itself.
    QCoreApplication::postEvent(this, new TMessageEvent(Msg, WParam, LParam));
}

bool THiddenWindow::event(QEvent* e) {
    if (e->type() != MessageEventType()) return QObject::event(e);
    const auto* Message = static_cast<TMessageEvent*>(e);
    // A copy: the handler may replace OnMessage while it runs.
    if (const TMessageHandler Handler = OnMessage) Handler(Message->Msg, Message->WParam, Message->LParam);
    // A handler usually sets a flag that a wait watches; a blocking round that just delivered
    // this message must not go back to sleep without looking at it.
    WakeLoop();
    return true;
}
