/*
 * Qt widgets behind TQtDialogService, each parented to the active window and run modally with
 * exec. Message boxes map the program's button flags to Qt buttons, and the clicked button back to
 * modal results, through ButtonSpecs. The input box is a small dialog built on the spot. The file
 * dialog uses Qt's non-native dialog with French labels, and applies the filter and
 * default-extension helpers of the dialog service.
 */
#include "platform/gui/DialogService.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One icon per message type; mtCustom and out-of-range values show none.
QMessageBox::Icon IconOf(TMsgDlgType Type) {
    switch (Type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

struct TButtonSpec {
    TMsgDlgBtn Button;
    QMessageBox::ButtonRole Role;
    int Result;
};

// MessageDlg indexes this table by position (0 Yes, 1 No, 2 OK, 3 Cancel), and buttons are added
// to the box in this order.
constexpr TButtonSpec ButtonSpecs[] = {
    {mbYes, QMessageBox::YesRole, mrYes},
    {mbNo, QMessageBox::NoRole, mrNo},
    {mbOK, QMessageBox::AcceptRole, mrOk},
    {mbCancel, QMessageBox::RejectRole, mrCancel},
};

} // namespace

int TQtDialogService::MessageDlg(const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    // When no known flag is set, for example 0 or only unknown bits, a lone OK button is shown.
    if ((Buttons & (mbYes | mbNo | mbOK | mbCancel)) == 0) Buttons = mbOK;
    QMessageBox Box(IconOf(Type), MsgDlgCaption(Type), Msg, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* Pushed[4] = {};
    for (int i = 0; i < 4; ++i)
        if (Buttons & ButtonSpecs[i].Button)
            Pushed[i] = Box.addButton(MsgDlgButtonText(ButtonSpecs[i].Button), ButtonSpecs[i].Role);
    // OK is the default button when present, else Yes; Escape answers Cancel, else No, else OK.
    Box.setDefaultButton(Pushed[2] ? Pushed[2] : Pushed[0]);
    // With Yes alone no escape button is set, and EscapeResult stays mrOk.
    int EscapeResult = mrOk;
    for (const int i : {3, 1, 2})
        if (Pushed[i]) {
            Box.setEscapeButton(Pushed[i]);
            EscapeResult = ButtonSpecs[i].Result;
            break;
        }
    Box.exec();
    // When none of the shown buttons is reported as clicked, EscapeResult is returned; with Yes|No
    // that is mrNo.
    for (int i = 0; i < 4; ++i)
        if (Pushed[i] && Box.clickedButton() == Pushed[i]) return ButtonSpecs[i].Result;
    return EscapeResult;
}

void TQtDialogService::ShowMessage(const QString& Msg) {
    QMessageBox Box(QMessageBox::NoIcon, QApplication::applicationName(), Msg, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // The only button is also the escape button, so Escape closes the box just as OK does.
    Box.setEscapeButton(Box.addButton(MsgDlgButtonText(mbOK), QMessageBox::AcceptRole));
    Box.exec();
}

bool TQtDialogService::InputQuery(const QString& Caption, const QString& Prompt, QString& Value) {
    QDialog Dialog(QApplication::activeWindow());
    Dialog.setWindowTitle(Caption);
    // The layout, label, edit and buttons are children of Dialog and are deleted with it when the
    // function returns.
    auto* Layout = new QVBoxLayout(&Dialog);
    auto* Label = new QLabel(Prompt, &Dialog);
    auto* Edit = new QLineEdit(Value, &Dialog);
    Label->setBuddy(Edit);
    // The default text is selected, so typing replaces it.
    Edit->selectAll();
    auto* Buttons = new QDialogButtonBox(&Dialog);
    Buttons->addButton(MsgDlgButtonText(mbOK), QDialogButtonBox::AcceptRole)->setDefault(true);
    Buttons->addButton(MsgDlgButtonText(mbCancel), QDialogButtonBox::RejectRole);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    Layout->addWidget(Label);
    Layout->addWidget(Edit);
    Layout->addWidget(Buttons);
    // On cancel, Value is left untouched.
    if (Dialog.exec() != QDialog::Accepted) return false;
    Value = Edit->text();
    return true;
}

bool TQtDialogService::FileDialog(const TFileDialogOptions& Options, QString& FileName) {
    QFileDialog Dialog(QApplication::activeWindow(), Options.Title, Options.InitialDir,
                       QtFilter(Options.Filter));
    // Qt's own dialog, so that the French texts below are the ones shown; no overwrite question,
    // the program asks its own where it needs one.
    Dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    Dialog.setAcceptMode(Options.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening needs an existing file, while saving accepts any name.
    Dialog.setFileMode(Options.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    Dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Rechercher dans :"));
    Dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom de fichier :"));
    Dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
    Dialog.setLabelText(QFileDialog::Accept,
                        Options.Save ? QStringLiteral("&Enregistrer") : QStringLiteral("&Ouvrir"));
    Dialog.setLabelText(QFileDialog::Reject, MsgDlgButtonText(mbCancel));
    if (!Options.FileName.isEmpty()) Dialog.selectFile(Options.FileName);
    // Only the first selected file is used.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
    FileName = WithDefaultExt(Dialog.selectedFiles().constFirst(), Options.DefaultExt);
    return true;
}

int TQtDialogService::ShowModal(QDialog& Dialog) {
    // Closing a window (Escape, the close box) is a cancel, as for a modal window of the original.
    const int Result = Dialog.exec();
    // Rejected (0) becomes mrCancel. Accepted is 1, the same as mrOk, and any other code a window
    // passes to done comes back unchanged.
    return Result == QDialog::Rejected ? static_cast<int>(mrCancel) : Result;
}
