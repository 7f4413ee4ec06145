/*
 * Renders plain text lines onto paged Qt devices, and picks the printing service. PrintLines does
 * the layout for both services. TDefaultPrinter feeds it a high-resolution QPrinter for the
 * system's default printer. TPdfPrinting feeds it an A4 QPdfWriter on its file name and records
 * each job's lines, font and page count. Printing returns the installed service, or a lazily built
 * default printer.
 */
#include "platform/gui/Printing.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>

namespace {

TPrintingService* Installed = nullptr;

// The screen resolution that the program's pixel sizes of fonts are meant for.
constexpr qreal ScreenDotsPerInch = 96.0;

// The font as the device should use it: a pixel size is a size on the screen, not in printer dots.
QFont DeviceFont(const QFont& Font) {
    QFont Result = Font;
    // A 12-pixel font becomes 12 × 72 / 96 = 9 points, which the device then scales to its own
    // resolution; fonts given in points pass unchanged.
    if (Font.pixelSize() > 0) Result.setPointSizeF(Font.pixelSize() * 72.0 / ScreenDotsPerInch);
    return Result;
}

// The pieces of Line as printed lines of at most Width.
QStringList WrappedLine(const QString& Line, const QFont& Font, QPaintDevice& Device, qreal Width) {
    // An empty line still takes one printed line, so blank lines keep their place in the output.
    if (Line.isEmpty()) return {QString()};
    QTextLayout Layout(Line, Font, &Device);
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(Option);
    QStringList Pieces;
    Layout.beginLayout();
    // Each QTextLine is given the page width, which decides how much of Line it holds. Breaking
    // anywhere keeps a word longer than the page from running past its edge.
    for (QTextLine Printed = Layout.createLine(); Printed.isValid(); Printed = Layout.createLine()) {
        Printed.setLineWidth(Width);
        Pieces << Line.mid(Printed.textStart(), Printed.textLength());
    }
    Layout.endLayout();
    return Pieces;
}

} // namespace

int PrintLines(QPagedPaintDevice& Device, const QStringList& Lines, const QFont& Font) {
    QPainter Painter;
    if (!Painter.begin(&Device)) throw Exception(QStringLiteral("L'impression n'a pas pu commencer"));
    const QFont Printed = DeviceFont(Font);
    Painter.setFont(Printed);
    const QFontMetricsF Metrics(Printed, &Device);
    // Width and height are in device units, the same units the metrics use, since the metrics are
    // built on the device.
    const qreal Width = Device.width();
    const qreal Height = Device.height();
    int Pages = 1;
    qreal Top = 0;
    for (const QString& Line : Lines) {
        for (const QString& Piece : WrappedLine(Line, Printed, Device, Width)) {
            // A new page starts only when something is already on this one, so a piece taller than
            // a page is still drawn and the loop moves on. Metrics.height decides whether a piece
            // fits, and lineSpacing is how far each piece advances.
            if (Top > 0 && Top + Metrics.height() > Height) {
                if (!Device.newPage()) throw Exception(QStringLiteral("L'impression a été interrompue"));
                ++Pages;
                Top = 0;
            }
            // drawText takes the baseline, so adding the ascent places the top of the piece at
            // Top.
            Painter.drawText(QPointF(0, Top + Metrics.ascent()), Piece);
            Top += Metrics.lineSpacing();
        }
    }
    if (!Painter.end()) throw Exception(QStringLiteral("L'impression n'a pas pu se terminer"));
    return Pages;
}

void TDefaultPrinter::Print(const QStringList& Lines, const QFont& Font) {
    const QPrinterInfo Default = QPrinterInfo::defaultPrinter();
    // Without a default printer nothing is printed and no job is started.
    if (Default.isNull()) throw Exception(QStringLiteral("Aucune imprimante par défaut n'est choisie"));
    QPrinter Printer(Default, QPrinter::HighResolution);
    Printer.setDocName(QCoreApplication::applicationName());
    PrintLines(Printer, Lines, Font);
}

TPdfPrinting::TPdfPrinting(const QString& Name) : FileName(Name) {}

void TPdfPrinting::Print(const QStringList& Lines, const QFont& Font) {
    QPdfWriter Writer(FileName);
    Writer.setTitle(QCoreApplication::applicationName());
    Writer.setPageSize(QPageSize(QPageSize::A4));
    // The job is recorded only after PrintLines returns; a throw leaves Jobs unchanged.
    Jobs.push_back({Lines, Font, PrintLines(Writer, Lines, Font)});
}

TPrintingService& Printing() {
    static TDefaultPrinter Real;
    return Installed ? *Installed : Real;
}

void SetPrintingService(TPrintingService* Service) {
    Installed = Service;
}
