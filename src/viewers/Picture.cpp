#include "viewers/Picture.h"

#include "platform/Errors.h"
#include "viewers/FileBytes.h"
#include "viewers/Jpeg.h"
#include "viewers/MetaFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Qt's decoder of that format, whatever the content looks like; Failure is the message of a file it
// cannot read (empty: the decoder's own message).
QImage QtDecode(const QByteArray& Bytes, const char* Format, const QString& Failure) {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, Format);
    Reader.setDecideFormatFromContent(false);
    QImage Picture = Reader.read();
    if (Picture.isNull()) throw Exception(Failure.isEmpty() ? Reader.errorString() : Failure);
    return Picture;
}

} // namespace

QImage LoadPicture(const QString& Path) {
    const QString Ext = QFileInfo(Path).suffix();
    const QString Kind = Ext.toLower();
    if (Kind == QLatin1String("bmp")) return QtDecode(FileBytes(Path), "bmp", "Image bitmap incorrecte");
    if (Kind == QLatin1String("gif")) return QtDecode(FileBytes(Path), "gif", QString());
    // ".jpe" too: the session window sends it here, as it matches inside ".JPEG".
    if (Kind == QLatin1String("jpg") || Kind == QLatin1String("jpeg") || Kind == QLatin1String("jpe"))
        return DecodeJpeg(FileBytes(Path));
    if (Kind == QLatin1String("wmf") || Kind == QLatin1String("emf"))
        return TMetaFile(FileBytes(Path)).Image();
    if (Kind == QLatin1String("ico")) return QtDecode(FileBytes(Path), "ico", "Image icône incorrecte");
    throw Exception(QString("Extension de fichier graphique inconnue (.%1)").arg(Ext));
}

QSize PhotoClientSize(QSize Picture) {
    return QSize(Picture.width() < 615 ? Picture.width() + 25 : 640,
                 Picture.height() < 460 ? Picture.height() + 40 : 500);
}
