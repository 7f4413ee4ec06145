// The notepad window "Bloc-notes": a text area whose lines live in the notes file between openings,
// and a button that prints them.
#pragma once

#include <QDialog>
#include <QStringList>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TBlocnotes : public QDialog {
public:
    explicit TBlocnotes(QWidget* Parent = nullptr);

    // Loads the notes of Path, a missing file leaving the text area empty; clears the modified flag.
    // Throws EInOutError when the file exists but cannot be read.
    void Charge(const QString& Path);
    // Saves the notes to Path when the user changed them, and clears the modified flag. Throws
    // EInOutError when the file cannot be written; the file, the text and the flag then stay as they were.
    void Sauve(const QString& Path);
    // Prints the notes on the default printer, one printed line per line, in the text area's font;
    // a printer's error is reported and the text stays.
    void Imprimer();

    // The text area's lines.
    QStringList Lines() const;
    // Whether the user changed the text since it was loaded or saved.
    bool Modified() const;

    QFrame* Panel1;
    QToolButton* PrintButton; // hint "Imprimer"
    QPushButton* FermerButton;
    QFrame* Border1; // the lowered border round the text area
    QPlainTextEdit* Memo1;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormResize();
};
