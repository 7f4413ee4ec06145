// The image viewer: a picture file at its own size in a scrolling box, the window sized to it.
#pragma once

#include "viewers/ViewerWindow.h"

class QLabel;
class QScrollArea;

class TPhoto : public TViewerWindow {
public:
    explicit TPhoto(QWidget* Parent = nullptr);

    // Loads and shows the picture (Charge).
    void Init(const QString& Path);
    // Loads the picture of FileName, shows it, captions the window with the path and sizes the
    // window to the picture; throws when the picture cannot be loaded (see LoadPicture).
    void Charge();

    QScrollArea* ScrollBox1;
    QLabel* Image1;
};
