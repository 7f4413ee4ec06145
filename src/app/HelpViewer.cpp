#include "app/HelpViewer.h"

#include "platform/gui/DialogService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const GuideTitle = "Comment utiliser l'aide";

const char* const GuideHtml =
    "<h2>Comment utiliser l'aide</h2>"
    "<p>La fenêtre d'aide présente à gauche deux onglets et à droite la rubrique choisie.</p>"
    "<ul>"
    "<li><b>Sommaire</b> : la liste des rubriques du fichier d'aide. Cliquez sur un titre pour "
    "afficher sa rubrique.</li>"
    "<li><b>Index</b> : tapez le début d'un mot clé ; la liste ne garde que les mots qui commencent "
    "ainsi. Cliquez sur un mot, ou appuyez sur Entrée, pour afficher la rubrique qui en parle.</li>"
    "<li>Les mots soulignés d'une rubrique mènent à une autre rubrique.</li>"
    "</ul>"
    "<p>Dans la fenêtre principale, appuyez sur F1 pendant qu'un menu est ouvert pour afficher "
    "l'aide de ce menu. Le menu Aide donne le sommaire (Index), la recherche par mot clé "
    "(Rechercher...) et ce guide (Utiliser l'aide).</p>"
    "<p>La fenêtre d'aide reste ouverte à côté du programme ; fermez-la quand vous n'en avez plus "
    "besoin.</p>";

constexpr int ContextRole = Qt::UserRole;

} // namespace

THelpViewer::THelpViewer(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    setWindowTitle("Aide de Dodad Ftp");
    resize(720, 480);

    Tabs = new QTabWidget;
    ContentsList = new QListWidget;
    Tabs->addTab(ContentsList, "&Sommaire");

    auto* IndexPage = new QWidget;
    auto* IndexLayout = new QVBoxLayout(IndexPage);
    auto* KeyLabel = new QLabel("&Tapez le mot à rechercher :");
    KeyEdit = new QLineEdit;
    KeyLabel->setBuddy(KeyEdit);
    KeywordList = new QListWidget;
    IndexLayout->addWidget(KeyLabel);
    IndexLayout->addWidget(KeyEdit);
    IndexLayout->addWidget(KeywordList);
    Tabs->addTab(IndexPage, "&Index");

    Page = new QTextBrowser;
    Page->setOpenLinks(false);

    auto* Split = new QSplitter;
    Split->addWidget(Tabs);
    Split->addWidget(Page);
    Split->setStretchFactor(1, 1);
    Split->setSizes({240, 480});
    auto* Layout = new QHBoxLayout(this);
    Layout->addWidget(Split);

    auto ShowItem = [this](QListWidgetItem* Item) {
        if (Item) DisplayTopic(Item->data(ContextRole).toInt());
    };
    connect(ContentsList, &QListWidget::itemActivated, this, ShowItem);
    connect(ContentsList, &QListWidget::itemClicked, this, ShowItem);
    connect(KeywordList, &QListWidget::itemActivated, this, ShowItem);
    connect(KeywordList, &QListWidget::itemClicked, this, ShowItem);
    connect(KeyEdit, &QLineEdit::textChanged, this, [this](const QString& Key) { FilterKeywords(Key); });
    connect(KeyEdit, &QLineEdit::returnPressed, this, [this, ShowItem] {
        if (KeywordList->count() > 0) ShowItem(KeywordList->item(0));
    });
    connect(Page, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) {
        if (Url.scheme() == "topic") DisplayTopic(Url.path().toInt());
    });
}

bool THelpViewer::Open(const QString& FileName) {
    QString Error;
    if (!File.Load(FileName, Error)) {
        Dialogs().MessageDlg(Error, mtError, mbOK);
        return false;
    }
    FillContents();
    FilterKeywords(KeyEdit->text());
    return true;
}

void THelpViewer::FillContents() {
    ContentsList->clear();
    for (const THelpTopic& Topic : File.Topics()) {
        auto* Item = new QListWidgetItem(Topic.Title, ContentsList);
        Item->setData(ContextRole, Topic.Context);
    }
}

// Keywords that begin with what was typed, case aside; a keyword of several topics names each.
void THelpViewer::FilterKeywords(const QString& Key) {
    KeywordList->clear();
    const std::vector<THelpKeyword> All = File.Keywords();
    for (size_t I = 0; I < All.size(); ++I) {
        const THelpKeyword& Entry = All[I];
        if (!Entry.Keyword.startsWith(Key.trimmed(), Qt::CaseInsensitive)) continue;
        const bool Shared = (I > 0 && All[I - 1].Keyword == Entry.Keyword) ||
                            (I + 1 < All.size() && All[I + 1].Keyword == Entry.Keyword);
        QString Text = Entry.Keyword;
        if (Shared) Text += QString(" (%1)").arg(File.Topic(Entry.Context)->Title);
        auto* Item = new QListWidgetItem(Text, KeywordList);
        Item->setData(ContextRole, Entry.Context);
    }
}

void THelpViewer::DisplayTopic(int Context) {
    const THelpTopic* Topic = File.Topic(Context);
    if (!Topic) return;
    Current = Context;
    CurrentHeading = Topic->Title;
    Page->setHtml(HelpBodyHtml(File, *Topic));
    for (int Row = 0; Row < ContentsList->count(); ++Row)
        if (ContentsList->item(Row)->data(ContextRole).toInt() == Context) ContentsList->setCurrentRow(Row);
}

// Centred on the frame the first time; after that where the user left it.
void THelpViewer::Present() {
    if (!Placed && parentWidget()) {
        move(parentWidget()->window()->geometry().center() - rect().center());
        Placed = true;
    }
    show();
    raise();
    activateWindow();
}

bool THelpViewer::ShowContents(const QString& FileName) {
    if (!Open(FileName)) return false;
    Tabs->setCurrentIndex(0);
    if (!File.Topics().empty()) DisplayTopic(File.Topics().front().Context);
    Present();
    ContentsList->setFocus();
    return true;
}

bool THelpViewer::ShowSearch(const QString& FileName, const QString& Key) {
    if (!Open(FileName)) return false;
    Tabs->setCurrentIndex(1);
    KeyEdit->setText(Key);
    FilterKeywords(Key);
    Present();
    KeyEdit->setFocus();
    return true;
}

bool THelpViewer::ShowTopic(const QString& FileName, int Context) {
    if (!Open(FileName)) return false;
    if (!File.Topic(Context)) {
        Dialogs().MessageDlg(QString("Aucune rubrique d'aide ne porte le numéro %1.").arg(Context), mtError,
                             mbOK);
        return false;
    }
    DisplayTopic(Context);
    Tabs->setCurrentIndex(0);
    Present();
    return true;
}

void THelpViewer::ShowHelpOnHelp() {
    Current = 0;
    CurrentHeading = GuideTitle;
    ContentsList->clearSelection();
    Page->setHtml(GuideHtml);
    Present();
}
