/*
 * Builds an EInOutError from an errno value, keeping the code and taking its message from the
 * French mapping in InOutErrorText.
 */
#include "platform/Errors.h"

#include <cerrno>

EInOutError::EInOutError(int Errno) : Exception(InOutErrorText(Errno)), ErrorCode(Errno) {}

QString InOutErrorText(int Errno) {
    switch (Errno) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Fichier introuvable");
    case EACCES:
    case EPERM:
        return QStringLiteral("Accès au fichier refusé");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Disque plein");
    // Codes not mapped above show their number, so 123 gives "Erreur E/S 123".
    default:
        return QStringLiteral("Erreur E/S %1").arg(Errno);
    }
}
