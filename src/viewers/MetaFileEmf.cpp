// Enhanced metafiles: a header record, then 32-bit records, with the picture's frame in hundredths
// of a millimetre on the device the metafile was made for.
#include "viewers/MetaFile.h"

#include "platform/Errors.h"
#include "viewers/FileBytes.h"
#include "viewers/MetaCanvas.h"
#include "viewers/MetaRecord.h"

#include <QPainter>
#include <cmath>
#include <optional>

namespace {

// Record types and raster operation codes of the enhanced metafile format.
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr qsizetype HeaderSize = 88;
// High bit of a handle that names a stock object rather than a table slot.
constexpr uint32_t StockFlag = 0x80000000;
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
constexpr uint32_t ETO_OPAQUE = 0x0002;
constexpr uint32_t PS_GEOMETRIC = 0x00010000;

[[noreturn]] void Incorrect() {
    throw Exception("MetaFichier incorrect");
}

// A point of two signed 32-bit values, x first, at offset At of the record.
QPointF PointL(const TMetaRecord& R, qsizetype At) {
    return QPointF(R.S32(At), R.S32(At + 4));
}
// Built from two corners, so width is right minus left and may be negative until normalized.
QRectF RectL(const TMetaRecord& R, qsizetype At) {
    return QRectF(PointL(R, At), PointL(R, At + 8));
}

// Count points of 32-bit (Wide) or 16-bit coordinates from At; none when they do not all fit.
QPolygonF Points(const TMetaRecord& R, qsizetype At, uint32_t Count, bool Wide) {
    QPolygonF Polygon;
    const qsizetype Size = Wide ? 8 : 4;
    // Checking Count against the record length first keeps the count times the point size small
    // before Has tests that the points fit.
    if (Count == 0 || Count > static_cast<uint32_t>(R.Length() / Size) || !R.Has(At, qsizetype{Count} * Size))
        return Polygon;
    Polygon.reserve(Count);
    for (qsizetype I = 0; I < Count; ++I)
        Polygon << (Wide ? PointL(R, At + I * 8) : QPointF(R.S16(At + I * 4), R.S16(At + I * 4 + 2)));
    return Polygon;
}

// The polygons of a poly-polygon record: counts, then all the points.
std::vector<QPolygonF> Polygons(const TMetaRecord& R, bool Wide) {
    std::vector<QPolygonF> Result;
    const uint32_t Count = R.U32(24);
    if (Count > static_cast<uint32_t>(R.Length() / 4)) return Result;
    // Point data follows the counts: two wide polygons of 3 and 4 points have counts at 32 and 36,
    // the first at 40 and the second at 64.
    qsizetype At = 32 + qsizetype{Count} * 4;
    for (uint32_t I = 0; I < Count; ++I) {
        const uint32_t Size = R.U32(32 + qsizetype{I} * 4);
        Result.push_back(Points(R, At, Size, Wide));
        // Stops at the first polygon whose points do not fit; the ones before it are still drawn.
        if (Result.back().isEmpty()) break;
        At += qsizetype{Size} * (Wide ? 8 : 4);
    }
    return Result;
}

// A bitmap kept as header and bits at offsets of the record.
QImage RecordBitmap(const TMetaRecord& R, qsizetype HeaderAt, bool* BottomUp) {
    // Each part is an offset and a byte size stored at HeaderAt: header at 0 and 4, bits at 8 and
    // 12, all counted from the record start.
    const QByteArray Header = R.Slice(R.U32(HeaderAt), R.U32(HeaderAt + 4));
    const QByteArray Bits = R.Slice(R.U32(HeaderAt + 8), R.U32(HeaderAt + 12));
    // A record without either part gives a null image, which Image ignores.
    if (Header.isEmpty() || Bits.isEmpty()) return QImage();
    return DibImage(Header, Bits, BottomUp);
}

QRectF SourceRect(const QImage& Picture, bool BottomUp, QRectF Source) {
    // The source rectangle is turned upside down for rows stored bottom first: picture height 100,
    // top 10, height 20 gives top 70.
    if (BottomUp) Source.moveTop(Picture.height() - Source.top() - Source.height());
    return Source;
}

// Turns one record at a time into canvas calls, keeping the objects created by the records in a
// handle table for selection.
class TEmfPlayer {
public:
    // The table has the handle count of the header; handles outside it are ignored everywhere.
    TEmfPlayer(TMetaCanvas& Target, int Handles) : Canvas(Target), Table(static_cast<size_t>(Handles)) {}

    // Offsets in R count from the start of the record: type at 0, size at 4, parameters from 8.
    void Play(uint32_t Type, const TMetaRecord& R) {
        switch (Type) {
        case 9: // SETWINDOWEXTEX
            Canvas.SetWindowExt(QSizeF(R.S32(8), R.S32(12)));
            break;
        case 10: // SETWINDOWORGEX
            Canvas.SetWindowOrg(PointL(R, 8));
            break;
        case 11: // SETVIEWPORTEXTEX
            Canvas.SetViewportExt(QSizeF(R.S32(8), R.S32(12)));
            break;
        case 12: // SETVIEWPORTORGEX
            Canvas.SetViewportOrg(PointL(R, 8));
            break;
        case 17: // SETMAPMODE
            Canvas.SetMapMode(static_cast<int>(R.U32(8)));
            break;
        case 18: // SETBKMODE
            // Background mode 2 is the opaque mode; every other value is transparent.
            Canvas.SetBkOpaque(R.U32(8) == 2);
            break;
        case 19: // SETPOLYFILLMODE
            Canvas.SetPolyFillMode(static_cast<int>(R.U32(8)));
            break;
        case 22: // SETTEXTALIGN
            Canvas.SetTextAlign(R.U32(8));
            break;
        case 24: // SETTEXTCOLOR
            Canvas.SetTextColor(ColorRef(R.U32(8)));
            break;
        case 25: // SETBKCOLOR
            Canvas.SetBkColor(ColorRef(R.U32(8)));
            break;
        case 27: // MOVETOEX
            Canvas.MoveTo(PointL(R, 8));
            break;
        case 54: // LINETO
            Canvas.LineTo(PointL(R, 8));
            break;
        case 33: // SAVEDC
            Canvas.Save();
            break;
        case 34: // RESTOREDC
            // Signed, so negative values restore relative levels.
            Canvas.Restore(R.S32(8));
            break;
        case 35: // SETWORLDTRANSFORM
            // Six 32-bit floats must fit before the matrix is read.
            if (R.Has(8, 24)) Canvas.SetWorldTransform(Transform(R, 8));
            break;
        case 36: // MODIFYWORLDTRANSFORM
            // The matrix plus the mode at offset 32; mode 1 resets to identity and ignores the
            // matrix, unknown modes change nothing.
            if (R.Has(8, 28)) {
                const QTransform X = Transform(R, 8);
                switch (R.U32(32)) {
                case 1:
                    Canvas.SetWorldTransform(QTransform());
                    break;
                case 2: // the new transform applies first
                    Canvas.SetWorldTransform(X * Canvas.WorldTransform());
                    break;
                case 3:
                    // The stored transform applies first and the record's matrix after it.
                    Canvas.SetWorldTransform(Canvas.WorldTransform() * X);
                    break;
                case 4:
                    Canvas.SetWorldTransform(X);
                    break;
                default:
                    break;
                }
            }
            break;
        case 37: { // SELECTOBJECT
            const uint32_t Handle = R.U32(8);
            // Stock handles do not use the table, so the flag is removed before the lookup.
            if (Handle & StockFlag)
                Canvas.Select(StockObject(Handle & ~StockFlag));
            else if (Handle < Table.size())
                Canvas.Select(Table[Handle]);
            break;
        }
        case 40: // DELETEOBJECT
            if (R.U32(8) < Table.size()) Table[R.U32(8)] = TMetaObject();
            break;
        case 38: { // CREATEPEN
            TMetaObject Pen;
            Pen.What = TMetaObject::PenObject;
            // Style at 12, width as the x part of a point at 16, colour at 24.
            Pen.Pen = MetaPen(static_cast<int>(R.U32(12)), R.S32(16), ColorRef(R.U32(24)));
            Put(R.U32(8), Pen);
            break;
        }
        case 95: { // EXTCREATEPEN
            TMetaObject Pen;
            Pen.What = TMetaObject::PenObject;
            const uint32_t Style = R.U32(28);
            // A cosmetic pen is one pixel wide whatever its stored width.
            const double Width = Style & PS_GEOMETRIC ? static_cast<double>(R.U32(32)) : 0.0;
            // A pen whose brush style at 36 is 1 gets style 5 in place of its stored style.
            Pen.Pen = MetaPen(R.U32(36) == 1 ? 5 : static_cast<int>(Style), Width, ColorRef(R.U32(40)));
            Put(R.U32(8), Pen);
            break;
        }
        case 39: { // CREATEBRUSHINDIRECT
            TMetaObject Brush;
            Brush.What = TMetaObject::BrushObject;
            Brush.Brush =
                MetaBrush(static_cast<int>(R.U32(12)), ColorRef(R.U32(16)), static_cast<int>(R.U32(20)));
            Put(R.U32(8), Brush);
            break;
        }
        case 93:   // CREATEDIBPATTERNBRUSHPT
        case 94: { // CREATEMONOBRUSH
            TMetaObject Brush;
            Brush.What = TMetaObject::BrushObject;
            // Pattern brushes get style 3 in black; their bitmaps are not read.
            Brush.Brush = MetaBrush(3, Qt::black, 0);
            Put(R.U32(8), Brush);
            break;
        }
        case 49: { // CREATEPALETTE
            TMetaObject Other;
            Other.What = TMetaObject::OtherObject;
            // The palette takes its slot so that later selections of that handle select nothing.
            Put(R.U32(8), Other);
            break;
        }
        case 82: { // EXTCREATEFONTINDIRECTW
            TMetaObject Font;
            Font.What = TMetaObject::FontObject;
            // The font's fields from 12 on; the face follows at 40 as at most 32 UTF-16
            // characters.
            Font.Font.Height = R.S32(12);
            Font.Font.Escapement = R.S32(20);
            Font.Font.Weight = R.S32(28);
            Font.Font.Italic = R.U8(32);
            Font.Font.Underline = R.U8(33);
            Font.Font.StrikeOut = R.U8(34);
            QString Face;
            // Stops at a zero character, at the end of the record or after 32 characters.
            for (qsizetype At = 40; At < 104 && R.Has(At, 2) && R.U16(At); At += 2)
                Face += QChar(R.U16(At));
            Font.Font.Face = Face;
            Put(R.U32(8), Font);
            break;
        }
        case 43: // RECTANGLE
            Canvas.Rectangle(RectL(R, 8));
            break;
        case 42: // ELLIPSE
            Canvas.Ellipse(RectL(R, 8));
            break;
        case 44: // ROUNDRECT
            Canvas.RoundRect(RectL(R, 8), QSizeF(R.S32(24), R.S32(28)));
            break;
        case 45: // ARC
        case 46: // CHORD
        case 47: // PIE
            Canvas.ArcFigure(Type == 45   ? TMetaCanvas::Arc
                             : Type == 46 ? TMetaCanvas::Chord
                                          : TMetaCanvas::Pie,
                             RectL(R, 8), PointL(R, 24), PointL(R, 32));
            break;
        case 3:  // POLYGON
        case 86: // POLYGON16
            // Count at 24 and points from 28, after the bounds; the even type codes of each pair
            // are 32-bit, the others 16-bit.
            Canvas.Polygon(Points(R, 28, R.U32(24), Type == 3));
            break;
        case 4:  // POLYLINE
        case 87: // POLYLINE16
            Canvas.Polyline(Points(R, 28, R.U32(24), Type == 4));
            break;
        case 6:  // POLYLINETO
        case 89: // POLYLINETO16
            Canvas.PolylineTo(Points(R, 28, R.U32(24), Type == 6));
            break;
        case 2:  // POLYBEZIER
        case 85: // POLYBEZIER16
            Canvas.PolyBezier(Points(R, 28, R.U32(24), Type == 2));
            break;
        case 5:  // POLYBEZIERTO
        case 88: // POLYBEZIERTO16
            Canvas.PolyBezierTo(Points(R, 28, R.U32(24), Type == 5));
            break;
        case 8:  // POLYPOLYGON
        case 91: // POLYPOLYGON16
            Canvas.PolyPolygon(Polygons(R, Type == 8));
            break;
        case 7:  // POLYPOLYLINE
        case 90: // POLYPOLYLINE16
            Canvas.PolyPolyline(Polygons(R, Type == 7));
            break;
        case 83:   // EXTTEXTOUTA
        case 84: { // EXTTEXTOUTW
            // Reference point at 36, character count at 44, string offset from the record start at
            // 48, options at 52, box at 56.
            const uint32_t Count = R.U32(44);
            const uint32_t At = R.U32(48);
            const qsizetype Bytes = qsizetype{Count} * (Type == 84 ? 2 : 1);
            // An empty string or one that runs out of the record draws nothing.
            if (Count == 0 || !R.Has(At, Bytes)) break;
            const QByteArray Raw = R.Slice(At, Bytes);
            QString Text;
            if (Type == 84)
                for (qsizetype I = 0; I < Count; ++I)
                    Text += QChar(static_cast<char16_t>(static_cast<uint8_t>(Raw[2 * I]) |
                                                        static_cast<uint8_t>(Raw[2 * I + 1]) << 8));
            else
                Text = AnsiText(Raw);
            const QRectF Box = RectL(R, 56);
            // The box is filled with the background colour only when the opaque option is set.
            Canvas.Text(PointL(R, 36), Text, R.U32(52) & ETO_OPAQUE ? &Box : nullptr);
            break;
        }
        case 81: { // STRETCHDIBITS
            // Only plain copies are drawn; the parameters up to byte 80 must be present first.
            if (!R.Has(8, 72) || R.U32(68) != SRCCOPY) break;
            bool BottomUp = false;
            const QImage Picture = RecordBitmap(R, 48, &BottomUp);
            // Destination position at 24 and 28 with its size at 72 and 76; source at 32 to 44.
            Canvas.Image(QRectF(R.S32(24), R.S32(28), R.S32(72), R.S32(76)), Picture,
                         SourceRect(Picture, BottomUp, QRectF(R.S32(32), R.S32(36), R.S32(40), R.S32(44))));
            break;
        }
        case 76:   // BITBLT
        case 77: { // STRETCHBLT
            if (!R.Has(8, 92)) break;
            const QRectF Destination(R.S32(24), R.S32(28), R.S32(32), R.S32(36));
            const uint32_t Rop = R.U32(40);
            // Bitmap header size 0 means the raster operation only fills: the brush for PATCOPY,
            // fixed colours for the other two, anything else draws nothing.
            if (R.U32(88) == 0) { // no bitmap: a fill of the destination
                if (Rop == PATCOPY) Fill(Destination, std::nullopt);
                if (Rop == BLACKNESS) Fill(Destination, QColor(Qt::black));
                if (Rop == WHITENESS) Fill(Destination, QColor(Qt::white));
                break;
            }
            if (Rop != SRCCOPY) break;
            bool BottomUp = false;
            const QImage Picture = RecordBitmap(R, 84, &BottomUp);
            const QSizeF Source =
                Type == 77 && R.Has(100, 8) ? QSizeF(R.S32(100), R.S32(104)) : Destination.size();
            Canvas.Image(Destination, Picture,
                         SourceRect(Picture, BottomUp, QRectF(QPointF(R.S32(44), R.S32(48)), Source)));
            break;
        }
        case 59: // BEGINPATH
            Canvas.BeginPath();
            break;
        case 60: // ENDPATH
            Canvas.EndPath();
            break;
        case 61: // CLOSEFIGURE
            Canvas.CloseFigure();
            break;
        case 62: // FILLPATH
            Canvas.FillPath();
            break;
        case 63: // STROKEANDFILLPATH
            Canvas.StrokeAndFillPath();
            break;
        case 64: // STROKEPATH
            Canvas.StrokePath();
            break;
        case 68: // ABORTPATH
            // Starting and ending a bracket discards the path and leaves the bracket.
            Canvas.BeginPath();
            Canvas.EndPath();
            break;
        default:
            // Unknown records are passed over without error.
            break; // records that draw nothing we show, or that we do not know
        }
    }

private:
    // Six floats in QTransform's order: the 2 by 2 matrix by rows, then the translation.
    static QTransform Transform(const TMetaRecord& R, qsizetype At) {
        return QTransform(R.F32(At), R.F32(At + 4), R.F32(At + 8), R.F32(At + 12), R.F32(At + 16),
                          R.F32(At + 20));
    }

    void Put(uint32_t Handle, const TMetaObject& Object) {
        if (Handle < Table.size()) Table[Handle] = Object;
    }

    // Fills a rectangle with the brush (no colour given) or a colour, without an outline.
    void Fill(const QRectF& Box, std::optional<QColor> Color) {
        Canvas.Save();
        TMetaObject Pen;
        Pen.What = TMetaObject::PenObject;
        Pen.Pen = QPen(Qt::NoPen);
        Canvas.Select(Pen);
        if (Color) {
            TMetaObject Brush;
            Brush.What = TMetaObject::BrushObject;
            Brush.Brush = QBrush(*Color);
            Canvas.Select(Brush);
        }
        Canvas.Rectangle(Box);
        Canvas.Restore(-1);
    }

    TMetaCanvas& Canvas;
    std::vector<TMetaObject> Table;
};

} // namespace

// The header's own size at 4 must be at least 88 bytes and inside the file.
void TMetaFile::ReadEmf() {
    const TMetaRecord Whole(Bytes, 0, Bytes.size());
    const uint32_t HeaderRecord = Whole.U32(4);
    if (HeaderRecord < HeaderSize || HeaderRecord > static_cast<uint32_t>(Bytes.size())) Incorrect();
    // Edges are included, so the width in pixels is one more than right minus left.
    const QRectF Bounds = RectL(Whole, 8);      // reference device pixels, both edges included
    const QRectF Hundredths = RectL(Whole, 24); // hundredths of a millimetre
    // Reference device size in pixels and in millimetres; missing or non-positive values fall back
    // to 96 per inch.
    const double DeviceX = Whole.S32(72), DeviceY = Whole.S32(76);
    const double MmX = Whole.S32(80), MmY = Whole.S32(84);
    const double PerMmX = DeviceX > 0 && MmX > 0 ? DeviceX / MmX : 96 / 25.4;
    const double PerMmY = DeviceY > 0 && MmY > 0 ? DeviceY / MmY : 96 / 25.4;
    PixelsPerMm = (PerMmX + PerMmY) / 2;
    if (Hundredths.width() > 0 && Hundredths.height() > 0) {
        // Frame converts hundredths of a millimetre to reference pixels on each axis.
        Frame = QRectF(QPointF(Hundredths.left() * PerMmX / 100, Hundredths.top() * PerMmY / 100),
                       QPointF(Hundredths.right() * PerMmX / 100, Hundredths.bottom() * PerMmY / 100));
        // 96 pixels per 2540 hundredths: a frame 21000 wide is 793.7, rounded to 794 pixels.
        Pixels = QSize(qRound(Hundredths.width() / 2540 * 96), qRound(Hundredths.height() / 2540 * 96));
    } else {
        // Without a usable millimetre frame, the pixel bounds plus one become both frame and size:
        // 0 to 99 gives 100.
        Frame = QRectF(Bounds.topLeft(), Bounds.bottomRight() + QPointF(1, 1)).normalized();
        Pixels = Frame.size().toSize();
    }
    // Every record must lie whole in the file; the end record, when there, closes the list.
    for (qsizetype At = 0; At < Bytes.size();) {
        if (!Whole.Has(At, 8)) Incorrect();
        const uint32_t Size = Whole.U32(At + 4);
        // Size at least 8 makes each step advance; the comparison is unsigned so a huge size
        // cannot wrap.
        if (Size < 8 || Size > static_cast<uint64_t>(Bytes.size() - At)) Incorrect();
        // Bytes after the end record are not checked.
        if (Whole.U32(At) == EMR_EOF) break;
        At += Size;
    }
}

void TMetaFile::PlayEmf(QPainter& Painter) const {
    // Moves the frame's top-left to the origin and scales the frame to Pixels: a frame 1588 wide
    // drawn at 794 pixels scales by 0.5.
    const QTransform DeviceToTarget =
        QTransform::fromTranslate(-Frame.left(), -Frame.top()) *
        QTransform::fromScale(Pixels.width() / Frame.width(), Pixels.height() / Frame.height());
    TMetaCanvas Canvas(Painter, DeviceToTarget, PixelsPerMm);
    const TMetaRecord Whole(Bytes, 0, Bytes.size());
    // The handle count is read from offset 56 of the header.
    TEmfPlayer Player(Canvas, Whole.U16(56));
    for (qsizetype At = 0; Whole.Has(At, 8);) {
        const uint32_t Type = Whole.U32(At);
        const uint32_t Size = Whole.U32(At + 4);
        // Playing stops at the end record or the first record that does not fit, with the same
        // rules as ReadEmf.
        if (Type == EMR_EOF || Size < 8 || Size > static_cast<uint64_t>(Bytes.size() - At)) break;
        // Each record gets a view of its own bytes, so players read offsets from the record start;
        // the header is skipped.
        if (Type != EMR_HEADER) Player.Play(Type, TMetaRecord(Bytes, At, Size));
        At += Size;
    }
}
