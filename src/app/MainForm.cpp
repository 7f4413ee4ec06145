/*
 * Builds the main frame window: menus, toolbar and a status bar with a hint panel and a clock are
 * created first, then the session window is created and becomes the central widget. Most menu
 * items and toolbar buttons go through Forward or Guarded to an operation of the session window,
 * so a command reads Ftp only when it runs. The commands that need a connection are enabled and
 * disabled here, both by the connect and disconnect handlers and by the session window through
 * Valide2 and Invalide2. Each top-level menu and two submenus carry a help context number, and F1
 * inside them opens that topic in the help window. The first showing records the start directory
 * and the help file path; closing asks about an open connection, returns to that directory and
 * saves the session's settings.
 */
#include "app/MainForm.h"

#include "app/AboutBox.h"
#include "app/HelpViewer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/UserLocale.h"
#include "platform/gui/DialogService.h"
#include "session/Ftp.h"
#include "utilities/Bnotes.h"
#include "utilities/Calend.h"
#include "utilities/Horloge1.h"
#include "utilities/Pocket1.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Bare file names, joined to the start directory by HelpFile and NotesFile.
const char* const HelpFileBaseName = "RovovAvi.hlp";
const char* const NotesFileBaseName = "RovovAvi.nte";

} // namespace

// Builds the controls first, then the session window, so the controls reached through the
// TFtpFrame operations exist when the session is made.
TMainForm::TMainForm(std::function<TFtp*(TMainForm&)> MakeSession) {
    setWindowTitle("Dodad Ftp");
    setFont(QFont("System"));
    move(133, 122);
    resize(590, 362);

    CreateMenus();
    CreateSpeedPanel();
    CreateStatusBar();

    // The clock format is computed once here from the system's long time format; a later change of
    // locale is not picked up.
    ClockFormatText = TimeFormatWithoutZone(QLocale::system().timeFormat(QLocale::LongFormat));
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    // One call now, so the clock panel shows the time before the first one-second tick.
    Timer1Timer();

    // The session window is a borderless, maximised child of the frame for the whole run: on Linux
    // that is the central widget, with no multiple-document frame around it.
    Ftp = MakeSession ? MakeSession(*this) : new TFtp(this, this);
    setCentralWidget(Ftp);
}

// The session window goes first, while the frame it calls back is still whole.
TMainForm::~TMainForm() {
    delete Ftp;
}

// ---------------------------------------------------------------------------------------------
// Building the window.

QMenu* TMainForm::AddMenu(const QString& Caption, int HelpContext) {
    QMenu* Menu = SDIAppMenu->addMenu(Caption);
    // Registering the menu and filtering its events lets eventFilter map an F1 press inside it to
    // this context.
    HelpContexts.insert(Menu, HelpContext);
    Menu->installEventFilter(this);
    return Menu;
}

QAction* TMainForm::AddItem(QMenu* Menu, const QString& Caption, const QString& Hint,
                            std::function<void()> OnClick, const QKeySequence& Key) {
    QAction* Item = Menu->addAction(Caption);
    Item->setStatusTip(Hint);
    // An empty sequence leaves the item with no shortcut.
    if (!Key.isEmpty()) Item->setShortcut(Key);
    // The wrapper ignores the checked flag that triggered passes and calls OnClick with no
    // arguments.
    connect(Item, &QAction::triggered, this, [OnClick = std::move(OnClick)] { OnClick(); });
    return Item;
}

// The item is checked by its group before OnClick runs.
QAction* TMainForm::AddRadioItem(QMenu* Menu, QActionGroup* Group, const QString& Caption,
                                 const QString& Hint, std::function<void()> OnClick) {
    QAction* Item = AddItem(Menu, Caption, Hint, std::move(OnClick));
    // Inside the group the items are exclusive, so checking one unchecks the others.
    Item->setCheckable(true);
    Group->addAction(Item);
    return Item;
}

// A command of the session window; an exception that escapes it is reported like at the top level.
std::function<void()> TMainForm::Forward(void (TFtp::*Operation)()) {
    // Forward runs while the menus are built, before Ftp is set in the constructor, so the lambda
    // keeps only this and the member pointer and binds them to the current Ftp at click time.
    return [this, Operation] {
        const std::function<void()> Command = std::bind(Operation, Ftp);
        Guarded(Command);
    };
}

void TMainForm::CreateMenus() {
    SDIAppMenu = menuBar();
    CreateFichierMenu();
    CreateEditionMenu();
    CreateLocalMenu();
    CreateHoteMenu();
    CreateOutilsMenu();
    CreateUtilitairesMenu();
    CreateAideMenu();
    // Submenus take the help of their menu.
    for (QMenu* Sub : {EnregistrerMenu, ModeMenu})
        Sub->installEventFilter(this);
    // Enregistrer takes context 3 from Fichier and Mode takes 7 from Outils. These values must be
    // read after the parent menus are created.
    HelpContexts.insert(EnregistrerMenu, HelpContexts.value(FichierMenu));
    HelpContexts.insert(ModeMenu, HelpContexts.value(OutilsMenu));

    // The sixteen items toggled together by Valide2 and Invalide2: all thirteen items of the host
    // menu, plus Propriétés, Rechercher and Chercher.
    ConnectionItems = {Actualise2Item, Filtre2Item,    Voir2Item,       Efface2Item,
                       Renomme2Item,   Infos2Item,     HostNouveauItem, PetitesIcones2Item,
                       Liste2Item,     Details2Item,   RecevoirItem,    Recoit2Item,
                       GetQueueItem,   ProprietesItem, RechercherItem,  ChercherItem};
    // Only the host menu starts disabled. The other three items in ConnectionItems stay enabled
    // until the first Invalide2.
    for (QAction* Item : HoteMenu->actions())
        if (!Item->isSeparator()) Item->setEnabled(false);
}

void TMainForm::CreateFichierMenu() {
    // Each AddMenu call gives its menu the help context shown in that call (3 to 9, in menu
    // order).
    FichierMenu = AddMenu("&Fichier", 3);
    NouveauDossierItem =
        AddItem(FichierMenu, "&Nouveau dossier...", "Nouveau dossier", Forward(&TFtp::Nouveau1));
    OuvrirFileItem = AddItem(FichierMenu, "&Ouvrir file d'attente...", "Ouvrir une file d'attente",
                             Forward(&TFtp::Ouvrir));
    FichierMenu->addSeparator();
    ConnecterItem = AddItem(FichierMenu, "&Connecter", "connecter à l'hôte", [this] { ConnectItemClick(); });
    // Stops like the toolbar button "Arrêter", so that the menu and the keyboard reach it too.
    ArreterItem = AddItem(FichierMenu, "&Arrêter", "Arrêter le transfert", [this] { StopBtnClick(); });
    ArreterItem->setEnabled(false);
    // "Déconnecter" shares SaveItemClick with the toolbar's SpeedButton1. That handler disconnects
    // and then disables the connection controls.
    DeconnecterItem =
        AddItem(FichierMenu, "&Déconnecter", "Deconnecte du serveur", [this] { SaveItemClick(); });
    DeconnecterItem->setEnabled(false);
    ConnectUrlItem = AddItem(FichierMenu, "Connerter à une &Url", "Connecter à une Url",
                             [this] { ConnectUrlItemClick(); });
    FichierMenu->addSeparator();
    EnregistrerMenu = FichierMenu->addMenu("&Enregistrer");
    EnregistrerMenu->menuAction()->setStatusTip("Enregistrer le journal");
    JournalItem = AddItem(EnregistrerMenu, "&Journal", "Enregistrer le journal", Forward(&TFtp::Enregistrer));
    SauveFileItem = AddItem(EnregistrerMenu, "&File d'attente", "Enregistrer la file d'attente",
                            Forward(&TFtp::SauveFile));
    RechercherItem = AddItem(FichierMenu, "&Rechercher...", "Rechercher fichier", Forward(&TFtp::Rechercher));
    FichierMenu->addSeparator();
    ProprietesItem = AddItem(FichierMenu, "&Propriétés", "Propriétés du fichier", Forward(&TFtp::Attributs));
    FichierMenu->addSeparator();
    // Quitter closes the frame, so it goes through closeEvent's question about the connection and
    // the saving of settings.
    QuitterItem = AddItem(
        FichierMenu, "&Quitter", "Quitter l'application", [this] { close(); },
        QKeySequence(Qt::ALT | Qt::Key_X));
}

void TMainForm::CreateEditionMenu() {
    EditionMenu = AddMenu("&Edition", 4);
    SelectAllItem = AddItem(EditionMenu, "&Sélectionner tout", "Sélectionner tous les fihciers",
                            Forward(&TFtp::SelectAll), QKeySequence(Qt::CTRL | Qt::Key_A));
    InverseItem =
        AddItem(EditionMenu, "&Inverser la sélection", "Inverser la sélection", Forward(&TFtp::Inverse));
    TailleItem = AddItem(EditionMenu, "&Taille de la sélection", "Taille des fichiers sélectionnés",
                         Forward(&TFtp::Taille), QKeySequence(Qt::Key_F6));
    EditionMenu->addSeparator();
    CopierItem = AddItem(EditionMenu, "&Copier le journal", "Copier la sélection dans le presse-papiers",
                         Forward(&TFtp::Copier));
    AjouterItem = AddItem(EditionMenu, "&Ajouter à file d'attente", "Ajouter le fichier à la file d'attente",
                          Forward(&TFtp::Ajouter));
    ViderItem =
        AddItem(EditionMenu, "&Vider file d'attente", "Vider a file d'attente", Forward(&TFtp::Vider));
    EditionMenu->addSeparator();
    ChercherItem = AddItem(EditionMenu, "C&hercher chaîne...", "Chercher chaîne dans fichiers sélectionnés",
                           Forward(&TFtp::Chercher));
    ComparerItem = AddItem(EditionMenu, "C&omparer répertoires", "Compare le répertoire actif à l'autre",
                           Forward(&TFtp::Comparer));
}

void TMainForm::CreateLocalMenu() {
    LocalMenu = AddMenu("&Local", 5);
    Actualise1Item = AddItem(LocalMenu, "&Actualiser", "Actualiser l'affichage", Forward(&TFtp::Actualise1));
    Filtre1Item = AddItem(LocalMenu, "&Filtre...", "Filtre des fichiers", Forward(&TFtp::Filtre1));
    Voir1Item =
        AddItem(LocalMenu, "&Voir fichier       Entrée", "Voir fichier", Forward(&TFtp::ListView1DblClick));
    Efface1Item = AddItem(LocalMenu, "&Effacer", "Effacer fichier", Forward(&TFtp::Efface1));
    Renomme1Item = AddItem(LocalMenu, "Re&nommer...", "Renommer fichier", Forward(&TFtp::Renomme1));
    Infos1Item = AddItem(LocalMenu, "&Infos dossier", "Informations sur le dossier", Forward(&TFtp::Infos1));
    LocalMenu->addSeparator();
    auto* Styles = new QActionGroup(this);
    // Makes a separate command for each view value: 1 small icons, 2 list, 3 details. Each command
    // is guarded like a forwarded one.
    auto Style = [this](int Value) {
        return [this, Value] { Guarded([this, Value] { Ftp->Style1(Value); }); };
    };
    PetitesIcones1Item = AddRadioItem(LocalMenu, Styles, "&Petites icônes", "Vue petites icônes", Style(1));
    Liste1Item = AddRadioItem(LocalMenu, Styles, "&Liste", "Vue liste", Style(2));
    Details1Item = AddRadioItem(LocalMenu, Styles, "&Détails", "Vue détails", Style(3));
    // setChecked does not emit triggered, so Style1(3) is not called here; only the check mark is
    // set.
    Details1Item->setChecked(true);
    LocalMenu->addSeparator();
    EnvoyerItem = AddItem(LocalMenu, "&Envoyer fichier(s)", "Envoyer les fichiers sélectionnés",
                          Forward(&TFtp::Envoyer), QKeySequence(Qt::CTRL | Qt::Key_E));
    Envoi2Item = AddItem(LocalMenu, "&Reprendre envoi", "Reprise sur incident", Forward(&TFtp::Envoi2));
    SendQueueItem = AddItem(LocalMenu, "En&voyer file d'attente",
                            "Envoyer les fichiers mis en file d'attente", Forward(&TFtp::SendQueue));
}

void TMainForm::CreateHoteMenu() {
    HoteMenu = AddMenu("&Hôte", 6);
    Actualise2Item = AddItem(HoteMenu, "&Actualiser", "Actualiser l'affichage", Forward(&TFtp::Actualise2));
    Filtre2Item = AddItem(HoteMenu, "&Filtre...", "Filtre des fichiers", Forward(&TFtp::Filtre2));
    Voir2Item = AddItem(HoteMenu, "&Voir fichier                    Entrée", "Voir le fichier",
                        Forward(&TFtp::ListView2DblClick));
    Efface2Item = AddItem(HoteMenu, "&Effacer", "Effacer fichier", Forward(&TFtp::Efface2));
    Renomme2Item = AddItem(HoteMenu, "Re&nommer...", "Renommer fichier", Forward(&TFtp::Renomme2));
    Infos2Item = AddItem(HoteMenu, "&Infos dossier", "Informations sur le dossier", Forward(&TFtp::Infos2));
    HostNouveauItem = AddItem(HoteMenu, "&Nouveau dossier", "Nouveau dossier", Forward(&TFtp::HostNouveau));
    HoteMenu->addSeparator();
    auto* Styles = new QActionGroup(this);
    auto Style = [this](int Value) {
        // Same scheme as the local menu, but driving Style2 for the host side.
        return [this, Value] { Guarded([this, Value] { Ftp->Style2(Value); }); };
    };
    PetitesIcones2Item = AddRadioItem(HoteMenu, Styles, "&Petites icônes", "Vue petites icônes", Style(1));
    Liste2Item = AddRadioItem(HoteMenu, Styles, "&Liste", "Vue liste", Style(2));
    Details2Item = AddRadioItem(HoteMenu, Styles, "&Détails", "Vue détails", Style(3));
    Details2Item->setChecked(true);
    HoteMenu->addSeparator();
    RecevoirItem = AddItem(HoteMenu, "&Télécharger fichier(s)", "Recevoir les fchiers sélectionnés",
                           Forward(&TFtp::Recevoir), QKeySequence(Qt::CTRL | Qt::Key_R));
    Recoit2Item =
        AddItem(HoteMenu, "&Reprendre téléchargement", "Reprise après incident", Forward(&TFtp::Recoit2));
    GetQueueItem = AddItem(HoteMenu, "Té&lécharger file d'attente",
                           "Télécharger les fichiers mis en file d'attente", Forward(&TFtp::GetQueue));
}

void TMainForm::CreateOutilsMenu() {
    OutilsMenu = AddMenu("&Outils", 7);
    ParametresItem = AddItem(OutilsMenu, "&Paramètres", "Paramètres utilisateur", Forward(&TFtp::Parametres));
    ExtensionsItem =
        AddItem(OutilsMenu, "&Extensions ascii", "Définier les extensions ascii", Forward(&TFtp::Extensions));
    ModeMenu = OutilsMenu->addMenu("&Mode de transfert");
    ModeMenu->menuAction()->setStatusTip("Mode de transfert");
    auto* Modes = new QActionGroup(this);
    auto Mode = [this](int Value) {
        // Values passed to Transfert: 0 by extension, 1 ascii, 2 binary.
        return [this, Value] { Guarded([this, Value] { Ftp->Transfert(Value); }); };
    };
    SelonExtensionItem =
        AddRadioItem(ModeMenu, Modes, "&Selon extension", "Choix automatique selon l'extension", Mode(0));
    // Checking the item does not call Transfert, so the session keeps its own initial mode.
    SelonExtensionItem->setChecked(true);
    AsciiItem = AddRadioItem(ModeMenu, Modes, "&Ascii", "Ascii", Mode(1));
    BinaireItem = AddRadioItem(ModeMenu, Modes, "&Binaire", "Binaire", Mode(2));
    OptionsItem = AddItem(OutilsMenu, "&Options", "Options des fichiers", Forward(&TFtp::Options));
    ListetrItem =
        AddItem(OutilsMenu, "&Liste des transferts", "Liste des transferts", Forward(&TFtp::Listetr));
    AttenteItem =
        AddItem(OutilsMenu, "&File d'attente", "Fichiers en file d'attente", Forward(&TFtp::Attente));
    InterrogerItem = AddItem(OutilsMenu, "&Commandes ftp", "Intervention directe sur le serveur",
                             Forward(&TFtp::Interroger));
}

void TMainForm::CreateUtilitairesMenu() {
    UtilitairesMenu = AddMenu("&Utilitaires", 8);
    HorlogeItem = AddItem(UtilitairesMenu, "&Horloge", "Horloge", [this] { Horloge1Click(); });
    CalendrierItem =
        AddItem(UtilitairesMenu, "&Calendrier", "Calendrier perpétuel", [this] { Calendrier1Click(); });
    CalculatriceItem =
        AddItem(UtilitairesMenu, "C&alculatrice", "Calculatrice", [this] { Calculatrice1Click(); });
    BlocNotesItem = AddItem(UtilitairesMenu, "&Bloc-notes", "Bloc-notes", [this] { BlocNotes1Click(); });
}

void TMainForm::CreateAideMenu() {
    AideMenu = AddMenu("&Aide", 9);
    IndexItem = AddItem(AideMenu, "&Index", "Sommaire de l'aide", [this] { Index1Click(); });
    RechercheAideItem =
        AddItem(AideMenu, "&Rechercher...", "Rechercher dans l'aide", [this] { RechercheAide1Click(); });
    UtiliserAideItem =
        AddItem(AideMenu, "&Utiliser l'aide", "Comment utiliser l'aide ", [this] { UtiliserAide1Click(); });
    AideMenu->addSeparator();
    AProposItem =
        AddItem(AideMenu, "&A propos", "Informations sur le logiciel, version", [this] { APropos1Click(); });
}

QToolButton* TMainForm::AddButton(const QString& Hint, const char* IconName, QStyle::StandardPixmap Fallback,
                                  bool Enabled, std::function<void()> OnClick) {
    auto* Button = new QToolButton(SpeedPanel);
    Button->setAutoRaise(true);
    Button->setFixedSize(25, 25);
    Button->setIconSize(QSize(16, 16));
    // Uses the theme's icon when one exists, and the style's standard pixmap otherwise.
    Button->setIcon(QIcon::fromTheme(IconName, style()->standardIcon(Fallback)));
    Button->setToolTip(Hint);
    // The status tip arrives at the frame as a StatusTip event and ends up in StatusPanel0 through
    // ShowHint.
    Button->setStatusTip(Hint);
    Button->setEnabled(Enabled);
    connect(Button, &QToolButton::clicked, this, [OnClick = std::move(OnClick)] { OnClick(); });
    SpeedPanel->addWidget(Button);
    return Button;
}

void TMainForm::CreateSpeedPanel() {
    SpeedPanel = addToolBar("SpeedPanel");
    SpeedPanel->setObjectName("SpeedPanel");
    SpeedPanel->setMovable(false);
    SpeedPanel->setFloatable(false);
    SpeedPanel->setFixedHeight(33);
    SpeedPanel->setIconSize(QSize(16, 16));
    // Connecter, Actualiser, Voir fichier and Répertoire parent start enabled. The other five wait
    // for SetConnectedControls(true).
    OpenBtn = AddButton("Connecter", "network-connect", QStyle::SP_DriveNetIcon, true,
                        [this] { ConnectItemClick(); });
    StopBtn = AddButton("Arrêter", "process-stop", QStyle::SP_BrowserStop, false, [this] { StopBtnClick(); });
    SpeedButton1 = AddButton("Déconnecter", "network-disconnect", QStyle::SP_DialogCancelButton, false,
                             [this] { SaveItemClick(); });
    SpeedPanel->addSeparator();
    SendButton = AddButton("Envoyer", "go-next", QStyle::SP_ArrowRight, false, Forward(&TFtp::Envoyer));
    ReceiveButton =
        AddButton("Recevoir", "go-previous", QStyle::SP_ArrowLeft, false, Forward(&TFtp::Recevoir));
    SpeedPanel->addSeparator();
    SpeedButton10 = AddButton("Actualiser l'affichage", "view-refresh", QStyle::SP_BrowserReload, true,
                              Forward(&TFtp::Actualise));
    SpeedButton5 = AddButton("Voir fichier", "document-open", QStyle::SP_FileDialogContentsView, true,
                             Forward(&TFtp::VoirFich));
    SpeedButton4 =
        AddButton("Effacer fichier", "edit-delete", QStyle::SP_TrashIcon, false, Forward(&TFtp::Efface));
    SpeedButton6 =
        AddButton("Répertoire parent", "go-up", QStyle::SP_FileDialogToParent, true, Forward(&TFtp::Parent));
}

void TMainForm::CreateStatusBar() {
    StatusBar = statusBar();
    StatusBar->setFont(QFont("MS Sans Serif", 8));
    StatusPanel0 = new QLabel(StatusBar);
    StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The frame sets the width; the text never widens the window.
    StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stretch 1 gives the hint panel all the width that the fixed 50-pixel clock panel leaves.
    StatusBar->addWidget(StatusPanel0, 1);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanel1->setAlignment(Qt::AlignCenter);
    StatusPanel1->setFixedWidth(50);
    StatusBar->addWidget(StatusPanel1);
    // No resize event has arrived yet, so the width limit of the hint panel is set here once.
    FormResize();
}

// The frame's toolbar and menu bar stay as they are: no menu to hide them.
QMenu* TMainForm::createPopupMenu() {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Events.

bool TMainForm::event(QEvent* Event) {
    // Qt's own handling would show the hint as a status bar message, which hides the panels.
    if (Event->type() == QEvent::StatusTip) {
        // The tip goes into the hint panel. An empty tip, when the pointer leaves an item, clears
        // it.
        ShowHint(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    return QMainWindow::event(Event);
}

void TMainForm::ShowHint(const QString& Hint) {
    StatusPanel0->setText(Hint);
}

void TMainForm::SetStatusText(const QString& Text) {
    // Session texts share the panel with hints, so the next hint overwrites them.
    StatusPanel0->setText(Text);
}

void TMainForm::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // showEvent also fires on every restore. Setting Shown before FormShow also keeps the
    // showMaximized inside it from running FormShow again.
    if (Shown) return;
    Shown = true;
    FormShow();
}

void TMainForm::FormShow() {
    resize(width() - 10, height());
    showMaximized();
    // The start directory is taken after the session window was built. FormClose treats an empty
    // value as "never shown".
    StartDir = GetCurrentDir();
    // Repeats the initial check marks without triggering the Style commands.
    Details1Item->setChecked(true);
    Details2Item->setChecked(true);
    // Fixes the help path to the start directory. HelpFile falls back to the program's folder when
    // no file is found there.
    HelpFileName = JoinPath(StartDir, HelpFileBaseName);
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    FormResize();
}

void TMainForm::FormResize() {
    // Keeps 100 pixels for the clock and the border. For example, a width of 590 gives 490;
    // std::max keeps the value at 0 for windows narrower than 100.
    StatusPanel0->setMaximumWidth(std::max(0, width() - 100));
}

void TMainForm::Timer1Timer() {
    // Runs on each one-second timeout and once from the constructor.
    StatusPanel1->setText(QTime::currentTime().toString(ClockFormatText));
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    // FormClose runs only if FormCloseQuery agreed. Either one refusing cancels the close and
    // keeps the frame open.
    if (!FormCloseQuery() || !FormClose()) {
        Event->ignore();
        return;
    }
    // The help window is closed together with the frame.
    if (Viewer) Viewer->close();
    Event->accept();
}

bool TMainForm::FormCloseQuery() {
    bool Connected = false;
    // If Connexion throws, Connected stays false and the close goes ahead without asking.
    Guarded([this, &Connected] { Connected = Ftp->Connexion(); });
    if (!Connected) return true;
    // Yes disconnects and closes, No closes with the connection left as it is, and Cancel or
    // dismissing the box keeps the frame open.
    switch (Dialogs().MessageDlg("Fermer la connexion ?", mtWarning, mbYes | mbNo | mbCancel)) {
    case mrYes:
        Guarded([this] { Ftp->Deco(); });
        return true;
    case mrNo:
        return true;
    default:
        return false;
    }
}

bool TMainForm::FormClose() {
    // A frame that was never shown has no start directory, and its session window read no settings:
    // writing them would only overwrite the user's with defaults.
    if (StartDir.isEmpty()) return true;
    bool Back = false;
    Guarded([this, &Back] {
        // If ChDir throws, Back stays false and the frame refuses to close, so the settings are
        // never saved from another directory.
        ChDir(StartDir);
        Back = true;
    });
    if (!Back) return false;
    // A failure while saving is reported through Guarded but does not stop the close.
    Guarded([this] { Ftp->SauveIni(); });
    // No "ini????.tmp" clean-up: nothing here makes such files, and removing files by pattern from
    // the user's folder could destroy files that are theirs.
    return true;
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Only F1 pressed inside an object registered in HelpContexts is handled; every other event
    // goes to the base class.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F1) {
        const auto Found = HelpContexts.constFind(Watched);
        if (Found != HelpContexts.constEnd()) {
            // The menus close first, as they do for any command, then the topic shows.
            for (auto* Menu = qobject_cast<QMenu*>(Watched); Menu;
                 Menu = qobject_cast<QMenu*>(Menu->parentWidget()))
                Menu->hide();
            // The hiding walks up the chain of parent menus and stops at the menu bar, which is
            // not a QMenu.
            ShowMenuHelp(Found.value());
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// What the session window drives.

void TMainForm::Valide2() {
    // Called by the session window, for example after it has connected.
    for (QAction* Item : ConnectionItems)
        Item->setEnabled(true);
}

void TMainForm::Invalide2() {
    for (QAction* Item : ConnectionItems)
        Item->setEnabled(false);
}

// "&Arrêter" and "&Déconnecter" stay enabled once a connect has enabled them.
void TMainForm::SetConnectedControls(bool Connected) {
    if (Connected) {
        ArreterItem->setEnabled(true);
        DeconnecterItem->setEnabled(true);
    }
    // These five buttons follow Connected in both directions. OpenBtn is never disabled.
    for (QToolButton* Button : {SpeedButton1, SendButton, ReceiveButton, StopBtn, SpeedButton4})
        Button->setEnabled(Connected);
    if (Connected)
        Valide2();
    else
        Invalide2();
}

// The controls follow whatever the outcome of the connection.
void TMainForm::ConnectItemClick() {
    // No "ini*.TMP" clean-up: nothing here makes such files, and removing files by pattern from the
    // current folder could destroy files that are the user's.
    Guarded([this] { Ftp->Connecter(); });
    // The controls are enabled even when Connecter failed and Guarded reported the error.
    SetConnectedControls(true);
}

void TMainForm::ConnectUrlItemClick() {
    Guarded([this] { Ftp->ConnectUrl(); });
    // Same as Connecter: the controls go to the connected state whatever the outcome.
    SetConnectedControls(true);
}

void TMainForm::SaveItemClick() {
    Guarded([this] { Ftp->Deco(); });
    // After Deco, the five buttons and the sixteen items go disabled. Arrêter and Déconnecter in
    // the menu stay enabled.
    SetConnectedControls(false);
}

void TMainForm::StopBtnClick() {
    Guarded([this] { Ftp->Annule(); });
    // Cancelling a transfer also puts the controls in the disconnected state.
    SetConnectedControls(false);
}

// ---------------------------------------------------------------------------------------------
// Help, About and the desk utilities.

QAction* TMainForm::FindItem(const QString& MenuCaption, const QString& ItemCaption) const {
    // Depth-first search in menu order that returns the first match. Captions are compared with
    // their ampersands, so FindItem("&Fichier", "&Journal") finds the item in the Enregistrer
    // submenu.
    std::function<QAction*(const QMenu*)> Search = [&](const QMenu* Menu) -> QAction* {
        for (QAction* Item : Menu->actions()) {
            if (Item->text() == ItemCaption) return Item;
            if (Item->menu())
                if (QAction* Found = Search(Item->menu())) return Found;
        }
        return nullptr;
    };
    for (QAction* Top : SDIAppMenu->actions())
        if (Top->text() == MenuCaption && Top->menu()) return Search(Top->menu());
    return nullptr;
}

QString TMainForm::NotesFile() const {
    return JoinPath(StartDir, NotesFileBaseName);
}

QString TMainForm::HelpFile() const {
    // The start directory's file is used if it exists. Otherwise the file beside the program is
    // used if it exists, or if no start path was recorded. Otherwise the start path is returned so
    // the error names it. Before the first showing HelpFileName is empty, so the path beside the
    // program is always returned.
    if (!HelpFileName.isEmpty() && QFileInfo::exists(HelpFileName)) return HelpFileName;
    const QString BesideProgram = JoinPath(QCoreApplication::applicationDirPath(), HelpFileBaseName);
    if (QFileInfo::exists(BesideProgram) || HelpFileName.isEmpty()) return BesideProgram;
    return HelpFileName;
}

THelpViewer* TMainForm::HelpViewer() {
    // Made with the frame as parent, so the frame's destruction deletes it.
    if (!Viewer) Viewer = new THelpViewer(this);
    return Viewer;
}

void TMainForm::ShowMenuHelp(int Context) {
    // ShowTopic reports its own errors, so its false result is not used here.
    HelpViewer()->ShowTopic(HelpFile(), Context);
}

void TMainForm::Index1Click() {
    HelpViewer()->ShowContents(HelpFile());
}

void TMainForm::RechercheAide1Click() {
    HelpViewer()->ShowSearch(HelpFile(), QString());
}

void TMainForm::UtiliserAide1Click() {
    HelpViewer()->ShowHelpOnHelp();
}

void TMainForm::APropos1Click() {
    // The box lives on the stack, and each opening builds a fresh one.
    TAboutBox AboutBox(this);
    Dialogs().ShowModal(AboutBox);
}

void TMainForm::Horloge1Click() {
    THorloge Window(this);
    Dialogs().ShowModal(Window);
}

void TMainForm::Calendrier1Click() {
    TCalendrier Window(this);
    Dialogs().ShowModal(Window);
}

void TMainForm::Calculatrice1Click() {
    TPocket Window(this);
    Dialogs().ShowModal(Window);
}

// Notes that could not be saved stay in their window, which the next opening shows again instead of
// the file, so the text is not lost while the program runs.
void TMainForm::BlocNotes1Click() {
    const QString FileName = NotesFile();
    // Takes over a window kept from a failed save, if there is one, leaving UnsavedNotes empty.
    std::unique_ptr<TBlocnotes> Window = std::move(UnsavedNotes);
    if (!Window) {
        Window = std::make_unique<TBlocnotes>(this);
        try {
            // A load failure shows the error and returns. The fresh window is destroyed and no
            // notepad is shown.
            Window->Charge(FileName);
        } catch (const Exception& E) {
            Dialogs().MessageDlg(E.Message(), mtError, mbOK);
            return;
        }
    }
    Dialogs().ShowModal(*Window);
    try {
        // Saving happens after the modal window closes, whatever way it was closed.
        Window->Sauve(FileName);
    } catch (const Exception& E) {
        Dialogs().MessageDlg(E.Message(), mtError, mbOK);
        // The window is kept, so the next BlocNotes1Click skips Charge and shows the unsaved text
        // again.
        UnsavedNotes = std::move(Window);
    }
}
