// Windows metafiles: the placeable header, then the metafile header and 16-bit records.
#include "viewers/MetaFile.h"

#include "platform/Errors.h"
#include "viewers/FileBytes.h"
#include "viewers/MetaCanvas.h"
#include "viewers/MetaRecord.h"

#include <QPainter>
#include <cmath>

namespace {

// ReadWmf rejects any file whose first four bytes differ from this key.
constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr int PlaceableSize = 22;
// Both sizes are in bytes; the metafile header stores its own size in 16-bit words, so ReadWmf
// expects HeaderSize / 2 there.
constexpr int HeaderSize = 18;
// PackedBitmap draws only bitmaps that use this raster operation and skips every other.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint16_t ETO_OPAQUE = 0x0002;
// Either text option means EXTTEXTOUT stores a four-coordinate box, which moves the text from
// offset 14 to offset 22.
constexpr uint16_t ETO_CLIPPED = 0x0004;

[[noreturn]] void Incorrect() {
    // Every structural failure of ReadWmf ends here, with the message LoadPicture documents for
    // metafiles.
    throw Exception("MetaFichier incorrect");
}

// A point of 16-bit coordinates stored x first.
QPointF XY(const TMetaRecord& R, qsizetype At) {
    // Offsets count from the record's start; a field outside the record reads as 0, so a short
    // record gives (0, 0) instead of reading past its end.
    return QPointF(R.S16(At), R.S16(At + 2));
}
// A point stored y first, as most records keep their parameters in reverse.
QPointF YX(const TMetaRecord& R, qsizetype At) {
    return QPointF(R.S16(At + 2), R.S16(At));
}
// A rectangle stored bottom, right, top, left.
QRectF ReversedBox(const TMetaRecord& R, qsizetype At) {
    // The corners go in as (left, top) and (right, bottom) without normalising, so a box stored
    // right to left keeps a negative width.
    return QRectF(QPointF(R.S16(At + 6), R.S16(At + 4)), QPointF(R.S16(At + 2), R.S16(At)));
}

QPolygonF Points(const TMetaRecord& R, qsizetype At, int Count) {
    QPolygonF Polygon;
    // The count is widened before multiplying so it cannot overflow int; a truncated record gives
    // an empty polygon rather than part of one. For example, 3 points at offset 8 need a record at
    // least 20 bytes long.
    if (Count <= 0 || !R.Has(At, qsizetype{Count} * 4)) return Polygon;
    Polygon.reserve(Count);
    for (int I = 0; I < Count; ++I)
        Polygon << XY(R, At + qsizetype{I} * 4);
    return Polygon;
}

// A packed bitmap (header, colours, bits) drawn into Destination from Source (bitmap coordinates).
void PackedBitmap(TMetaCanvas& Canvas, const TMetaRecord& R, qsizetype At, uint32_t Rop,
                  const QRectF& Destination, QRectF Source) {
    if (Rop != SRCCOPY) return; // masks and other raster operations are not drawn
    // The bitmap runs from At to the record's end; when At lies past the end the slice is empty
    // and DibHeaderSize returns 0.
    const QByteArray Packed = R.Slice(At, R.Length() - At);
    const qsizetype Header = DibHeaderSize(Packed);
    if (Header == 0) return;
    bool BottomUp = false;
    const QImage Picture = DibImage(Packed.left(Header), Packed.mid(Header), &BottomUp);
    // Bottom-up rows count from the bottom, but QImage rows count from the top. For example, in a
    // 100-row picture a source with top 10 and height 20 becomes top 70.
    if (BottomUp) Source.moveTop(Picture.height() - Source.top() - Source.height());
    Canvas.Image(Destination, Picture, Source);
}

// Turns each record's function number and parameters into canvas calls, and keeps the object table
// that CREATE records fill and that SELECTOBJECT and DELETEOBJECT address by index.
class TWmfPlayer {
public:
    // The table has the size the metafile header declares, and every place starts as NoObject.
    TWmfPlayer(TMetaCanvas& Target, int Objects) : Canvas(Target), Table(static_cast<size_t>(Objects)) {}

    void Play(uint16_t Function, const TMetaRecord& R) {
        switch (Function) {
        case 0x001E: // SAVEDC
            // Parameters start at offset 6, after the 4-byte size and the 2-byte function.
            Canvas.Save();
            break;
        case 0x0127: // RESTOREDC
            Canvas.Restore(R.S16(6));
            break;
        case 0x020B: // SETWINDOWORG
            Canvas.SetWindowOrg(YX(R, 6));
            break;
        case 0x020C: { // SETWINDOWEXT
            const QPointF Ext = YX(R, 6);
            // The extent is stored height first, so YX returns the width as x.
            Canvas.SetWindowExt(QSizeF(Ext.x(), Ext.y()));
            break;
        }
        case 0x0102: // SETBKMODE
            // Only mode 2 is opaque; every other value is transparent.
            Canvas.SetBkOpaque(R.U16(6) == 2);
            break;
        case 0x0201: // SETBKCOLOR
            Canvas.SetBkColor(ColorRef(R.U32(6)));
            break;
        case 0x0209: // SETTEXTCOLOR
            Canvas.SetTextColor(ColorRef(R.U32(6)));
            break;
        case 0x0106: // SETPOLYFILLMODE
            Canvas.SetPolyFillMode(R.U16(6));
            break;
        case 0x012E: // SETTEXTALIGN
            Canvas.SetTextAlign(R.U16(6));
            break;
        case 0x02FA: { // CREATEPENINDIRECT
            TMetaObject Pen;
            Pen.What = TMetaObject::PenObject;
            // The style is at 6 and the width is the x of a point at 8; the colour follows at 12.
            Pen.Pen = MetaPen(R.U16(6), R.S16(8), ColorRef(R.U32(12)));
            Create(Pen);
            break;
        }
        case 0x02FC: { // CREATEBRUSHINDIRECT
            TMetaObject Brush;
            Brush.What = TMetaObject::BrushObject;
            Brush.Brush = MetaBrush(R.U16(6), ColorRef(R.U32(8)), R.U16(12));
            Create(Brush);
            break;
        }
        case 0x02FB: { // CREATEFONTINDIRECT
            TMetaObject Font;
            Font.What = TMetaObject::FontObject;
            // The fields at 8 and 12 and the bytes from 19 to 23 are not read; the face name
            // starts at 24.
            Font.Font.Height = R.S16(6);
            Font.Font.Escapement = R.S16(10);
            Font.Font.Weight = R.S16(14);
            Font.Font.Italic = R.U8(16);
            Font.Font.Underline = R.U8(17);
            Font.Font.StrikeOut = R.U8(18);
            const QByteArray Face =
                R.Slice(24, std::min<qsizetype>(32, std::max<qsizetype>(0, R.Length() - 24)));
            // The name is cut at its first NUL; without one, the whole slice is used.
            Font.Font.Face = AnsiText(Face.left(Face.indexOf('\0') < 0 ? Face.size() : Face.indexOf('\0')));
            Create(Font);
            break;
        }
        case 0x0142: { // DIBCREATEPATTERNBRUSH
            TMetaObject Brush;
            Brush.What = TMetaObject::BrushObject;
            // The pattern bitmap is not decoded: style 3 falls to MetaBrush's default grey.
            Brush.Brush = MetaBrush(3, Qt::black, 0);
            Create(Brush);
            break;
        }
        case 0x00F7: // CREATEPALETTE
        case 0x01F9: // CREATEPATTERNBRUSH
        case 0x06FF: // CREATEREGION
        {
            TMetaObject Other;
            Other.What = TMetaObject::OtherObject; // holds its place in the table; drawing ignores it
            Create(Other);
            break;
        }
        case 0x012D: // SELECTOBJECT
            // An index beyond the table is ignored; selecting an empty place hands the canvas a
            // NoObject.
            if (R.U16(6) < Table.size()) Canvas.Select(Table[R.U16(6)]);
            break;
        case 0x01F0: // DELETEOBJECT
            // The freed place becomes the lowest free one for the next Create.
            if (R.U16(6) < Table.size()) Table[R.U16(6)] = TMetaObject();
            break;
        case 0x0214: // MOVETO
            Canvas.MoveTo(YX(R, 6));
            break;
        case 0x0213: // LINETO
            Canvas.LineTo(YX(R, 6));
            break;
        case 0x041B: // RECTANGLE
            Canvas.Rectangle(ReversedBox(R, 6));
            break;
        case 0x0418: // ELLIPSE
            Canvas.Ellipse(ReversedBox(R, 6));
            break;
        case 0x061C: { // ROUNDRECT
            const QPointF Corner = YX(R, 6);
            // The corner size is at 6, stored height first; the box follows at 10.
            Canvas.RoundRect(ReversedBox(R, 10), QSizeF(Corner.x(), Corner.y()));
            break;
        }
        case 0x0817: // ARC
        case 0x081A: // PIE
        case 0x0830: // CHORD
            // The box is at 14, and the points at 10 and 6 are passed in that order, each stored y
            // first.
            Canvas.ArcFigure(Function == 0x0817   ? TMetaCanvas::Arc
                             : Function == 0x081A ? TMetaCanvas::Pie
                                                  : TMetaCanvas::Chord,
                             ReversedBox(R, 14), YX(R, 10), YX(R, 6));
            break;
        case 0x0324: // POLYGON
            // The count is at 6. The points from 8 are stored x first, unlike single coordinates.
            Canvas.Polygon(Points(R, 8, R.S16(6)));
            break;
        case 0x0325: // POLYLINE
            Canvas.Polyline(Points(R, 8, R.S16(6)));
            break;
        case 0x0538: { // POLYPOLYGON
            // The record holds the count, then one point count per polygon, then all the points.
            // For example, polygons of 3 and 4 points have counts at 8 and 10 and points at 12 and
            // 24. A polygon that does not fit comes out empty, but At still moves past it.
            const int Count = R.U16(6);
            std::vector<QPolygonF> Polygons;
            qsizetype At = 8 + qsizetype{Count} * 2;
            for (int I = 0; I < Count; ++I) {
                const int Size = R.U16(8 + qsizetype{I} * 2);
                Polygons.push_back(Points(R, At, Size));
                At += qsizetype{Size} * 4;
            }
            Canvas.PolyPolygon(Polygons);
            break;
        }
        case 0x0521: { // TEXTOUT
            const int Length = R.S16(6);
            if (Length <= 0 || !R.Has(8, Length)) break;
            // The text is padded to an even length. For example, 5 characters take 6 bytes, so the
            // position lies at 14, stored y first.
            const qsizetype After = 8 + (Length + 1) / 2 * 2;
            if (!R.Has(After, 4)) break;
            Canvas.Text(YX(R, After), AnsiText(R.Slice(8, Length)));
            break;
        }
        case 0x0A32: { // EXTTEXTOUT
            const int Length = R.S16(10);
            const uint16_t Options = R.U16(12);
            const bool WithBox = Options & (ETO_OPAQUE | ETO_CLIPPED);
            const qsizetype TextAt = WithBox ? 22 : 14;
            if (Length <= 0 || !R.Has(TextAt, Length)) break;
            // The box is read in every case but passed only with ETO_OPAQUE, which implies it is
            // stored (left, top, right, bottom from 14).
            const QRectF Box(QPointF(R.S16(14), R.S16(16)), QPointF(R.S16(18), R.S16(20)));
            Canvas.Text(YX(R, 6), AnsiText(R.Slice(TextAt, Length)), Options & ETO_OPAQUE ? &Box : nullptr);
            break;
        }
        case 0x0F43: // STRETCHDIB
            // The check covers the raster operation and the coordinates up to offset 28. The
            // rectangles are x, y, width, height read from the highest offset down, and the field
            // at 10 is not read.
            if (R.Has(6, 22))
                PackedBitmap(Canvas, R, 28, R.U32(6), QRectF(R.S16(26), R.S16(24), R.S16(22), R.S16(20)),
                             QRectF(R.S16(18), R.S16(16), R.S16(14), R.S16(12)));
            break;
        case 0x0B41: // DIBSTRETCHBLT
            // Source height, width, y and x lie at 10 to 16, the destination's at 18 to 24, and
            // the bitmap at 26.
            if (R.Has(6, 20))
                PackedBitmap(Canvas, R, 26, R.U32(6), QRectF(R.S16(24), R.S16(22), R.S16(20), R.S16(18)),
                             QRectF(R.S16(16), R.S16(14), R.S16(12), R.S16(10)));
            break;
        case 0x0940: // DIBBITBLT
            // No stretching here: the source takes the destination's width and height, with its
            // own y and x at 10 and 12.
            if (R.Has(6, 16))
                PackedBitmap(Canvas, R, 22, R.U32(6), QRectF(R.S16(20), R.S16(18), R.S16(16), R.S16(14)),
                             QRectF(R.S16(12), R.S16(10), R.S16(16), R.S16(14)));
            break;
        default:
            break; // records that draw nothing we show, or that we do not know
        }
    }

private:
    // A new object takes the lowest free place of the table, as the system gives it.
    void Create(const TMetaObject& Object) {
        // The object is dropped when every place is taken.
        for (TMetaObject& Place : Table)
            if (Place.What == TMetaObject::NoObject) {
                Place = Object;
                return;
            }
    }

    TMetaCanvas& Canvas;
    std::vector<TMetaObject> Table;
};

} // namespace

void TMetaFile::ReadWmf() {
    // Checks both headers, sets Box, Pixels, Objects and FirstRecord for PlayWmf, and walks every
    // record to make sure it is bounded.
    const TMetaRecord Whole(Bytes, 0, Bytes.size());
    // Without the placeable header nothing tells the picture's size.
    if (!Whole.Has(0, PlaceableSize + HeaderSize) || Whole.U32(0) != PlaceableKey) Incorrect();
    // A stored 0 units per inch is taken as 96.
    const int Inch = Whole.U16(14) ? Whole.U16(14) : 96;
    Box = QRectF(QPointF(Whole.S16(6), Whole.S16(8)), QPointF(Whole.S16(10), Whole.S16(12)));
    // The size is computed at 96 pixels per inch: a box 1440 units wide at 1440 per inch gives 96
    // pixels. abs keeps a flipped box positive.
    Pixels = QSize(qRound(std::abs(Box.width()) * 96 / Inch), qRound(std::abs(Box.height()) * 96 / Inch));
    const qsizetype Header = PlaceableSize;
    const uint16_t Type = Whole.U16(Header);
    if ((Type != 1 && Type != 2) || Whole.U16(Header + 2) != HeaderSize / 2) Incorrect();
    // The object count, at offset 10 of the metafile header, sizes the player's table.
    Objects = Whole.U16(Header + 10);
    FirstRecord = Header + HeaderSize;
    // Every record must lie whole in the file; the end record, when there, closes the list.
    qsizetype At = FirstRecord;
    while (At < Bytes.size()) {
        if (!Whole.Has(At, 6)) Incorrect();
        // The size is stored in 16-bit words; a 64-bit product cannot overflow. For example, a
        // stored 3 gives 6 bytes, the smallest record, which holds only its size and function.
        const qint64 Size = qint64{Whole.U32(At)} * 2;
        if (Size < 6 || Size > Bytes.size() - At) Incorrect();
        // Function 0 ends the list; bytes after it are not checked.
        if (Whole.U16(At + 4) == 0) break;
        At += Size;
    }
}

void TMetaFile::PlayWmf(QPainter& Painter) const {
    TMetaCanvas Canvas(Painter, QTransform(), 96 / 25.4);
    // The placeable box (or the window the records set) fills the picture.
    Canvas.SetMapMode(MM_ANISOTROPIC);
    Canvas.SetViewportExt(QSizeF(Pixels));
    Canvas.SetWindowOrg(Box.topLeft());
    Canvas.SetWindowExt(Box.size());
    TWmfPlayer Player(Canvas, Objects);
    const TMetaRecord Whole(Bytes, 0, Bytes.size());
    // The loop repeats ReadWmf's bounds checks so that it stops instead of throwing. Each record
    // is bounded to its own size, so its reads cannot spill into the next one.
    for (qsizetype At = FirstRecord; Whole.Has(At, 6);) {
        const qsizetype Size = qsizetype{Whole.U32(At)} * 2;
        const uint16_t Function = Whole.U16(At + 4);
        if (Function == 0 || Size < 6 || Size > Bytes.size() - At) break;
        Player.Play(Function, TMetaRecord(Bytes, At, Size));
        At += Size;
    }
}
