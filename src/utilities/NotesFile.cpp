/*
 * Converts the notepad's lines to and from file bytes, and mends a notes path that was joined with
 * a doubled separator.
 */
#include "utilities/NotesFile.h"

#include "platform/Files.h"

#include <QStringDecoder>

QString RepairNotesPath(const QString& Path) {
    const QString Doubled(2, QLatin1Char(PathDelim));
    QString Repaired = Path;
    if (const qsizetype At = Repaired.indexOf(Doubled); At >= 0) Repaired.remove(At, 1);
    return Repaired;
}

QStringList NotesLines(const QByteArray& Contents) {
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString Text = Utf8.decode(Contents);
    if (Utf8.hasError()) Text = QString::fromLatin1(Contents);
    // CR LF is folded first, so the pair counts as one line end rather than two.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (Text.endsWith(QLatin1Char('\n'))) Text.chop(1);
    // Only truly empty contents give no lines; a file holding just CR LF reads as one empty line.
    if (Text.isEmpty() && Contents.isEmpty()) return {};
    return Text.split(QLatin1Char('\n'));
}

QByteArray NotesContents(const QStringList& Lines) {
    QByteArray Contents;
    for (const QString& Line : Lines)
        Contents += Line.toUtf8() + "\r\n";
    return Contents;
}
