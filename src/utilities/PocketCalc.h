// The pocket calculator without its window: the display text, the two registers, the pending operator
// and the flags, and what each key does to them. A key that fails throws the runtime's error and
// leaves everything as it was.
#pragma once

#include <QChar>
#include <QString>

class TPocketCalc {
public:
    // FreshEntry is the flag of the calculator's module: it outlives each calculator.
    explicit TPocketCalc(bool& FreshEntry);

    void Clear();                 // opening and "C"
    void Digit(QChar Digit);      // "0" to "9"
    void Comma();                 // the decimal key
    void Equals();                // "="
    void Operator(QChar Pending); // "+", "-", "*", "/"
    void Reciprocal();            // "1/x"
    void SquareRoot();            // "sqr"

    // The decimal separator of the locale in use: numbers are read and shown with it.
    static QChar DecimalSeparator();

    QString Display;
    long double Accumulator = 0;
    long double Operand = 0;
    QChar PendingOperator; // null when none
    bool Accumulating = false;
    bool& FreshEntry;

private:
    // The display read into a register; throws EConvertError when it is not a number.
    long double ReadDisplay() const;
};
