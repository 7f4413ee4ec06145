#include "platform/Masks.h"

#include <QList>

namespace {

// Wildcard match over code points: "*" any run (also empty), "?" exactly one character.
bool MatchWild(const QList<uint>& Name, const QList<uint>& Mask) {
    qsizetype n = 0, m = 0;
    qsizetype StarMask = -1, StarName = 0;
    while (n < Name.size()) {
        if (m < Mask.size() && (Mask[m] == '?' || (Mask[m] != '*' && Mask[m] == Name[n]))) {
            ++n;
            ++m;
        } else if (m < Mask.size() && Mask[m] == '*') {
            StarMask = m++;
            StarName = n;
        } else if (StarMask >= 0) {
            m = StarMask + 1;
            n = ++StarName;
        } else {
            return false;
        }
    }
    while (m < Mask.size() && Mask[m] == '*')
        ++m;
    return m == Mask.size();
}

} // namespace

bool MatchesMask(const QString& Name, const QString& Mask) {
    if (Mask.isEmpty()) return true;
    const QList<uint> FoldedName = Name.toCaseFolded().toUcs4();
    const QString FoldedMask = Mask.toCaseFolded();
    if (MatchWild(FoldedName, FoldedMask.toUcs4())) return true;
    // A final ".*" may also match nothing at the end of the name, so "*.*" and "read*.*" take "README".
    if (FoldedMask.endsWith(QLatin1String(".*")))
        return MatchWild(FoldedName, FoldedMask.chopped(2).toUcs4());
    return false;
}
