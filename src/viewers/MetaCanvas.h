// The drawing state of a metafile being played (the device context of the program that wrote it)
// and its drawing operations in logical coordinates, shared by the WMF and EMF players.
#pragma once

#include "viewers/MetaObjects.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <vector>

class QImage;
class QPainter;

// Mapping modes of the system's drawing interface.
enum : int {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

class TMetaCanvas {
public:
    // Device units (of the device the metafile was made on) are drawn through DeviceToTarget.
    TMetaCanvas(QPainter& Painter, const QTransform& DeviceToTarget, double DevicePixelsPerMm);

    // Mapping from logical units to device units.
    void SetMapMode(int Mode);
    void SetWindowOrg(QPointF Org) { Current().WindowOrg = Org; }
    void SetWindowExt(QSizeF Ext);
    void SetViewportOrg(QPointF Org) { Current().ViewportOrg = Org; }
    void SetViewportExt(QSizeF Ext);
    void SetWorldTransform(const QTransform& World) { Current().World = World; }
    const QTransform& WorldTransform() { return Current().World; }

    // Attributes.
    void Select(const TMetaObject& Object);
    void SetTextColor(const QColor& Color) { Current().TextColor = Color; }
    void SetBkColor(const QColor& Color) { Current().BkColor = Color; }
    void SetBkOpaque(bool Opaque) { Current().Opaque = Opaque; }
    void SetTextAlign(unsigned Align) { Current().TextAlign = Align; }
    void SetPolyFillMode(int Mode) { Current().FillRule = Mode == 2 ? Qt::WindingFill : Qt::OddEvenFill; }
    void Save();
    void Restore(int Which); // < 0: that many levels back; > 0: that saved level

    // Drawing, in logical units. Inside a path bracket the figures join the path instead.
    void MoveTo(QPointF At);
    void LineTo(QPointF To);
    void Rectangle(const QRectF& Box);
    void RoundRect(const QRectF& Box, QSizeF Corner);
    void Ellipse(const QRectF& Box);
    enum TArcKind { Arc, Pie, Chord };
    void ArcFigure(TArcKind Kind, const QRectF& Box, QPointF Start, QPointF End);
    void Polygon(const QPolygonF& Points);
    void Polyline(const QPolygonF& Points);
    void PolylineTo(const QPolygonF& Points);
    void PolyBezier(const QPolygonF& Points);   // start point, then three points per curve
    void PolyBezierTo(const QPolygonF& Points); // three points per curve from the current point
    void PolyPolygon(const std::vector<QPolygonF>& Polygons);
    void PolyPolyline(const std::vector<QPolygonF>& Lines);
    // Text at a reference point placed by the text alignment; Box, when given, is filled with the
    // background colour first.
    void Text(QPointF At, const QString& Text, const QRectF* Box = nullptr);
    void Image(const QRectF& Destination, const QImage& Picture, const QRectF& Source);

    void BeginPath();
    void EndPath() { InPath = false; }
    void CloseFigure();
    void FillPath() { PaintPath(true, false); }
    void StrokePath() { PaintPath(false, true); }
    void StrokeAndFillPath() { PaintPath(true, true); }

private:
    struct TState {
        QPen Pen;
        QBrush Brush;
        TMetaFont Font;
        QColor TextColor = Qt::black;
        QColor BkColor = Qt::white;
        bool Opaque = true;
        unsigned TextAlign = 0;
        Qt::FillRule FillRule = Qt::OddEvenFill;
        QPointF Position;
        int MapMode = MM_TEXT;
        QPointF WindowOrg, ViewportOrg;
        QSizeF WindowExt{1, 1}, ViewportExt{1, 1};
        QTransform World;
    };
    TState& Current() { return States.back(); }
    QTransform LogicalToTarget();
    void Draw(const QPainterPath& Figure, bool Fill, bool Stroke);
    void PaintPath(bool Fill, bool Stroke);

    QPainter& Painter;
    QTransform DeviceToTarget;
    double PixelsPerMm;
    std::vector<TState> States; // the current state last, saved ones before it
    bool InPath = false;
    QPainterPath Path;
};
