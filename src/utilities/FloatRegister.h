// The calculator's registers: numbers with a 40-bit binary significand (about 12 significant decimal
// digits) and an exact zero, of magnitudes from 2^-128 (about 2.94 x 10^-39) to about 1.7014 x 10^38;
// and the decimal texts the display reads and shows.
#pragma once

#include <QChar>
#include <QString>

// The smallest and the largest magnitudes a register holds besides zero.
long double RegisterMin();
long double RegisterMax();

// Value rounded into a register: to the nearest representable number (halfway cases to an even
// significand), a magnitude below RegisterMin becoming 0. Throws Exception "Débordement flottant" when
// the rounded magnitude is above RegisterMax, "Opération flottante incorrecte" for a value that is not
// a number.
long double RoundToRegister(long double Value);

// The number Text stands for: optional blanks, an optional sign, digits with at most one decimal
// separator, an optional exponent ("E" or "e", a sign, digits), optional blanks. False when Text is not
// such a number.
bool TextToFloat(const QString& Text, QChar DecimalSeparator, long double& Value);

// Value with at most Digits significant digits and no trailing zeros: in fixed notation from 10^-5 up
// to 10^Digits, in scientific notation outside ("1,5E-7", "2E20").
QString FloatToText(long double Value, int Digits, QChar DecimalSeparator);

// A register as the display shows a result: rounded to 12 significant digits, so the digits below the
// register's precision do not show, and to fewer when needed to stay within 15 characters.
QString TrimmedText(long double Register, QChar DecimalSeparator);
