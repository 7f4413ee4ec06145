/*
 * Covers the dialog layer: French captions and button texts, turning pipe-separated filters into
 * Qt filters, default extensions, the scripted service, the Guarded wrapper and the real Qt
 * service. A TScriptedDialogService becomes Dialogs() when constructed and restores the previous
 * service when destroyed. It answers each ask from its queue only when the next answer fits that
 * kind of dialog, records every ask in Asked, and cancels an ask with no fitting answer, counting
 * it in Unanswered. Real boxes are driven through WhenModal, which acts on the modal widget once
 * the dialog's own event loop is running.
 */
#include "platform/gui/DialogService.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace dodadtest {

// A window class without its own meta-object, as small dialogs of the program may be.
class TPlainDialog : public QDialog {
public:
    // The window title set here is what a modal ask records as its Caption.
    TPlainDialog() {
        setWindowTitle("Renommer");
        auto* Layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Layout->addWidget(new QLabel("Nouveau nom :", this));
        Layout->addWidget(Edit);
    }
    // A Qt child of the dialog; the scripted answer writes to it while the dialog is open.
    QLineEdit* Edit;
};

} // namespace dodadtest

namespace {

// Each message type has its own caption, except mtCustom, which uses the application name.
TEST(DialogTextsTest, CaptionsAndButtonsAreFrench) {
    EXPECT_EQ(MsgDlgCaption(mtWarning), "Avertissement");
    EXPECT_EQ(MsgDlgCaption(mtError), "Erreur");
    EXPECT_EQ(MsgDlgCaption(mtInformation), "Information");
    EXPECT_EQ(MsgDlgCaption(mtConfirmation), "Confirmation");
    EXPECT_EQ(MsgDlgCaption(mtCustom), QApplication::applicationName());
    EXPECT_EQ(MsgDlgButtonText(mbYes), "&Oui");
    EXPECT_EQ(MsgDlgButtonText(mbNo), "&Non");
    EXPECT_EQ(MsgDlgButtonText(mbOK), "OK");
    EXPECT_EQ(MsgDlgButtonText(mbCancel), "Annuler");
}

// Filters are description and pattern pairs separated by "|". Each pair becomes "description
// (patterns)", with ";" between patterns turned into a space, and pairs are joined by ";;". A
// description that already ends with those same patterns in parentheses is not repeated, so
// "Images (*.jpg;*.png)" gives "Images (*.jpg *.png)". "(*;txt)" is not "*.txt", so " (*.txt)" is
// added. A description with no patterns gets "(*)".
TEST(QtFilterTest, PairsBecomeQtFilters) {
    const struct {
        const char* Filter;
        const char* Qt;
    } Cases[] = {
        {"", ""},
        {"Files d'attente (*.que)|*.que", "Files d'attente (*.que)"},
        {"Fichiers texte (*;txt)|*.txt", "Fichiers texte (*;txt) (*.txt)"},
        {"Desc (*.a)|*.a|Desc2|*.b", "Desc (*.a);;Desc2 (*.b)"},
        {"Images|*.jpg;*.png", "Images (*.jpg *.png)"},
        {"Images (*.jpg;*.png)|*.jpg;*.png", "Images (*.jpg *.png)"},
        {"Tous|*.*", "Tous (*.*)"},
        {"Sans motif", "Sans motif (*)"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(QtFilter(QString::fromUtf8(Case.Filter)), QString::fromUtf8(Case.Qt)) << Case.Filter;
}

// The extension is added only when the last path part has no dot; the dot in the folder "a.d" does
// not count, a leading dot on the extension is not doubled, and an empty extension or empty name
// leaves the name unchanged.
TEST(WithDefaultExtTest, AddedOnlyWhenTheNameHasNoExtension) {
    EXPECT_EQ(WithDefaultExt("/tmp/Rovovavi", "txt"), "/tmp/Rovovavi.txt");
    EXPECT_EQ(WithDefaultExt("/tmp/Rovovavi.txt", "txt"), "/tmp/Rovovavi.txt");
    EXPECT_EQ(WithDefaultExt("/tmp/notes.log", "txt"), "/tmp/notes.log");
    EXPECT_EQ(WithDefaultExt("/tmp/a.d/file", "que"), "/tmp/a.d/file.que");
    EXPECT_EQ(WithDefaultExt("file", ".que"), "file.que");
    EXPECT_EQ(WithDefaultExt("file", ""), "file");
    EXPECT_EQ(WithDefaultExt("", "txt"), "");
}

// Services stack: the inner one hides the outer one only for its own scope, and once both are gone
// the Qt service is back.
TEST(ScriptedDialogsTest, InstallsItselfAndRestoresThePrevious) {
    {
        TScriptedDialogService Outer;
        EXPECT_EQ(&Dialogs(), &Outer);
        {
            TScriptedDialogService Inner;
            EXPECT_EQ(&Dialogs(), &Inner);
        }
        EXPECT_EQ(&Dialogs(), &Outer);
    }
    EXPECT_NE(dynamic_cast<TQtDialogService*>(&Dialogs()), nullptr);
}

// Answers are queued before any ask and taken in order. The file answer "/tmp/Rovovavi" comes back
// with the default extension "txt" added.
TEST(ScriptedDialogsTest, AnswersInOrderAndRecordsTheAsks) {
    TScriptedDialogService Script;
    Script.AnswerMessage(mrYes);
    Script.AnswerInput(true, "nouveau");
    Script.AnswerFile("/tmp/Rovovavi");
    Script.AnswerMessage(mrNo);

    EXPECT_EQ(Dialogs().MessageDlg("Continuer ?", mtConfirmation, mbYes | mbNo), mrYes);
    QString Value = "ancien";
    EXPECT_TRUE(Dialogs().InputQuery("Renommer", "Nouveau nom :", Value));
    EXPECT_EQ(Value, "nouveau");
    QString FileName;
    TFileDialogOptions Options;
    Options.Save = true;
    Options.Title = "Enregistrer le journal";
    Options.Filter = "Fichiers texte (*;txt)|*.txt";
    Options.DefaultExt = "txt";
    EXPECT_TRUE(Dialogs().FileDialog(Options, FileName));
    EXPECT_EQ(FileName, "/tmp/Rovovavi.txt");
    EXPECT_EQ(Dialogs().MessageDlg("Écraser ?", mtWarning, mbYes | mbNo | mbCancel), mrNo);
    EXPECT_EQ(Script.Unanswered, 0);

    // A message ask records the caption of its type (mtWarning gives "Avertissement") and its
    // buttons; a file ask records the dialog title as Caption and the raw filter as Text.
    ASSERT_EQ(Script.Asked.size(), 4u);
    EXPECT_EQ(Script.Asked[0].What, TAskedDialog::Message);
    EXPECT_EQ(Script.Asked[0].Caption, "Confirmation");
    EXPECT_EQ(Script.Asked[0].Text, "Continuer ?");
    EXPECT_EQ(Script.Asked[0].Buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(Script.Asked[1].What, TAskedDialog::Input);
    EXPECT_EQ(Script.Asked[1].Caption, "Renommer");
    EXPECT_EQ(Script.Asked[1].Text, "Nouveau nom :");
    EXPECT_EQ(Script.Asked[2].What, TAskedDialog::File);
    EXPECT_EQ(Script.Asked[2].Caption, "Enregistrer le journal");
    EXPECT_EQ(Script.Asked[2].Text, "Fichiers texte (*;txt)|*.txt");
    EXPECT_EQ(Script.Asked[3].Caption, "Avertissement");
}

// With nothing queued, a message box gets mrCancel and is counted as unanswered.
TEST(ScriptedDialogsTest, AskWithoutMatchingAnswerIsCancelledAndCounted) {
    TScriptedDialogService Script;
    EXPECT_EQ(Dialogs().MessageDlg("Rien de prévu", mtInformation, mbOK), mrCancel);
    EXPECT_EQ(Script.Unanswered, 1);

    // The next answer is for an input box: a message box does not take it, the input box does.
    Script.AnswerInput(true, "texte");
    // The queued answer is for an input box, so it stays queued and this message box is cancelled.
    EXPECT_EQ(Dialogs().MessageDlg("Question", mtConfirmation, mbOK | mbCancel), mrCancel);
    EXPECT_EQ(Script.Unanswered, 2);
    QString Value = "avant";
    EXPECT_TRUE(Dialogs().InputQuery("Saisie", "Texte :", Value));
    EXPECT_EQ(Value, "texte");

    QString FileName = "inchangé";
    // Unanswered goes from 2 to 3 here and to 4 with the next input box; the asks are two
    // messages, one input, one file and one more input, five in all.
    EXPECT_FALSE(Dialogs().FileDialog({}, FileName));
    EXPECT_EQ(FileName, "inchangé");
    EXPECT_FALSE(Dialogs().InputQuery("Saisie", "Texte :", Value));
    EXPECT_EQ(Value, "texte");
    EXPECT_EQ(Script.Unanswered, 4);
    EXPECT_EQ(Script.Asked.size(), 5u);
}

// A declined input leaves Value alone and an empty file answer means cancel; both use up a queued
// answer, so neither counts as unanswered.
TEST(ScriptedDialogsTest, CancelledAnswers) {
    TScriptedDialogService Script;
    Script.AnswerInput(false, "ignoré");
    Script.AnswerFile("");
    QString Value = "avant";
    EXPECT_FALSE(Dialogs().InputQuery("Saisie", "Texte :", Value));
    EXPECT_EQ(Value, "avant");
    QString FileName;
    EXPECT_FALSE(Dialogs().FileDialog({}, FileName));
    EXPECT_TRUE(FileName.isEmpty());
    EXPECT_EQ(Script.Unanswered, 0);
}

// ShowMessage with nothing queued counts nothing, but when a message answer is queued it takes it,
// leaving mrYes for the MessageDlg that follows.
TEST(ScriptedDialogsTest, ShowMessageNeedsNoAnswer) {
    TScriptedDialogService Script;
    Dialogs().ShowMessage("Transfert terminé");
    Script.AnswerMessage(mrOk);
    Script.AnswerMessage(mrYes);
    Dialogs().ShowMessage("Encore");
    EXPECT_EQ(Script.Unanswered, 0);
    EXPECT_EQ(Dialogs().MessageDlg("Suite ?", mtConfirmation, mbYes | mbNo), mrYes)
        << "the OK answer was taken";
    ASSERT_EQ(Script.Asked.size(), 3u);
    EXPECT_EQ(Script.Asked[0].What, TAskedDialog::Show);
    EXPECT_EQ(Script.Asked[0].Caption, QApplication::applicationName());
    EXPECT_EQ(Script.Asked[0].Text, "Transfert terminé");
}

// InputBox returns the default both when the input is declined and when no answer is left; only
// that last case counts as unanswered.
TEST(ScriptedDialogsTest, InputBoxGivesTheDefaultWhenCancelled) {
    TScriptedDialogService Script;
    Script.AnswerInput(false);
    Script.AnswerInput(true, "21");
    EXPECT_EQ(InputBox("Port", "Numéro :", "2121"), "2121");
    EXPECT_EQ(InputBox("Port", "Numéro :", "2121"), "21");
    EXPECT_EQ(InputBox("Port", "Numéro :", "2121"), "2121") << "no answer left";
    EXPECT_EQ(Script.Unanswered, 1);
}

// The AnswerModal function gets the dialog after layout but before it is ever shown, and its
// return value becomes the dialog's result. Asked records the window title and the type name;
// TPlainDialog has no meta-object, so the name is its C++ name with the namespace.
TEST(ScriptedDialogsTest, ModalWindowIsAnsweredLaidOutButNotShown) {
    TScriptedDialogService Script;
    dodadtest::TPlainDialog Dialog;
    bool Checked = false;
    Script.AnswerModal([&](QDialog& Window) {
        EXPECT_EQ(&Window, &Dialog);
        EXPECT_FALSE(Window.isVisible());
        EXPECT_GT(Dialog.Edit->width(), 0) << "laid out";
        Dialog.Edit->setText("b.txt");
        Checked = true;
        return int(mrOk);
    });
    EXPECT_EQ(Dialogs().ShowModal(Dialog), mrOk);
    EXPECT_TRUE(Checked);
    EXPECT_EQ(Dialog.result(), mrOk);
    EXPECT_EQ(Dialog.Edit->text(), "b.txt");
    ASSERT_EQ(Script.Asked.size(), 1u);
    EXPECT_EQ(Script.Asked[0].What, TAskedDialog::Modal);
    EXPECT_EQ(Script.Asked[0].Caption, "Renommer");
    EXPECT_EQ(Script.Asked[0].Text, "dodadtest::TPlainDialog");

    QMessageBox Box; // a class with its own meta-object goes by that name
    EXPECT_EQ(Dialogs().ShowModal(Box), mrCancel) << "no answer left";
    EXPECT_EQ(Script.Asked[1].Text, "QMessageBox");
    EXPECT_FALSE(Box.isVisible());
    EXPECT_EQ(Script.Unanswered, 1);
}

// Guarded catches each exception and shows it in a box with caption "Erreur" and an OK button; the
// line after the throw never runs. EInOutError(2) is expected to read "Fichier introuvable", while
// the other two show their own message.
TEST(GuardedTest, EscapingErrorIsShownInAnErrorBox) {
    TScriptedDialogService Script;
    bool After = false;
    Guarded([&] {
        throw EInOutError(2);
        After = true;
    });
    Guarded([] { throw std::runtime_error("Plus de mémoire"); });
    Guarded([] { throw EConvertError("Not a valid drive ID"); });
    EXPECT_FALSE(After);
    ASSERT_EQ(Script.Asked.size(), 3u);
    const char* Texts[] = {"Fichier introuvable", "Plus de mémoire", "Not a valid drive ID"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Script.Asked[i].What, TAskedDialog::Message);
        EXPECT_EQ(Script.Asked[i].Caption, "Erreur");
        EXPECT_EQ(Script.Asked[i].Text, QString::fromUtf8(Texts[i]));
        EXPECT_EQ(Script.Asked[i].Buttons, unsigned(mbOK));
    }
}

TEST(GuardedTest, NothingShownWhenTheActionSucceeds) {
    TScriptedDialogService Script;
    bool Ran = false;
    Guarded([&] { Ran = true; });
    EXPECT_TRUE(Ran);
    EXPECT_TRUE(Script.Asked.empty());
}

// Acts on the real modal box once it runs; tries again while it is not up yet.
void WhenModal(std::function<void(QWidget*)> Act) {
    // A zero-delay timer fires only once the event loop turns, which happens inside the modal
    // dialog's own loop; it posts itself again until a modal widget exists. It must be set up
    // before the blocking call.
    QTimer::singleShot(0, [Act] {
        if (QWidget* Modal = QApplication::activeModalWidget())
            Act(Modal);
        else
            WhenModal(Act);
    });
}

// Matches the exact text, "&" mnemonic included; returns null when no button has it.
QPushButton* ButtonWithText(QWidget* Box, const QString& Text) {
    for (QPushButton* Button : Box->findChildren<QPushButton*>())
        if (Button->text() == Text) return Button;
    return nullptr;
}

// The action is queued first because MessageDlg blocks until the box closes.
TEST(QtDialogsTest, RealMessageBoxHasTheFrenchTexts) {
    QStringList Texts;
    QString Caption;
    WhenModal([&](QWidget* Modal) {
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_TRUE(Box);
        Caption = Box->windowTitle();
        for (QAbstractButton* Button : Box->buttons())
            Texts << Button->text();
        EXPECT_EQ(Box->icon(), QMessageBox::Question);
        ASSERT_TRUE(ButtonWithText(Box, "&Non"));
        ButtonWithText(Box, "&Non")->click();
    });
    TQtDialogService Real;
    EXPECT_EQ(Real.MessageDlg("Quitter ?", mtConfirmation, mbYes | mbNo | mbCancel), mrNo);
    EXPECT_EQ(Caption, "Confirmation");
    Texts.sort();
    EXPECT_EQ(Texts, QStringList({"&Non", "&Oui", "Annuler"}));
}

// Escape gives Cancel when that button exists, otherwise No, otherwise OK.
TEST(QtDialogsTest, EscapeGivesCancelElseNoElseOk) {
    const struct {
        TMsgDlgButtons Buttons;
        int Result;
    } Cases[] = {
        {mbYes | mbNo | mbCancel, mrCancel},
        {mbOK | mbCancel, mrCancel},
        {mbYes | mbNo, mrNo},
        {mbOK, mrOk},
    };
    TQtDialogService Real;
    for (const auto& Case : Cases) {
        WhenModal([](QWidget* Modal) { QTest::keyClick(Modal, Qt::Key_Escape); });
        EXPECT_EQ(Real.MessageDlg("Texte", mtWarning, Case.Buttons), Case.Result) << Case.Buttons;
    }
}

// The real input box starts with the current value; typing and OK give the new text, while Annuler
// returns false and leaves Value unchanged.
TEST(QtDialogsTest, RealInputBoxGivesTheTypedText) {
    WhenModal([](QWidget* Modal) {
        auto* Edit = Modal->findChild<QLineEdit*>();
        ASSERT_TRUE(Edit);
        EXPECT_EQ(Edit->text(), "ancien");
        EXPECT_TRUE(ButtonWithText(Modal, "Annuler"));
        Edit->setText("nouveau");
        ASSERT_TRUE(ButtonWithText(Modal, "OK"));
        ButtonWithText(Modal, "OK")->click();
    });
    TQtDialogService Real;
    QString Value = "ancien";
    EXPECT_TRUE(Real.InputQuery("Renommer", "Nouveau nom :", Value));
    EXPECT_EQ(Value, "nouveau");

    WhenModal([](QWidget* Modal) { ButtonWithText(Modal, "Annuler")->click(); });
    EXPECT_FALSE(Real.InputQuery("Renommer", "Nouveau nom :", Value));
    EXPECT_EQ(Value, "nouveau");
}

// reject gives mrCancel, and done passes its code back as the result; the same dialog can be shown
// again.
TEST(QtDialogsTest, ClosedWindowIsACancel) {
    TQtDialogService Real;
    QDialog Dialog;
    WhenModal([](QWidget* Modal) { static_cast<QDialog*>(Modal)->reject(); });
    EXPECT_EQ(Real.ShowModal(Dialog), mrCancel);
    WhenModal([](QWidget* Modal) { static_cast<QDialog*>(Modal)->done(mrYes); });
    EXPECT_EQ(Real.ShowModal(Dialog), mrYes);
}

} // namespace
