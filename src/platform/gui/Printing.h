// Printing of plain text on the default printer: one job of lines in a font. Tests install the PDF
// service instead, so that nothing reaches a real printer.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class QPagedPaintDevice;

// Lays Lines out on Device in Font, one printed line each, in order: a line wider than the page goes
// on at its words on the next printed line, and a full page goes on on a new one. A font given in
// screen pixels keeps the size it has on the screen. Returns the number of pages; throws Exception
// when the device cannot be printed on.
int PrintLines(QPagedPaintDevice& Device, const QStringList& Lines, const QFont& Font);

class TPrintingService {
public:
    virtual ~TPrintingService() = default;
    // Prints Lines in Font as one job; throws Exception with the printer's error when it cannot.
    virtual void Print(const QStringList& Lines, const QFont& Font) = 0;
};

// The system's default printer.
class TDefaultPrinter : public TPrintingService {
public:
    void Print(const QStringList& Lines, const QFont& Font) override;
};

// Prints into a PDF file instead of a printer, replacing the file at each job, and keeps what each
// job was given.
class TPdfPrinting : public TPrintingService {
public:
    explicit TPdfPrinting(const QString& FileName);
    void Print(const QStringList& Lines, const QFont& Font) override;

    struct TJob {
        QStringList Lines;
        QFont Font;
        int Pages = 0;
    };
    QString FileName;
    std::vector<TJob> Jobs;
};

// The service in use (the default printer unless a test installed another).
TPrintingService& Printing();
// Installs a service (not owned); nullptr restores the default printer.
void SetPrintingService(TPrintingService* Service);
