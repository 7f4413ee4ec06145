// The frame's behaviour: the enabling of the connection commands, radio items, the status bar, the
// close query and close, and the start directory.
#include "FrameFixture.h"

#include "app/AboutBox.h"
#include "platform/UserLocale.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace {

// The sixteen items that follow the connection, by menu and caption.
const std::vector<std::pair<QString, QString>> ConnectionItems = {
    {"&Hôte", "&Actualiser"},
    {"&Hôte", "&Filtre..."},
    {"&Hôte", "&Voir fichier                    Entrée"},
    {"&Hôte", "&Effacer"},
    {"&Hôte", "Re&nommer..."},
    {"&Hôte", "&Petites icônes"},
    {"&Hôte", "&Liste"},
    {"&Hôte", "&Détails"},
    {"&Hôte", "&Télécharger fichier(s)"},
    {"&Hôte", "&Infos dossier"},
    {"&Hôte", "&Reprendre téléchargement"},
    {"&Hôte", "Té&lécharger file d'attente"},
    {"&Hôte", "&Nouveau dossier"},
    {"&Fichier", "&Propriétés"},
    {"&Fichier", "&Rechercher..."},
    {"&Edition", "C&hercher chaîne..."},
};

} // namespace

// Finds the sixteen items by menu and full caption, padding spaces and "Entrée" included, so a
// caption change breaks the lookup. A missing item fails the test and counts as disabled, which
// keeps the vector at sixteen entries.
class StateTest : public FrameTest {
protected:
    // The enabled state of the sixteen items, in the order above.
    std::vector<bool> ItemStates() const {
        std::vector<bool> States;
        for (const auto& [Menu, Caption] : ConnectionItems) {
            QAction* Item = Form->FindItem(Menu, Caption);
            EXPECT_TRUE(Item) << Caption.toStdString();
            States.push_back(Item && Item->isEnabled());
        }
        return States;
    }
    // Sixteen flags, one per ConnectionItems entry, all set to On.
    static std::vector<bool> All(bool On) { return std::vector<bool>(16, On); }

    // "Déconnecter", "Envoyer", "Recevoir", "Arrêter", "Effacer fichier".
    std::vector<bool> ButtonStates() const {
        // The five buttons in the order named in the comment above.
        return {Form->SpeedButton1->isEnabled(), Form->SpeedButton2()->isEnabled(),
                Form->SpeedButton3()->isEnabled(), Form->StopBtn->isEnabled(),
                Form->SpeedButton4->isEnabled()};
    }
    static std::vector<bool> Buttons(bool On) { return std::vector<bool>(5, On); }

    std::vector<bool> StopAndDisconnectItems() const {
        return {Form->ArreterItem->isEnabled(), Form->DeconnecterItem->isEnabled()};
    }
};

// At start only the last three items ("Propriétés", "Rechercher...", "Chercher chaîne...") are
// enabled. The buttons, "Arrêter" and "Déconnecter" are off, and only the open button and
// "Connecter" can start a session.
TEST_F(StateTest, StartState) {
    std::vector<bool> AtStart = All(false);
    AtStart[13] = AtStart[14] = AtStart[15] = true;
    EXPECT_EQ(ItemStates(), AtStart);
    EXPECT_EQ(ButtonStates(), Buttons(false));
    EXPECT_EQ(StopAndDisconnectItems(), std::vector<bool>({false, false}));
    EXPECT_TRUE(Form->OpenBtn->isEnabled());
    EXPECT_TRUE(Form->ConnecterItem->isEnabled());
}

struct TConnectCase {
    const char* Name;
    std::function<void(TMainForm&)> Connect;
    QString Call;
};

// Gives gtest the case name in its failure messages, instead of the raw bytes of the structure.
void PrintTo(const TConnectCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ConnectTest : public StateTest, public testing::WithParamInterface<TConnectCase> {};

// Each way of connecting makes exactly one session call and enables all sixteen items, the five
// buttons and both stop and disconnect items. Disconnecting turns the items and buttons off again,
// but "Arrêter" and "Déconnecter" stay enabled.
TEST_P(ConnectTest, EnablesTheConnectRowThenDisconnectDisablesIt) {
    GetParam().Connect(*Form);
    EXPECT_EQ(Session().Calls, QStringList{GetParam().Call});
    EXPECT_EQ(ItemStates(), All(true));
    EXPECT_EQ(ButtonStates(), Buttons(true));
    EXPECT_EQ(StopAndDisconnectItems(), std::vector<bool>({true, true}));

    Form->DeconnecterItem->trigger();
    EXPECT_EQ(Session().Calls.last(), "Deco");
    EXPECT_EQ(ItemStates(), All(false));
    EXPECT_EQ(ButtonStates(), Buttons(false));
    EXPECT_EQ(StopAndDisconnectItems(), std::vector<bool>({true, true}));
}

// The name generator makes the suites read
// ConnectTest.EnablesTheConnectRowThenDisconnectDisablesIt/Button, /Item and /Url.
INSTANTIATE_TEST_SUITE_P(
    Frame, ConnectTest,
    testing::Values(TConnectCase{"Button", [](TMainForm& F) { F.OpenBtn->click(); }, "Connecter"},
                    TConnectCase{"Item", [](TMainForm& F) { F.ConnecterItem->trigger(); }, "Connecter"},
                    TConnectCase{"Url", [](TMainForm& F) { F.ConnectUrlItem->trigger(); }, "ConnectUrl"}),
    [](const testing::TestParamInfo<TConnectCase>& Info) { return Info.param.Name; });

// Both stop routes are tried in turn, each after a fresh connection by the open button. Each must
// cancel through Annule and leave the state a disconnect leaves, without any call to Deco.
TEST_F(StateTest, StopButtonAndItemStopLikeADisconnect) {
    for (auto Stop : {std::function<void()>([&] { Form->StopBtn->click(); }),
                      std::function<void()>([&] { Form->ArreterItem->trigger(); })}) {
        Form->OpenBtn->click();
        Stop();
        EXPECT_EQ(Session().Calls.last(), "Annule");
        EXPECT_EQ(ItemStates(), All(false));
        EXPECT_EQ(ButtonStates(), Buttons(false));
        EXPECT_EQ(StopAndDisconnectItems(), std::vector<bool>({true, true}));
    }
    EXPECT_FALSE(Session().Calls.contains("Deco"));
}

TEST_F(StateTest, DisconnectButtonDisconnects) {
    Form->OpenBtn->click();
    // SpeedButton1 is the "Déconnecter" button, so the calls must be exactly Connecter then Deco.
    Form->SpeedButton1->click();
    EXPECT_EQ(Session().Calls, QStringList({"Connecter", "Deco"}));
    EXPECT_EQ(ButtonStates(), Buttons(false));
}

// Valide2 and Invalide2 change only the sixteen items: the buttons and the stop and disconnect
// items keep their start state. Items outside the sixteen, such as NouveauDossierItem and
// Actualise1Item, stay enabled.
TEST_F(StateTest, Valide2AndInvalide2TouchOnlyTheSixteenItems) {
    Form->Valide2();
    EXPECT_EQ(ItemStates(), All(true));
    EXPECT_EQ(ButtonStates(), Buttons(false));
    Form->Invalide2();
    EXPECT_EQ(ItemStates(), All(false));
    EXPECT_EQ(StopAndDisconnectItems(), std::vector<bool>({false, false}));
    EXPECT_TRUE(Form->NouveauDossierItem->isEnabled());
    EXPECT_TRUE(Form->Actualise1Item->isEnabled());
}

// The frame enabled "Envoyer" and "Recevoir"; the engine is not connected, so the panes leave them.
TEST_F(StateTest, PaneFocusFollowsTheActivePane) {
    // The window must be active for setFocus to move the keyboard focus, and processEvents lets
    // the focus events reach the panes before ActivePane is read.
    ShowActive();
    Form->OpenBtn->click();
    Form->Ftp->ListView2->FocusWidget()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->Ftp->ActivePane, 2);
    // Per the comment above, focus on pane 2 disables the sixteen items, while focus on pane 1
    // enables them; the buttons stay enabled in both cases.
    EXPECT_EQ(ItemStates(), All(false));
    EXPECT_EQ(ButtonStates(), Buttons(true));

    Form->Ftp->ListView1->FocusWidget()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->Ftp->ActivePane, 1);
    EXPECT_EQ(ItemStates(), All(true));
    EXPECT_EQ(ButtonStates(), Buttons(true));
}

// The three transfer-mode items behave as one radio group: checking one unchecks the others. The
// mode is 0 by extension, 1 ASCII and 2 binary.
TEST_F(FrameTest, TransferModeItemsMoveTheCheckAndSetTheMode) {
    Form->AsciiItem->trigger();
    EXPECT_TRUE(Form->AsciiItem->isChecked());
    EXPECT_FALSE(Form->SelonExtensionItem->isChecked());
    EXPECT_EQ(Form->Ftp->TransferMode, 1);
    Form->BinaireItem->trigger();
    EXPECT_FALSE(Form->AsciiItem->isChecked());
    EXPECT_EQ(Form->Ftp->TransferMode, 2);
    Form->SelonExtensionItem->trigger();
    EXPECT_TRUE(Form->SelonExtensionItem->isChecked());
    EXPECT_EQ(Form->Ftp->TransferMode, 0);
}

TEST_F(FrameTest, ViewItemsSetThePaneStyle) {
    Form->Liste1Item->trigger();
    EXPECT_TRUE(Form->Liste1Item->isChecked());
    EXPECT_FALSE(Form->Details1Item->isChecked());
    EXPECT_EQ(Form->Ftp->ListView1->ViewStyle(), TViewStyle::vsList);
    // Valide2 comes first because the pane-2 view items are among the sixteen and start disabled;
    // trigger() does nothing on a disabled action.
    Form->Valide2();
    Form->PetitesIcones2Item->trigger();
    EXPECT_TRUE(Form->PetitesIcones2Item->isChecked());
    EXPECT_FALSE(Form->Details2Item->isChecked());
    EXPECT_TRUE(Form->Liste1Item->isChecked()); // the groups are separate
    EXPECT_EQ(Form->Ftp->ListView2->ViewStyle(), TViewStyle::vsSmallIcon);
}

// Before the first show the frame is 590 by 362 with no start directory. Showing it maximises it,
// records the canonical start path and the help file under it, and checks both "Détails" items
// again although "Liste" was chosen in both panes.
TEST_F(FrameTest, FirstShowingMaximisesAndChecksBothDetailItems) {
    Form->Liste1Item->trigger();
    Form->Valide2();
    Form->Liste2Item->trigger();
    EXPECT_EQ(Form->size(), QSize(590, 362));
    EXPECT_TRUE(Form->StartDir.isEmpty());
    Form->show();
    EXPECT_TRUE(Form->isMaximized());
    EXPECT_EQ(Form->StartDir, StartPath);
    EXPECT_EQ(Form->HelpFileName, StartPath + "/RovovAvi.hlp");
    EXPECT_TRUE(Form->Details1Item->isChecked());
    EXPECT_TRUE(Form->Details2Item->isChecked());
    EXPECT_EQ(Form->centralWidget(), Form->Ftp);
    EXPECT_EQ(Form->windowTitle(), "Dodad Ftp");
}

// The frame is taken out of the maximised state so the resize can apply. At a width of 300, panel
// 0 is 300 - 100 = 200 wide, its maximum too. Panel 1 is 50 wide, centred, and starts less than
// ten pixels right of panel 0.
TEST_F(FrameTest, StatusPanelZeroIsTheFrameWidthLessOneHundred) {
    Form->show();
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(300, 300);
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->width(), 300);
    EXPECT_EQ(Form->StatusPanel0->maximumWidth(), 200);
    EXPECT_EQ(Form->StatusPanel0->width(), 200);
    EXPECT_EQ(Form->StatusPanel1->width(), 50);
    EXPECT_EQ(Form->StatusPanel1->alignment(), Qt::AlignCenter);
    // Panel 1 follows panel 0.
    EXPECT_GT(Form->StatusPanel1->x(), Form->StatusPanel0->geometry().right());
    EXPECT_LT(Form->StatusPanel1->x(), Form->StatusPanel0->geometry().right() + 10);
}

// Status tips, SetStatusText and a toolbar button's hint on mouse entry all write to panel 0,
// which must be visible inside the frame.
TEST_F(FrameTest, HintsAndSessionTextsLandInPanelZero) {
    QStatusTipEvent Tip("Vue liste");
    QCoreApplication::sendEvent(Form.get(), &Tip);
    EXPECT_EQ(Form->StatusPanel0->text(), "Vue liste");
    EXPECT_TRUE(Form->StatusPanel0->isVisibleTo(Form.get()));

    Form->SetStatusText("1024 octets");
    EXPECT_EQ(Form->StatusPanel0->text(), "1024 octets");

    // A toolbar button's hint, as the mouse enters it.
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(Form->SpeedButton6, &Enter);
    EXPECT_EQ(Form->StatusPanel0->text(), "Répertoire parent");
}

// The Local menu is opened through the menu bar and the test waits until it shows before
// highlighting an item. The popup is hidden at the end so that it does not outlive the test.
TEST_F(FrameTest, HighlightedMenuItemShowsItsHint) {
    ShowActive();
    Form->SDIAppMenu->setActiveAction(Form->LocalMenu->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->LocalMenu->isVisible(); }));
    Form->LocalMenu->setActiveAction(Form->Infos1Item);
    EXPECT_EQ(Form->StatusPanel0->text(), "Informations sur le dossier");
    EXPECT_TRUE(Form->StatusPanel0->isVisible());
    Form->LocalMenu->hide();
}

TEST_F(FrameTest, ClockShowsTheTimeInTheLongFormat) {
    // The clock text must parse with the system's long time format once TimeFormatWithoutZone has
    // taken the zone out of it. The timer fires every 1000 ms and runs from the start.
    const QString Format = TimeFormatWithoutZone(QLocale::system().timeFormat(QLocale::LongFormat));
    EXPECT_TRUE(QTime::fromString(Form->StatusPanel1->text(), Format).isValid())
        << Form->StatusPanel1->text().toStdString();
    EXPECT_EQ(Form->Timer1->interval(), 1000);
    EXPECT_TRUE(Form->Timer1->isActive());
}

struct TCloseCase {
    const char* Name;
    int Answer;
    bool Closes;
    bool Disconnects;
};

void PrintTo(const TCloseCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CloseQueryTest : public FrameTest, public testing::WithParamInterface<TCloseCase> {};

// Quitting while connected asks "Fermer la connexion ?" exactly once, with Yes, No and Cancel. Yes
// closes and disconnects, No closes without Deco, and Cancel keeps the frame open.
TEST_P(CloseQueryTest, AnswersToTheQuestion) {
    Form->show();
    Session().Connected = true;
    Script.AnswerMessage(GetParam().Answer);
    Form->QuitterItem->trigger();
    ASSERT_EQ(Script.Asked.size(), 1u);
    EXPECT_EQ(Script.Asked[0].Caption, "Avertissement");
    EXPECT_EQ(Script.Asked[0].Text, "Fermer la connexion ?");
    EXPECT_EQ(Script.Asked[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
    EXPECT_EQ(Form->isVisible(), !GetParam().Closes);
    EXPECT_EQ(Session().Calls.contains("Deco"), GetParam().Disconnects);
}

INSTANTIATE_TEST_SUITE_P(Frame, CloseQueryTest,
                         testing::Values(TCloseCase{"Oui", mrYes, true, true},
                                         TCloseCase{"Non", mrNo, true, false},
                                         TCloseCase{"Annuler", mrCancel, false, false}),
                         [](const testing::TestParamInfo<TCloseCase>& Info) { return Info.param.Name; });

// Without a connection, close() succeeds at once, with no question and no Deco.
TEST_F(FrameTest, ClosesWithoutAQuestionWhenNotConnected) {
    Form->show();
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(Script.Asked.empty());
    EXPECT_FALSE(Session().Calls.contains("Deco"));
}

// The notes and help files stay in the start folder after the current directory moves, and closing
// the frame goes back to the start folder.
TEST_F(FrameTest, FilesLiveInTheStartDirectoryWhereverTheCurrentOneMoved) {
    CopyShippedHelp();
    Form->show();
    QTemporaryDir Elsewhere;
    ChDir(Elsewhere.path());
    EXPECT_EQ(Form->NotesFile(), StartPath + "/RovovAvi.nte");
    EXPECT_EQ(Form->HelpFile(), StartPath + "/RovovAvi.hlp");

    EXPECT_TRUE(Form->close());
    EXPECT_EQ(GetCurrentDir(), StartPath);
}

// The start directory recorded by show() is removed before the close. The close is refused with
// one "Erreur" box, the frame stays visible, and the current directory is still the folder ChDir
// set.
TEST_F(FrameTest, VanishedStartDirectoryKeepsTheFrameOpen) {
    const QString Gone = StartPath + "/depart";
    ASSERT_TRUE(QDir().mkdir(Gone));
    ChDir(Gone);
    Form->show();
    ChDir(StartPath);
    ASSERT_TRUE(QDir().rmdir(Gone));
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_EQ(Script.Asked.size(), 1u);
    EXPECT_EQ(Script.Asked[0].Caption, "Erreur");
    EXPECT_EQ(GetCurrentDir(), StartPath);
}

// The scripted handler checks the box while it is modal and answers OK. Unanswered at 0 shows the
// answer was used, and minimumSize equal to maximumSize shows the box cannot be resized.
TEST_F(FrameTest, AboutBoxIsModalWithOneDefaultOkButton) {
    Script.AnswerModal([](QDialog& Box) {
        const QList<QPushButton*> Buttons = Box.findChildren<QPushButton*>();
        EXPECT_EQ(Buttons.size(), 1);
        if (Buttons.size() == 1) {
            EXPECT_EQ(Buttons[0]->text(), "OK");
            EXPECT_TRUE(Buttons[0]->isDefault());
        }
        const auto& About = static_cast<TAboutBox&>(Box);
        EXPECT_EQ(About.ProductName->text(), "Dodad Ftp");
        EXPECT_TRUE(About.ProductName->font().bold());
        EXPECT_EQ(About.Version->text(), "Version 2.0");
        EXPECT_TRUE(About.Comments->text().startsWith("Client FTP."));
        EXPECT_TRUE(About.Comments->wordWrap());
        EXPECT_EQ(About.ProgramIcon->size(), QSize(80, 80));
        EXPECT_EQ(Box.minimumSize(), Box.maximumSize());
        return int(mrOk);
    });
    Form->AProposItem->trigger();
    ASSERT_EQ(Script.Asked.size(), 1u);
    EXPECT_EQ(Script.Asked[0].What, TAskedDialog::Modal);
    EXPECT_EQ(Script.Asked[0].Caption, "A propos");
    EXPECT_EQ(Script.Asked[0].Text, "TAboutBox");
    EXPECT_EQ(Script.Unanswered, 0);
}
