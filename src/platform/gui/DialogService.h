// Every message box, input box, file dialog and modal window of the program goes through one
// dialog service. The program installs the real service (French captions and buttons); tests
// install TScriptedDialogService, which answers from a script and records what was asked.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

// Modal results.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The caption of a message box type: "Avertissement", "Erreur", "Information", "Confirmation".
QString MsgDlgCaption(TMsgDlgType Type);
// The text of a button: "&Oui", "&Non", "OK", "Annuler".
QString MsgDlgButtonText(TMsgDlgBtn Button);

// The file dialog's filter ("Desc|*.a;*.b|Desc2|*.c") in Qt's form: "Desc (*.a *.b);;Desc2 (*.c)".
QString QtFilter(const QString& Filter);
// The chosen name with DefaultExt added when the name has no extension.
QString WithDefaultExt(const QString& FileName, const QString& DefaultExt);

struct TFileDialogOptions {
    bool Save = false;
    QString Title;
    QString Filter;     // "Fichiers texte (*;txt)|*.txt": pairs of description and patterns
    QString DefaultExt; // added when the chosen name has no extension
    QString FileName;   // initial name
    QString InitialDir;
};

class TDialogService {
public:
    virtual ~TDialogService() = default;

    // A message box; returns the modal result of the button pressed.
    virtual int MessageDlg(const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
    // A message box captioned with the application's title and one "OK" button.
    virtual void ShowMessage(const QString& Msg) = 0;
    // An input box; true when confirmed, Value then holds the typed text.
    virtual bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) = 0;
    // A file-open or file-save dialog; true when a name was chosen, FileName then holds it.
    virtual bool FileDialog(const TFileDialogOptions& Options, QString& FileName) = 0;
    // Shows a window of the program modally; returns its modal result.
    virtual int ShowModal(QDialog& Dialog) = 0;
};

// The service in use (the real one unless a test installed another).
TDialogService& Dialogs();
// Installs a service (not owned); nullptr restores the real one.
void SetDialogService(TDialogService* Service);

// The input box: the typed text, or Default when cancelled.
QString InputBox(const QString& Caption, const QString& Prompt, const QString& Default);

// Runs an action of a window and reports an escaping Exception (or other std::exception) in an
// error box, as the application's top level does; the window then goes on.
void Guarded(const std::function<void()>& Action);

// The real service: Qt boxes with the French captions and buttons.
class TQtDialogService : public TDialogService {
public:
    int MessageDlg(const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    void ShowMessage(const QString& Msg) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool FileDialog(const TFileDialogOptions& Options, QString& FileName) override;
    int ShowModal(QDialog& Dialog) override;
};

// What a scripted service was asked, in order.
struct TAskedDialog {
    enum Kind { Message, Show, Input, File, Modal } What;
    QString Caption; // message caption, input caption, file dialog title, window title
    QString Text;    // message text, input prompt, file dialog filter, window class name
    TMsgDlgButtons Buttons = 0;
};

// Answers boxes from a queue of scripted answers, in order; each ask is recorded in Asked.
// An ask with no answer left is recorded in Unanswered and gets "cancel" (mrCancel, false).
class TScriptedDialogService : public TDialogService {
public:
    TScriptedDialogService();  // installs itself
    ~TScriptedDialogService(); // restores the real service

    // Answer for the next message box (a modal result).
    void AnswerMessage(int Result);
    // Answer for the next input box: confirmed with a text, or cancelled.
    void AnswerInput(bool Confirmed, const QString& Value = QString());
    // Answer for the next file dialog: a chosen name, or cancelled when empty.
    void AnswerFile(const QString& FileName);
    // Answer for the next modal window: the function sees the live window (filled and laid out,
    // not shown), may act on its controls, and returns the modal result.
    void AnswerModal(std::function<int(QDialog&)> Answer);

    int MessageDlg(const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    void ShowMessage(const QString& Msg) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool FileDialog(const TFileDialogOptions& Options, QString& FileName) override;
    int ShowModal(QDialog& Dialog) override;

    std::vector<TAskedDialog> Asked;
    int Unanswered = 0;

private:
    struct TAnswer {
        TAskedDialog::Kind What;
        int Result = mrCancel;
        bool Confirmed = false;
        QString Value;
        std::function<int(QDialog&)> Modal;
    };
    bool Take(TAskedDialog::Kind What, TAnswer& Answer);
    std::deque<TAnswer> Answers;
    TDialogService* Previous = nullptr; // restored on destruction
};
