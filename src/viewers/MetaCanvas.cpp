/*
 * Plays metafile drawing calls onto a QPainter while keeping a stack of drawing states, of which
 * only the last is changed by the setters. Each figure is built as a QPainterPath in logical units
 * and handed to Draw, which appends it to the open path bracket or paints it with the current pen,
 * brush, fill rule and background. LogicalToTarget chains the world transform, the
 * window-to-viewport mapping chosen by the map mode, and the device-to-target transform given at
 * construction. Save and Restore copy and cut the state stack. Text is placed through the mapping
 * but drawn in target pixels.
 */
#include "viewers/MetaCanvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Text alignment flags: the horizontal and vertical parts are tested under their masks, and the
// current-position flag on its own.
constexpr unsigned TA_UPDATECP = 1;
constexpr unsigned TA_HORIZONTAL = 6; // TA_LEFT 0, TA_RIGHT 2, TA_CENTER 6
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_VERTICAL = 24; // TA_TOP 0, TA_BOTTOM 8, TA_BASELINE 24
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;

// Character height in target pixels for a font whose height is zero.
constexpr double DefaultTextPixels = 13;

} // namespace

// States starts with one state, so Current() has an element from the start and Restore can never
// remove it.
TMetaCanvas::TMetaCanvas(QPainter& Target, const QTransform& DeviceTransform, double DevicePixelsPerMm)
    : Painter(Target), DeviceToTarget(DeviceTransform), PixelsPerMm(DevicePixelsPerMm), States(1) {
    Current().Pen = MetaPen(0, 0, Qt::black);
    Current().Brush = QBrush(Qt::white);
    Painter.setRenderHint(QPainter::Antialiasing);
}

void TMetaCanvas::SetMapMode(int Mode) {
    // Modes outside MM_TEXT to MM_ANISOTROPIC are ignored and the previous mode stays.
    if (Mode >= MM_TEXT && Mode <= MM_ANISOTROPIC) Current().MapMode = Mode;
}

void TMetaCanvas::SetWindowExt(QSizeF Ext) {
    // Zero extents are refused so that LogicalToTarget never divides by a zero window extent.
    if (Ext.width() != 0 && Ext.height() != 0) Current().WindowExt = Ext; // refused by the system too
}

void TMetaCanvas::SetViewportExt(QSizeF Ext) {
    if (Ext.width() != 0 && Ext.height() != 0) Current().ViewportExt = Ext;
}

// QTransform applies the left factor first: world, then window origin removed, scaled, viewport
// origin added, then device to target. For MM_LOMETRIC at 96 dpi (about 3.78 pixels per mm), X is
// about 0.378, so 100 logical units become 37.8 device pixels and y grows upward.
QTransform TMetaCanvas::LogicalToTarget() {
    const TState& S = Current();
    double X = 1;
    double Y = 1;
    switch (S.MapMode) {
    case MM_LOMETRIC:
        X = PixelsPerMm * 0.1;
        Y = -X;
        break;
    case MM_HIMETRIC:
        X = PixelsPerMm * 0.01;
        Y = -X;
        break;
    case MM_LOENGLISH:
        X = PixelsPerMm * 0.254;
        Y = -X;
        break;
    case MM_HIENGLISH:
        X = PixelsPerMm * 0.0254;
        Y = -X;
        break;
    case MM_TWIPS:
        X = PixelsPerMm * 25.4 / 1440;
        Y = -X;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        X = S.ViewportExt.width() / S.WindowExt.width();
        Y = S.ViewportExt.height() / S.WindowExt.height();
        if (S.MapMode == MM_ISOTROPIC) {
            // Isotropic keeps the smaller magnitude on both axes and each axis's own sign, so a
            // window of 100 by 200 in a viewport of 50 by 50 scales both by 0.25.
            const double Scale = std::min(std::abs(X), std::abs(Y));
            X = std::copysign(Scale, X);
            Y = std::copysign(Scale, Y);
        }
        break;
    default:
        break;
    }
    const QTransform Page = QTransform::fromTranslate(-S.WindowOrg.x(), -S.WindowOrg.y()) *
                            QTransform::fromScale(X, Y) *
                            QTransform::fromTranslate(S.ViewportOrg.x(), S.ViewportOrg.y());
    return S.World * Page * DeviceToTarget;
}

void TMetaCanvas::Select(const TMetaObject& Object) {
    // Objects of other kinds change nothing in the state.
    switch (Object.What) {
    case TMetaObject::PenObject:
        Current().Pen = Object.Pen;
        break;
    case TMetaObject::BrushObject:
        Current().Brush = Object.Brush;
        break;
    case TMetaObject::FontObject:
        Current().Font = Object.Font;
        break;
    default:
        break;
    }
}

void TMetaCanvas::Save() {
    States.push_back(States.back());
}

// Which > 0 keeps that many states, Which < 0 drops that many. With 3 states, -1 and 2 both keep
// 2; 0, -3 or 3 are ignored, since the base state and the current level must remain.
void TMetaCanvas::Restore(int Which) {
    const auto Size = static_cast<int>(States.size());
    const int Keep = Which < 0 ? Size + Which : Which; // saved level n is States[n - 1]
    if (Keep >= 1 && Keep < Size) States.resize(static_cast<size_t>(Keep));
}

// Inside a bracket the figure only joins Path; otherwise the transform and every attribute are set
// again on each call because other code may have changed the painter in between.
void TMetaCanvas::Draw(const QPainterPath& Figure, bool Fill, bool Stroke) {
    if (InPath) {
        Path.addPath(Figure);
        return;
    }
    const TState& S = Current();
    QPainterPath Shape = Figure;
    Shape.setFillRule(S.FillRule);
    Painter.setTransform(LogicalToTarget());
    Painter.setPen(Stroke ? S.Pen : QPen(Qt::NoPen));
    Painter.setBrush(Fill ? S.Brush : QBrush(Qt::NoBrush));
    Painter.setBackgroundMode(S.Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    Painter.setBackground(S.BkColor);
    Painter.drawPath(Shape);
}

void TMetaCanvas::MoveTo(QPointF At) {
    Current().Position = At;
    if (InPath) Path.moveTo(At);
}

void TMetaCanvas::LineTo(QPointF To) {
    if (InPath) {
        // An empty path first gets the current position, so the line starts where MoveTo left it.
        if (Path.elementCount() == 0) Path.moveTo(Current().Position);
        Path.lineTo(To);
    } else {
        QPainterPath Line(Current().Position);
        Line.lineTo(To);
        Draw(Line, false, true);
    }
    Current().Position = To;
}

void TMetaCanvas::Rectangle(const QRectF& Box) {
    QPainterPath Figure;
    Figure.addRect(Box.normalized());
    Draw(Figure, true, true);
}

void TMetaCanvas::RoundRect(const QRectF& Box, QSizeF Corner) {
    QPainterPath Figure;
    // The stored corner is the ellipse's width and height, so each is halved to a radius; negative
    // sizes count by magnitude.
    Figure.addRoundedRect(Box.normalized(), std::abs(Corner.width()) / 2, std::abs(Corner.height()) / 2);
    Draw(Figure, true, true);
}

void TMetaCanvas::Ellipse(const QRectF& Box) {
    QPainterPath Figure;
    Figure.addEllipse(Box.normalized());
    Draw(Figure, true, true);
}

void TMetaCanvas::ArcFigure(TArcKind Kind, const QRectF& Box, QPointF Start, QPointF End) {
    const QRectF Bounds = Box.normalized();
    const QPointF Centre = Bounds.center();
    const double Rx = Bounds.width() / 2;
    const double Ry = Bounds.height() / 2;
    // Degenerate boxes draw nothing and leave the path as it was.
    if (Rx <= 0 || Ry <= 0) return;
    // The radials through the two points cross the ellipse at these angles (counter-clockwise).
    const auto Angle = [&](QPointF P) {
        // The y difference is negated because Qt's arc angles run counter-clockwise with y
        // pointing down; dividing by the radii gives the angle on the ellipse, not on a circle.
        return qRadiansToDegrees(std::atan2(-(P.y() - Centre.y()) / Ry, (P.x() - Centre.x()) / Rx));
    };
    const double From = Angle(Start);
    double Span = Angle(End) - From;
    // Span ends in (0, 360]: from 90 to 0 gives -90 and then 270, and equal points give a full
    // ellipse.
    while (Span <= 0)
        Span += 360;
    QPainterPath Figure;
    // A pie starts at the centre so closing it adds both radii; arcs and chords start on the
    // ellipse and a chord closes with the straight line.
    if (Kind == Pie)
        Figure.moveTo(Centre);
    else
        Figure.arcMoveTo(Bounds, From);
    Figure.arcTo(Bounds, From, Span);
    if (Kind != Arc) Figure.closeSubpath();
    Draw(Figure, Kind != Arc, true);
}

void TMetaCanvas::Polygon(const QPolygonF& Points) {
    // Fewer than two points draw nothing, which also covers the empty polygon returned for points
    // that do not fit.
    if (Points.size() < 2) return;
    QPainterPath Figure;
    Figure.addPolygon(Points);
    Figure.closeSubpath();
    Draw(Figure, true, true);
}

void TMetaCanvas::Polyline(const QPolygonF& Points) {
    if (Points.size() < 2) return;
    QPainterPath Figure;
    Figure.addPolygon(Points);
    Draw(Figure, false, true);
}

// Each point goes through LineTo, so the current position ends on the last point and path brackets
// are followed.
void TMetaCanvas::PolylineTo(const QPolygonF& Points) {
    for (const QPointF& Point : Points)
        LineTo(Point);
}

void TMetaCanvas::PolyBezier(const QPolygonF& Points) {
    if (Points.isEmpty()) return;
    MoveTo(Points.first());
    PolyBezierTo(Points.mid(1));
}

void TMetaCanvas::PolyBezierTo(const QPolygonF& Points) {
    // Whole triples of control points only: with seven points the last one is dropped.
    QPainterPath Curve(Current().Position);
    for (qsizetype I = 0; I + 2 < Points.size(); I += 3)
        Curve.cubicTo(Points[I], Points[I + 1], Points[I + 2]);
    if (InPath) {
        if (Path.elementCount() == 0) Path.moveTo(Current().Position);
        // connectPath joins the curve to the end of the path instead of starting a new subpath.
        Path.connectPath(Curve);
    } else {
        Draw(Curve, false, true);
    }
    // The position moves to the curve's last point, or stays when there was no full triple.
    Current().Position = Curve.currentPosition();
}

void TMetaCanvas::PolyPolygon(const std::vector<QPolygonF>& Polygons) {
    QPainterPath Figure;
    // Each polygon becomes its own closed subpath, so the fill rule decides how overlaps are
    // filled.
    for (const QPolygonF& Points : Polygons) {
        Figure.addPolygon(Points);
        Figure.closeSubpath();
    }
    Draw(Figure, true, true);
}

void TMetaCanvas::PolyPolyline(const std::vector<QPolygonF>& Lines) {
    QPainterPath Figure;
    for (const QPolygonF& Points : Lines)
        Figure.addPolygon(Points);
    Draw(Figure, false, true);
}

// The box is filled under the logical mapping before the text, and only the reference point is
// mapped: size and direction come from the font.
void TMetaCanvas::Text(QPointF At, const QString& String, const QRectF* Box) {
    TState& S = Current();
    const QTransform Transform = LogicalToTarget();
    if (Box) {
        Painter.setTransform(Transform);
        Painter.fillRect(Box->normalized(), S.BkColor);
    }
    // Text stays upright whatever the direction of the axes: it is drawn in target pixels.
    const QPointF Origin = Transform.map(S.TextAlign & TA_UPDATECP ? S.Position : At);
    // Length of one logical y unit in target pixels, which converts a logical font height into
    // pixels whatever the rotation.
    const double Scale = std::hypot(Transform.m21(), Transform.m22());
    QFont Font = S.Font.Face.isEmpty() ? QFont() : QFont(S.Font.Face);
    Font.setItalic(S.Font.Italic);
    Font.setUnderline(S.Font.Underline);
    Font.setStrikeOut(S.Font.StrikeOut);
    // Weight 0 means the normal weight 400; others are clamped to Qt's 100 to 900.
    Font.setWeight(static_cast<QFont::Weight>(std::clamp(S.Font.Weight ? S.Font.Weight : 400, 100, 900)));
    double Pixels = DefaultTextPixels;
    if (S.Font.Height < 0) {
        Pixels = -S.Font.Height * Scale;
    } else if (S.Font.Height > 0) { // a cell height: the character height is what is left of it
        // Measured at 100 pixels the cell is scaled to the wanted height: a cell height of 20
        // where the 100-pixel font measures 115 gives about 17.4, rounded to 17.
        Font.setPixelSize(100);
        Pixels = S.Font.Height * Scale * 100 / QFontMetricsF(Font, Painter.device()).height();
    }
    Font.setPixelSize(std::clamp(qRound(Pixels), 1, 4096));
    const QFontMetricsF Metrics(Font, Painter.device());
    const double Width = Metrics.horizontalAdvance(String);
    double X = 0;
    // Right alignment ends the text at the origin and centre alignment centres it; left leaves X
    // at 0.
    if ((S.TextAlign & TA_HORIZONTAL) == TA_RIGHT) X = -Width;
    if ((S.TextAlign & TA_HORIZONTAL) == TA_CENTER) X = -Width / 2;
    // Top alignment puts the top of the cell at the origin, bottom puts the descent above it,
    // baseline uses no offset.
    double Y = Metrics.ascent();
    if ((S.TextAlign & TA_VERTICAL) == TA_BOTTOM) Y = -Metrics.descent();
    if ((S.TextAlign & TA_VERTICAL) == TA_BASELINE) Y = 0;

    Painter.save();
    Painter.resetTransform();
    Painter.translate(Origin);
    // Escapement is in tenths of a degree counter-clockwise, while Qt turns clockwise on a y-down
    // device: 900 gives -90 and text running upward.
    Painter.rotate(-S.Font.Escapement / 10);
    if (S.Opaque) Painter.fillRect(QRectF(X, Y - Metrics.ascent(), Width, Metrics.height()), S.BkColor);
    Painter.setFont(Font);
    Painter.setPen(S.TextColor);
    Painter.drawText(QPointF(X, Y), String);
    Painter.restore();

    // Only left-aligned text moves the current position: its end, along the escapement, is mapped
    // back to logical units, and nothing moves when the mapping cannot be inverted.
    if (S.TextAlign & TA_UPDATECP && (S.TextAlign & TA_HORIZONTAL) == 0) {
        bool Invertible = false;
        const QTransform Back = Transform.inverted(&Invertible);
        const double Radians = qDegreesToRadians(S.Font.Escapement / 10);
        if (Invertible)
            S.Position = Back.map(Origin + QPointF(Width * std::cos(Radians), -Width * std::sin(Radians)));
    }
}

void TMetaCanvas::Image(const QRectF& Destination, const QImage& Picture, const QRectF& Source) {
    // Null pictures draw nothing, and pictures are never added to a path bracket.
    if (Picture.isNull() || InPath) return;
    Painter.setTransform(LogicalToTarget());
    Painter.drawImage(Destination.normalized(), Picture, Source.normalized());
}

void TMetaCanvas::BeginPath() {
    InPath = true;
    Path = QPainterPath();
}

void TMetaCanvas::CloseFigure() {
    if (InPath) Path.closeSubpath();
}

// The bracket is closed and Path emptied before Draw, which would otherwise append the figure to
// the path rather than paint it.
void TMetaCanvas::PaintPath(bool Fill, bool Stroke) {
    InPath = false;
    const QPainterPath Figure = Path;
    Path = QPainterPath();
    Draw(Figure, Fill, Stroke);
}
