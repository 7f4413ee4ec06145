// The session window: the local pane on the left, the host pane on the right, the log and the
// progress bar below. One exists for the whole run; the frame forwards its commands here and the
// window acts on its active pane. Owns its lists and its image list.
#pragma once

#include "widgets/ImageList.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class TFtpFrame;
class TListView;
class TOrvDrvComboBox;

class TFtp : public QWidget {
public:
    // Frame may be null (a window on its own, in tests).
    explicit TFtp(TFtpFrame* Frame, QWidget* Parent = nullptr);
    ~TFtp() override;

    // ---- Operations the frame calls.
    void Actualise();
    void Actualise1();
    void Actualise2();
    void SelectAll();
    void Inverse();
    void Style1(int Style);
    void Style2(int Style);
    void Parent();
    void ListView1DblClick();
    void ListView2DblClick();
    void Filtre1();
    void Filtre2();

    // Connecting, the log, settings, transfers, the queue, file operations and searches: these
    // act once the engine and their windows are part of the program.
    virtual void Connecter();
    virtual void ConnectUrl();
    virtual void Deco();
    virtual void Annule();
    virtual bool Connexion();
    void Interroger();
    void Copier();
    void Enregistrer();
    void Parametres();
    void Options();
    void SauveIni();
    void Envoyer();
    void Recevoir();
    void Envoi2();
    void Recoit2();
    void Transfert(int Mode);
    void Extensions();
    void Listetr();
    void Ajouter();
    void Vider();
    void Attente();
    void SauveFile();
    void Ouvrir();
    void SendQueue();
    void GetQueue();
    void Efface();
    void Efface1();
    void Efface2();
    void Nouveau1();
    void HostNouveau();
    void Renomme1();
    void Renomme2();
    void Attributs();
    void Infos1();
    void Infos2();
    void VoirFich();
    void Taille();
    void Comparer();
    void Rechercher();
    void Chercher();

    // ---- Listings (local pane) and sorting.
    void LitRepert(TListView* Pane);
    void LitHote();
    void TriNom(TListView* Pane);
    void TriTaille(TListView* Pane);
    void TriDate(TListView* Pane);
    void TriExt(TListView* Pane);
    void Maj(const QStringList& Lines, TListView* Pane);
    int LocalIconIndex(const QString& Name);

    // ---- Navigation.
    void ChangeRep(const QString& Name);
    void DriveComboBox1Change();

    // ---- State of the window.
    int ActivePane = 1;
    QString LocalDir;
    QString RemoteDir;
    QString LocalMask;
    QString RemoteMask;
    QString ListingFile;
    QStringList IconKeys;
    int ListingLayout = 0;
    QString RequestResult;
    int WaitStatus = 0;
    int WaitLimit = 40000;
    QStringList HostList;
    int CurrentHost = 0;
    QString SiteName, HostAddress, UserId, StoredPassword, SitePort, HostFolder, KeepPassword, ProxyFlag,
        AnonymousFlag;
    int TransferMode = 0;
    QStringList AsciiExtensions;
    QString NameCase;
    QStringList TransferLog;
    int64_t CurrentSize = 0;
    QString ProgressLabel, ProgressCount;
    QStringList SelectedNames;
    QStringList QueueList;

    // ---- Controls.
    QWidget* Panel1;
    QWidget* Panel2;
    QWidget* Panel3;
    QWidget* Panel4;
    QWidget* Panel5;
    TOrvDrvComboBox* DrvComboBox1;
    QLabel* StaticText1;
    QLabel* StaticText2;
    TListView* ListView1;
    TListView* ListView2;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;
    TImageList ImageList1;

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormResize();
    void Panel4Resize();
    void Panel5Resize();
    void ListView1Enter();
    void ListView2Enter();
    void PaneEntered(int Pane);
    void ListView1KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void ListView1KeyPress(QChar Key);
    void ListView2KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void ListView2KeyPress(QChar Key);
    void ListView1ColumnClick(int Column);
    void ListView2ColumnClick(int Column);
    void SelectAll2(TListView* Pane);
    void Inverse2(TListView* Pane);
    void SetStyle(TListView* Pane, int Style);
    void ResetIconCache();
    bool EngineConnected() const;
    void RefreshLocal();
    void LanceApp();
    void Voir(const QString& Name);

    TFtpFrame* Frame;
    bool Shown = false;
};
