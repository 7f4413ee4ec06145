// The text viewer: a file's lines, read-only, in a window the user can resize.
#pragma once

#include "viewers/ViewerWindow.h"

class QPlainTextEdit;

class TTexte : public TViewerWindow {
public:
    explicit TTexte(QWidget* Parent = nullptr);

    // Loads the file's lines; throws EInOutError when it cannot be read.
    void Init(const QString& Path);

    QPlainTextEdit* Memo1;
};
