#include "viewers/Html.h"

#include "viewers/FileBytes.h"
#include "viewers/HtmlView.h"

THtml::THtml(QWidget* Parent) : TViewerWindow(Parent) {
    setWindowTitle("Voir fichier Html");
    resize(544, 375);
    HtmlView1 = new THtmlView(this);
    SetContent(HtmlView1);
}

void THtml::Init(const QString& Path) {
    FileName = Path;
    FileBytes(Path); // a file that cannot be read is reported rather than shown as an empty page
    HtmlView1->Charge(Path);
}
