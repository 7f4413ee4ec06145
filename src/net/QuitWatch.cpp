#include "net/QuitWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>

namespace {

std::atomic<bool> QuitSeen{false};

// Sees the quit request on its way to the application: a wait running inside the main loop
// would otherwise hold the loop that was asked to end.
class TQuitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Quit && Watched == QCoreApplication::instance()) QuitSeen = true;
        return false;
    }
};

} // namespace

void WatchApplicationQuit() {
    static bool Installed = false;
    QCoreApplication* App = QCoreApplication::instance();
    if (Installed || !App || QThread::currentThread() != App->thread()) return;
    Installed = true;
    App->installEventFilter(new TQuitFilter(App));
}

bool ApplicationQuitRequested() {
    return QuitSeen || QCoreApplication::instance() == nullptr || QCoreApplication::closingDown();
}
