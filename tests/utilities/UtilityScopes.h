// Scopes that the desk utilities' tests use: a chosen locale; a clock of the test's own so the
// machine's clock is never read for the displays nor ever set; printing into a PDF file instead of a
// printer; and texts printed readably on failures.
#pragma once

#include "platform/SystemClock.h"
#include "platform/gui/Printing.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

inline void PrintTo(const QStringList& Lines, std::ostream* Out) {
    *Out << '{';
    for (const QString& Line : Lines)
        *Out << " \"" << Line.toStdString() << '"';
    *Out << " }";
}

// Makes Locale the default one (decimal separator, formats, names) for the life of the scope.
class TLocaleScope {
public:
    explicit TLocaleScope(const QLocale& Locale) { QLocale::setDefault(Locale); }
    ~TLocaleScope() { QLocale::setDefault(Saved); }
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
    QLocale Saved;
};

// A clock that shows Current and records the universal times it was asked to take, installed for the
// life of the object.
class TFakeClock : public TSystemClock {
public:
    explicit TFakeClock(const QDateTime& Start) : Current(Start) { SetSystemClock(this); }
    ~TFakeClock() override { SetSystemClock(nullptr); }
    TFakeClock(const TFakeClock&) = delete;
    TFakeClock& operator=(const TFakeClock&) = delete;

    QDateTime Now() const override { return Current; }

    QDateTime Current;
    std::vector<QDateTime> SetTo;

protected:
    bool SetUtc(const QDateTime& Utc) override {
        SetTo.push_back(Utc);
        return true;
    }
};

// Prints into the PDF file FileName for the life of the object.
class TPdfPrintingScope : public TPdfPrinting {
public:
    explicit TPdfPrintingScope(const QString& Pdf) : TPdfPrinting(Pdf) { SetPrintingService(this); }
    ~TPdfPrintingScope() override { SetPrintingService(nullptr); }
    TPdfPrintingScope(const TPdfPrintingScope&) = delete;
    TPdfPrintingScope& operator=(const TPdfPrintingScope&) = delete;
};
