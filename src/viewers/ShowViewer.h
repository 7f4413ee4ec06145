// Showing a viewer on one file as the session window does: the viewer loads the file first, then
// shows modally and is destroyed when it closes; a file it cannot load is reported in an error box
// and the window is not shown.
#pragma once

#include "platform/gui/DialogService.h"

#include <QString>

class QWidget;

// True when the window was shown.
template <class TViewer> bool ShowViewer(const QString& Path, QWidget* Parent = nullptr) {
    TViewer Viewer(Parent);
    bool Loaded = false;
    Guarded([&] {
        Viewer.Init(Path);
        Loaded = true;
    });
    if (Loaded) Dialogs().ShowModal(Viewer);
    return Loaded;
}
