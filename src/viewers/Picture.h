// The pictures of the image viewer: decoded by the file's extension (bitmap, GIF, JPEG, metafile,
// icon), and the window size that shows them.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The picture of a file. Throws Exception with "Extension de fichier graphique inconnue (.%s)" for an
// extension of no known format, "Image bitmap incorrecte", "MetaFichier incorrect" or "Image icône
// incorrecte" for a file its decoder cannot read, the decoder's own message for GIF and JPEG, and
// EInOutError when the file cannot be read.
QImage LoadPicture(const QString& Path);

// The client area that shows a picture of that size: 25 pixels wider and 40 higher, up to 640 x 500
// (a larger picture scrolls).
QSize PhotoClientSize(QSize Picture);
