// The HTML viewer: a local HTML (or XML) file in a window the user can resize.
#pragma once

#include "viewers/ViewerWindow.h"

class THtmlView;

class THtml : public TViewerWindow {
public:
    explicit THtml(QWidget* Parent = nullptr);

    // Loads and shows the file; throws EInOutError when it cannot be read.
    void Init(const QString& Path);

    THtmlView* HtmlView1;
};
