#include "viewers/Texte.h"

#include "viewers/FileBytes.h"

#include <QPlainTextEdit>

TTexte::TTexte(QWidget* Parent) : TViewerWindow(Parent) {
    setWindowTitle("Voir fichier texte");
    resize(544, 375);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetContent(Memo1);
}

void TTexte::Init(const QString& Path) {
    FileName = Path;
    QString Text = BytesToText(FileBytes(Path));
    // Lines end with CR LF, LF or CR alike; the last line's end makes no empty line of its own.
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (Text.endsWith(QLatin1Char('\n'))) Text.chop(1);
    Memo1->setPlainText(Text);
}
