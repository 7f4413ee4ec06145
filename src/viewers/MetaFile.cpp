/*
 * Detects an enhanced metafile by its first record and signature, reads the matching header, and
 * refuses a size that is empty or over QImageReader's allocation limit. Draw plays the records
 * between painter save and restore; Image renders onto a white RGB32 picture.
 */
#include "viewers/MetaFile.h"

#include "platform/Errors.h"
#include "viewers/MetaRecord.h"

#include <QImageReader>
#include <QPainter>

namespace {

constexpr uint32_t EmfHeaderType = 1;
constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"

} // namespace

TMetaFile::TMetaFile(const QByteArray& Data) : Bytes(Data) {
    const TMetaRecord Whole(Bytes, 0, Bytes.size());
    Emf = Whole.Has(0, 88) && Whole.U32(0) == EmfHeaderType && Whole.U32(40) == EmfSignature;
    if (Emf)
        ReadEmf();
    else
        ReadWmf();
    // A header may claim any size: the same limit as for the other pictures.
    const int LimitMiB = QImageReader::allocationLimit();
    // A limit of 0 disables the check; with 128 MiB, 6000 by 6000 pixels needs 144,000,000 bytes,
    // over 134,217,728, and is refused.
    const qint64 Needed = qint64{Pixels.width()} * Pixels.height() * 4;
    if (Pixels.isEmpty() || (LimitMiB > 0 && Needed > qint64{LimitMiB} << 20))
        throw Exception("MetaFichier incorrect");
}

void TMetaFile::Draw(QPainter& Painter) const {
    Painter.save();
    if (Emf)
        PlayEmf(Painter);
    else
        PlayWmf(Painter);
    Painter.restore();
}

QImage TMetaFile::Image() const {
    QImage Picture(Pixels, QImage::Format_RGB32);
    if (Picture.isNull()) throw Exception("MetaFichier incorrect");
    Picture.fill(Qt::white);
    QPainter Painter(&Picture);
    Draw(Painter);
    return Picture;
}
