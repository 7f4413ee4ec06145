/*
 * Sets and reads the text of the application's clipboard through Qt's global clipboard object.
 */
#include "platform/gui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void SetClipboardText(const QString& Text) {
    QGuiApplication::clipboard()->setText(Text);
}

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}
