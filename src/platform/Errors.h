// Exceptions of the program and the French texts of the runtime's errors.
#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// A usage error or a failure that the top level reports in an error box; carries a message only.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& Msg) : std::runtime_error(Msg.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// A conversion that failed ("Not a valid drive ID", "'%s' n'est pas une valeur entière correcte").
class EConvertError : public Exception {
    using Exception::Exception;
};

// A local file-system failure, with the errno value that caused it.
class EInOutError : public Exception {
public:
    explicit EInOutError(int Errno);
    int ErrorCode;
};

// "Fichier introuvable", "Accès au fichier refusé", "Disque plein" or "Erreur E/S %d".
QString InOutErrorText(int Errno);
