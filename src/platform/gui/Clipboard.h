// The clipboard's text.
#pragma once

#include <QString>

void SetClipboardText(const QString& Text);
QString ClipboardText();
