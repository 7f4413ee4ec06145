/*
 * Test double of the dialog service. Construction installs it, and destruction restores the
 * service in use before, provided this one is still installed. The Answer calls queue answers in a
 * deque. Each ask first records itself in Asked; Take then consumes the front answer only when its
 * kind matches. Otherwise the ask is counted in Unanswered and answers cancel. Answers are thus
 * strictly positional, and a mismatch leaves the queue as it was.
 */
#include "platform/gui/DialogService.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLayout>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

// The class of a window: its meta-object's name, or the C++ name of a class without Q_OBJECT.
QString ClassName(const QDialog& Dialog) {
    const QString Meta = QString::fromLatin1(Dialog.metaObject()->className());
    // Q_OBJECT subclasses report their own name; only a derived class that still reports the plain
    // QDialog name needs its C++ type name.
    if (Meta != QLatin1String("QDialog") || typeid(Dialog) == typeid(QDialog)) return Meta;
    int Status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. When demangling fails,
    // Status is nonzero and the meta-object name is kept.
    const std::unique_ptr<char, void (*)(void*)> Name(
        abi::__cxa_demangle(typeid(Dialog).name(), nullptr, nullptr, &Status), std::free);
    return Status == 0 && Name ? QString::fromLatin1(Name.get()) : Meta;
}

} // namespace

// Previous is taken before this service installs itself, so services destroyed in reverse order of
// creation restore each other in turn. With nothing installed, Previous is the real service
// itself, and restoring it works as nullptr would.
TScriptedDialogService::TScriptedDialogService() : Previous(&Dialogs()) {
    SetDialogService(this);
}

TScriptedDialogService::~TScriptedDialogService() {
    // If another service has been installed since, it is left in place.
    if (&Dialogs() == this) SetDialogService(Previous);
}

void TScriptedDialogService::AnswerMessage(int Result) {
    TAnswer Answer{};
    Answer.What = TAskedDialog::Message;
    Answer.Result = Result;
    Answers.push_back(std::move(Answer));
}

void TScriptedDialogService::AnswerInput(bool Confirmed, const QString& Value) {
    TAnswer Answer{};
    Answer.What = TAskedDialog::Input;
    Answer.Confirmed = Confirmed;
    Answer.Value = Value;
    Answers.push_back(std::move(Answer));
}

void TScriptedDialogService::AnswerFile(const QString& FileName) {
    TAnswer Answer{};
    Answer.What = TAskedDialog::File;
    Answer.Value = FileName;
    Answers.push_back(std::move(Answer));
}

void TScriptedDialogService::AnswerModal(std::function<int(QDialog&)> Function) {
    TAnswer Answer{};
    Answer.What = TAskedDialog::Modal;
    Answer.Modal = std::move(Function);
    Answers.push_back(std::move(Answer));
}

bool TScriptedDialogService::Take(TAskedDialog::Kind What, TAnswer& Answer) {
    // A wrong kind at the front is not skipped; it stays queued for a later ask of its kind.
    if (Answers.empty() || Answers.front().What != What) {
        ++Unanswered;
        return false;
    }
    Answer = std::move(Answers.front());
    Answers.pop_front();
    return true;
}

int TScriptedDialogService::MessageDlg(const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    Asked.push_back({TAskedDialog::Message, MsgDlgCaption(Type), Msg, Buttons});
    TAnswer Answer{};
    return Take(TAskedDialog::Message, Answer) ? Answer.Result : static_cast<int>(mrCancel);
}

void TScriptedDialogService::ShowMessage(const QString& Msg) {
    // Recorded with the application's name as caption and mbOK as buttons, matching the real box;
    // this ask never raises Unanswered.
    Asked.push_back({TAskedDialog::Show, QCoreApplication::applicationName(), Msg, mbOK});
    // The box has one button: a queued message answer is its OK, and no answer is needed.
    if (!Answers.empty() && Answers.front().What == TAskedDialog::Message) Answers.pop_front();
}

bool TScriptedDialogService::InputQuery(const QString& Caption, const QString& Prompt, QString& Value) {
    Asked.push_back({TAskedDialog::Input, Caption, Prompt});
    TAnswer Answer{};
    // A cancelled or missing answer leaves Value as it was, as the real box does on cancel.
    if (!Take(TAskedDialog::Input, Answer) || !Answer.Confirmed) return false;
    Value = Answer.Value;
    return true;
}

bool TScriptedDialogService::FileDialog(const TFileDialogOptions& Options, QString& FileName) {
    Asked.push_back({TAskedDialog::File, Options.Title, Options.Filter});
    TAnswer Answer{};
    // An empty scripted name means cancel; any other name gets the default extension, just as a
    // name chosen in the real dialog does.
    if (!Take(TAskedDialog::File, Answer) || Answer.Value.isEmpty()) return false;
    FileName = WithDefaultExt(Answer.Value, Options.DefaultExt);
    return true;
}

int TScriptedDialogService::ShowModal(QDialog& Dialog) {
    Asked.push_back({TAskedDialog::Modal, Dialog.windowTitle(), ClassName(Dialog)});
    TAnswer Answer{};
    // A Modal answer with an empty function also answers cancel; it is consumed but not counted in
    // Unanswered.
    if (!Take(TAskedDialog::Modal, Answer) || !Answer.Modal) {
        // The result is set on the dialog, so callers that read Dialog.result() see the cancel
        // too.
        Dialog.setResult(mrCancel);
        return mrCancel;
    }
    // Laid out as it would be on screen, so the answer sees the sizes and texts it would see.
    Dialog.ensurePolished();
    if (QLayout* Layout = Dialog.layout()) Layout->activate();
    Dialog.adjustSize();
    // The function may change the dialog's controls; its return value becomes the dialog's result,
    // as exec would leave it.
    const int Result = Answer.Modal(Dialog);
    Dialog.setResult(Result);
    return Result;
}
