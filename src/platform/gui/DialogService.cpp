/*
 * Shared helpers of the dialog services, and the switch that chooses which service answers.
 * Dialogs returns the service installed by SetDialogService, or else a lazily built
 * TQtDialogService. InputBox and Guarded go through Dialogs, so a test that installs a scripted
 * service also answers their boxes. The caption and button texts, the filter conversion and the
 * default-extension rule here are used by both the real and the scripted service.
 */
#include "platform/gui/DialogService.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>

namespace {

// Not owned; null means the real service is in use.
TDialogService* Installed = nullptr;

} // namespace

QString MsgDlgCaption(TMsgDlgType Type) {
    switch (Type) {
    case mtWarning:
        return QStringLiteral("Avertissement");
    case mtError:
        return QStringLiteral("Erreur");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirmation");
    case mtCustom:
        break;
    }
    // mtCustom, and any value outside the enum, gets the application's name as its caption.
    return QCoreApplication::applicationName();
}

QString MsgDlgButtonText(TMsgDlgBtn Button) {
    switch (Button) {
    case mbYes:
        return QStringLiteral("&Oui");
    case mbNo:
        return QStringLiteral("&Non");
    case mbOK:
        return QStringLiteral("OK");
    case mbCancel:
        return QStringLiteral("Annuler");
    }
    return QString();
}

QString QtFilter(const QString& Filter) {
    if (Filter.isEmpty()) return QString();
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Filters;
    // Parts alternate between description and patterns, and a trailing description with no
    // patterns gets "*". Example: "Texte|*.txt;*.md|Tout" gives "Texte (*.txt *.md);;Tout (*)".
    for (qsizetype i = 0; i < Parts.size(); i += 2) {
        const QString Description = Parts[i].trimmed();
        QStringList Patterns;
        if (i + 1 < Parts.size())
            for (const QString& Pattern : Parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
                Patterns << Pattern.trimmed();
        if (Patterns.isEmpty()) Patterns << QStringLiteral("*");
        // Qt takes the patterns from the last parentheses; a description that already ends with
        // exactly them is kept as it is rather than shown with the patterns twice.
        const QString Group = QLatin1Char('(') + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        // Example: with patterns *.txt;*.md, the description "Texte (*.txt;*.md)" ends with this
        // form and becomes "Texte (*.txt *.md)".
        const QString Written = QLatin1Char('(') + Patterns.join(QLatin1Char(';')) + QLatin1Char(')');
        if (Description.endsWith(Group))
            Filters << Description;
        else if (Description.endsWith(Written))
            Filters << Description.chopped(Written.size()) + Group;
        else
            Filters << (Description.isEmpty() ? Group : Description + QLatin1Char(' ') + Group);
    }
    return Filters.join(QStringLiteral(";;"));
}

QString WithDefaultExt(const QString& FileName, const QString& DefaultExt) {
    QString Ext = DefaultExt;
    while (Ext.startsWith(QLatin1Char('.')))
        Ext.remove(0, 1);
    // Any dot in the last path component counts as an extension, so "notes.old" and ".profile"
    // stay as they are. Leading dots of DefaultExt are dropped, so ".txt" and "txt" both turn
    // "notes" into "notes.txt".
    if (FileName.isEmpty() || Ext.isEmpty() || QFileInfo(FileName).fileName().contains(QLatin1Char('.')))
        return FileName;
    return FileName + QLatin1Char('.') + Ext;
}

TDialogService& Dialogs() {
    static TQtDialogService Real;
    // Real is built on first use and outlives any installed service.
    return Installed ? *Installed : Real;
}

void SetDialogService(TDialogService* Service) {
    Installed = Service;
}

QString InputBox(const QString& Caption, const QString& Prompt, const QString& Default) {
    QString Value = Default;
    // On cancel, whatever the service did to Value is ignored and Default comes back.
    return Dialogs().InputQuery(Caption, Prompt, Value) ? Value : Default;
}

void Guarded(const std::function<void()>& Action) {
    try {
        // Only the program's Exception and std::exception are reported; anything else thrown still
        // propagates.
        Action();
    } catch (const Exception& E) {
        Dialogs().MessageDlg(E.Message(), mtError, mbOK);
    } catch (const std::exception& E) {
        Dialogs().MessageDlg(QString::fromUtf8(E.what()), mtError, mbOK);
    }
}
