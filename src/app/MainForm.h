// The frame window: main menu, toolbar, status bar with the clock, and the one session window in its
// client area. Its commands forward to the session window; it owns the enabling of the commands that
// need a connection, which the session window drives back through the TFtpFrame operations.
#pragma once

#include "session/FtpFrame.h"

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QStyle>
#include <QToolButton>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class TBlocnotes;
class TFtp;
class THelpViewer;

class TMainForm : public QMainWindow, public TFtpFrame {
public:
    // MakeSession creates the session window (tests pass a subclass); by default a TFtp of this frame.
    explicit TMainForm(std::function<TFtp*(TMainForm&)> MakeSession = {});
    ~TMainForm() override;

    // ---- What the session window drives.
    void Valide2() override;
    void Invalide2() override;
    void SaveItemClick() override; // disconnect
    QToolButton* SpeedButton2() override { return SendButton; }
    QToolButton* SpeedButton3() override { return ReceiveButton; }
    void SetStatusText(const QString& Text) override;

    // The item ItemCaption of the top-level menu MenuCaption, submenus included; nullptr when absent.
    QAction* FindItem(const QString& MenuCaption, const QString& ItemCaption) const;
    // The notes file: in the start directory.
    QString NotesFile() const;
    // The help file: in the start directory, else beside the program; the start directory's path
    // when neither has it, so the error names where it belongs.
    QString HelpFile() const;
    // The help window, made on first use.
    THelpViewer* HelpViewer();

    // ---- Controls.
    QMenuBar* SDIAppMenu;
    QToolBar* SpeedPanel;
    QStatusBar* StatusBar;
    QLabel* StatusPanel0; // hints and the session window's texts
    QLabel* StatusPanel1; // the clock
    QTimer* Timer1;
    QToolButton* OpenBtn;
    QToolButton* StopBtn;
    QToolButton* SpeedButton1;  // "Déconnecter"
    QToolButton* SpeedButton10; // "Actualiser l'affichage"
    QToolButton* SpeedButton5;  // "Voir fichier"
    QToolButton* SpeedButton4;  // "Effacer fichier"
    QToolButton* SpeedButton6;  // "Répertoire parent"
    TFtp* Ftp;

    // The current directory when the frame was first shown; empty until then.
    QString StartDir;
    // The application's help file as set at first showing.
    QString HelpFileName;

    // ---- Menus, with their help context numbers 3 to 9.
    QMenu* FichierMenu;
    QMenu* EditionMenu;
    QMenu* LocalMenu;
    QMenu* HoteMenu;
    QMenu* OutilsMenu;
    QMenu* UtilitairesMenu;
    QMenu* AideMenu;
    QMenu* EnregistrerMenu;
    QMenu* ModeMenu;

    // "&Fichier"
    QAction* NouveauDossierItem;
    QAction* OuvrirFileItem;
    QAction* ConnecterItem;
    QAction* ArreterItem;
    QAction* DeconnecterItem;
    QAction* ConnectUrlItem;
    QAction* JournalItem;
    QAction* SauveFileItem;
    QAction* RechercherItem;
    QAction* ProprietesItem;
    QAction* QuitterItem;
    // "&Edition"
    QAction* SelectAllItem;
    QAction* InverseItem;
    QAction* TailleItem;
    QAction* CopierItem;
    QAction* AjouterItem;
    QAction* ViderItem;
    QAction* ChercherItem;
    QAction* ComparerItem;
    // "&Local"
    QAction* Actualise1Item;
    QAction* Filtre1Item;
    QAction* Voir1Item;
    QAction* Efface1Item;
    QAction* Renomme1Item;
    QAction* Infos1Item;
    QAction* PetitesIcones1Item;
    QAction* Liste1Item;
    QAction* Details1Item;
    QAction* EnvoyerItem;
    QAction* Envoi2Item;
    QAction* SendQueueItem;
    // "&Hôte"
    QAction* Actualise2Item;
    QAction* Filtre2Item;
    QAction* Voir2Item;
    QAction* Efface2Item;
    QAction* Renomme2Item;
    QAction* Infos2Item;
    QAction* HostNouveauItem;
    QAction* PetitesIcones2Item;
    QAction* Liste2Item;
    QAction* Details2Item;
    QAction* RecevoirItem;
    QAction* Recoit2Item;
    QAction* GetQueueItem;
    // "&Outils"
    QAction* ParametresItem;
    QAction* ExtensionsItem;
    QAction* SelonExtensionItem;
    QAction* AsciiItem;
    QAction* BinaireItem;
    QAction* OptionsItem;
    QAction* ListetrItem;
    QAction* AttenteItem;
    QAction* InterrogerItem;
    // "&Utilitaires"
    QAction* HorlogeItem;
    QAction* CalendrierItem;
    QAction* CalculatriceItem;
    QAction* BlocNotesItem;
    // "&Aide"
    QAction* IndexItem;
    QAction* RechercheAideItem;
    QAction* UtiliserAideItem;
    QAction* AProposItem;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    QMenu* createPopupMenu() override;

private:
    void CreateMenus();
    void CreateFichierMenu();
    void CreateEditionMenu();
    void CreateLocalMenu();
    void CreateHoteMenu();
    void CreateOutilsMenu();
    void CreateUtilitairesMenu();
    void CreateAideMenu();
    void CreateSpeedPanel();
    void CreateStatusBar();
    QMenu* AddMenu(const QString& Caption, int HelpContext);
    QAction* AddItem(QMenu* Menu, const QString& Caption, const QString& Hint, std::function<void()> OnClick,
                     const QKeySequence& Key = {});
    QAction* AddRadioItem(QMenu* Menu, QActionGroup* Group, const QString& Caption, const QString& Hint,
                          std::function<void()> OnClick);
    QToolButton* AddButton(const QString& Hint, const char* IconName, QStyle::StandardPixmap Fallback,
                           bool Enabled, std::function<void()> OnClick);
    std::function<void()> Forward(void (TFtp::*Operation)());

    void FormShow();
    void FormResize();
    bool FormCloseQuery();
    bool FormClose();
    void Timer1Timer();
    void ShowHint(const QString& Hint);

    void ConnectItemClick();
    void ConnectUrlItemClick();
    void StopBtnClick();
    void SetConnectedControls(bool Connected);
    void ShowMenuHelp(int Context);
    void Index1Click();
    void RechercheAide1Click();
    void UtiliserAide1Click();
    void APropos1Click();
    void Horloge1Click();
    void Calendrier1Click();
    void Calculatrice1Click();
    void BlocNotes1Click();

    QToolButton* SendButton;         // SpeedButton2, "Envoyer"
    QToolButton* ReceiveButton;      // SpeedButton3, "Recevoir"
    QList<QAction*> ConnectionItems; // the sixteen items of Valide2 and Invalide2
    QHash<const QObject*, int> HelpContexts;
    QString ClockFormatText;
    THelpViewer* Viewer = nullptr;
    std::unique_ptr<TBlocnotes> UnsavedNotes; // the notepad whose text could not be saved
    bool Shown = false;
};
