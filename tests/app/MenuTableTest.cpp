// Every menu item and toolbar button as the frame shows them at start: caption, hint, key, state.
#include "FrameFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// One flattened menu entry; the defaulted == compares all seven fields, so EXPECT_EQ can check a
// whole row at once and reports a mismatch on any field.
struct TRow {
    QString Menu;
    QString Caption; // "-" for a separator
    QString Hint;
    QString Key;
    // The defaults (enabled, not radio, unchecked) are what the On helper writes out explicitly;
    // Off and Radio override them.
    bool Enabled = true;
    bool Radio = false;
    bool Checked = false;

    bool operator==(const TRow&) const = default;
};

// Lets gtest print a failing TRow as text, e.g. "&Fichier | &Quitter | Quitter l'application |
// Alt+X | on", instead of a byte dump.
std::ostream& operator<<(std::ostream& Out, const TRow& Row) {
    return Out << Row.Menu.toStdString() << " | " << Row.Caption.toStdString() << " | "
               << Row.Hint.toStdString() << " | " << Row.Key.toStdString() << " | "
               << (Row.Enabled ? "on" : "off") << (Row.Radio ? ", radio" : "")
               << (Row.Checked ? ", checked" : "");
}

// The row Walk records for any separator: caption "-", no hint or key, enabled and unchecked. Walk
// never reads a separator's own state, so these fixed values are the only ones that can match.
TRow Sep(const QString& Menu) {
    return {Menu, "-", "", "", true, false, false};
}
// Key defaults to an empty string, which is what an item without a shortcut yields from
// shortcut().toString().
TRow On(const QString& Menu, const QString& Caption, const QString& Hint, const QString& Key = {}) {
    return {Menu, Caption, Hint, Key, true, false, false};
}
TRow Off(const QString& Menu, const QString& Caption, const QString& Hint, const QString& Key = {}) {
    return {Menu, Caption, Hint, Key, false, false, false};
}
// Radio items never carry a key here, so only their enabled and checked flags vary.
TRow Radio(const QString& Menu, const QString& Caption, const QString& Hint, bool Enabled, bool Checked) {
    return {Menu, Caption, Hint, "", Enabled, true, Checked};
}

// Rows are in the order Walk produces them: each top menu in turn, and a submenu's items right
// after the item that opens it (e.g. "&Enregistrer", then the two rows under FE). Built once and
// kept for later calls.
const std::vector<TRow>& ExpectedRows() {
    // A submenu's path is its parent's caption, "/", then its own caption, exactly as Walk joins
    // them.
    static const QString F = "&Fichier", FE = "&Fichier/&Enregistrer", E = "&Edition", L = "&Local",
                         H = "&Hôte", O = "&Outils", OM = "&Outils/&Mode de transfert", U = "&Utilitaires",
                         A = "&Aide";
    static const std::vector<TRow> Rows = {
        On(F, "&Nouveau dossier...", "Nouveau dossier"),
        On(F, "&Ouvrir file d'attente...", "Ouvrir une file d'attente"),
        Sep(F),
        On(F, "&Connecter", "connecter à l'hôte"),
        Off(F, "&Arrêter", "Arrêter le transfert"),
        Off(F, "&Déconnecter", "Deconnecte du serveur"),
        On(F, "Connerter à une &Url", "Connecter à une Url"),
        Sep(F),
        On(F, "&Enregistrer", "Enregistrer le journal"),
        On(FE, "&Journal", "Enregistrer le journal"),
        On(FE, "&File d'attente", "Enregistrer la file d'attente"),
        On(F, "&Rechercher...", "Rechercher fichier"),
        Sep(F),
        On(F, "&Propriétés", "Propriétés du fichier"),
        Sep(F),
        On(F, "&Quitter", "Quitter l'application", "Alt+X"),

        On(E, "&Sélectionner tout", "Sélectionner tous les fihciers", "Ctrl+A"),
        On(E, "&Inverser la sélection", "Inverser la sélection"),
        On(E, "&Taille de la sélection", "Taille des fichiers sélectionnés", "F6"),
        Sep(E),
        On(E, "&Copier le journal", "Copier la sélection dans le presse-papiers"),
        On(E, "&Ajouter à file d'attente", "Ajouter le fichier à la file d'attente"),
        On(E, "&Vider file d'attente", "Vider a file d'attente"),
        Sep(E),
        On(E, "C&hercher chaîne...", "Chercher chaîne dans fichiers sélectionnés"),
        On(E, "C&omparer répertoires", "Compare le répertoire actif à l'autre"),

        On(L, "&Actualiser", "Actualiser l'affichage"),
        On(L, "&Filtre...", "Filtre des fichiers"),
        On(L, "&Voir fichier       Entrée", "Voir fichier"),
        On(L, "&Effacer", "Effacer fichier"),
        On(L, "Re&nommer...", "Renommer fichier"),
        On(L, "&Infos dossier", "Informations sur le dossier"),
        Sep(L),
        Radio(L, "&Petites icônes", "Vue petites icônes", true, false),
        Radio(L, "&Liste", "Vue liste", true, false),
        Radio(L, "&Détails", "Vue détails", true, true),
        Sep(L),
        On(L, "&Envoyer fichier(s)", "Envoyer les fichiers sélectionnés", "Ctrl+E"),
        On(L, "&Reprendre envoi", "Reprise sur incident"),
        On(L, "En&voyer file d'attente", "Envoyer les fichiers mis en file d'attente"),

        Off(H, "&Actualiser", "Actualiser l'affichage"),
        Off(H, "&Filtre...", "Filtre des fichiers"),
        Off(H, "&Voir fichier                    Entrée", "Voir le fichier"),
        Off(H, "&Effacer", "Effacer fichier"),
        Off(H, "Re&nommer...", "Renommer fichier"),
        Off(H, "&Infos dossier", "Informations sur le dossier"),
        Off(H, "&Nouveau dossier", "Nouveau dossier"),
        Sep(H),
        Radio(H, "&Petites icônes", "Vue petites icônes", false, false),
        Radio(H, "&Liste", "Vue liste", false, false),
        Radio(H, "&Détails", "Vue détails", false, true),
        Sep(H),
        Off(H, "&Télécharger fichier(s)", "Recevoir les fchiers sélectionnés", "Ctrl+R"),
        Off(H, "&Reprendre téléchargement", "Reprise après incident"),
        Off(H, "Té&lécharger file d'attente", "Télécharger les fichiers mis en file d'attente"),

        On(O, "&Paramètres", "Paramètres utilisateur"),
        On(O, "&Extensions ascii", "Définier les extensions ascii"),
        On(O, "&Mode de transfert", "Mode de transfert"),
        Radio(OM, "&Selon extension", "Choix automatique selon l'extension", true, true),
        Radio(OM, "&Ascii", "Ascii", true, false),
        Radio(OM, "&Binaire", "Binaire", true, false),
        On(O, "&Options", "Options des fichiers"),
        On(O, "&Liste des transferts", "Liste des transferts"),
        On(O, "&File d'attente", "Fichiers en file d'attente"),
        On(O, "&Commandes ftp", "Intervention directe sur le serveur"),

        On(U, "&Horloge", "Horloge"),
        On(U, "&Calendrier", "Calendrier perpétuel"),
        On(U, "C&alculatrice", "Calculatrice"),
        On(U, "&Bloc-notes", "Bloc-notes"),

        On(A, "&Index", "Sommaire de l'aide"),
        On(A, "&Rechercher...", "Rechercher dans l'aide"),
        On(A, "&Utiliser l'aide", "Comment utiliser l'aide "),
        Sep(A),
        On(A, "&A propos", "Informations sur le logiciel, version"),
    };
    return Rows;
}

// Depth-first walk of one menu, appending a row per action to Rows; Path names the menu the action
// sits in.
void Walk(const QString& Path, const QMenu& Menu, std::vector<TRow>& Rows) {
    for (const QAction* Item : Menu.actions()) {
        if (Item->isSeparator()) {
            Rows.push_back(Sep(Path));
            continue;
        }
        // A radio item is checkable and belongs to an exclusive group.
        const bool IsRadio = Item->isCheckable() && Item->actionGroup() && Item->actionGroup()->isExclusive();
        // Any checkable item outside an exclusive group fails here, so plain check items are not
        // allowed in these menus. The message names the offending item.
        EXPECT_EQ(Item->isCheckable(), IsRadio) << Item->text().toStdString();
        // PortableText gives a fixed English spelling such as "Ctrl+A" or "Alt+X", so the expected
        // keys do not depend on the platform or locale.
        Rows.push_back({Path, Item->text(), Item->statusTip(),
                        Item->shortcut().toString(QKeySequence::PortableText), Item->isEnabled(), IsRadio,
                        Item->isChecked()});
        // The submenu is walked after its own row has been pushed, which puts its items directly
        // below that row.
        if (Item->menu()) Walk(Path + "/" + Item->text(), *Item->menu(), Rows);
    }
}

} // namespace

// Compares every menu row, in order, against the expected table.
TEST_F(FrameTest, MenusShowEveryItemAsTabled) {
    std::vector<TRow> Rows;
    QStringList Menus;
    // Each top-level action of the menu bar must open a menu; ASSERT stops the test at the first
    // one that does not, since Walk would dereference its menu.
    for (const QAction* Top : Form->SDIAppMenu->actions()) {
        Menus << Top->text();
        ASSERT_TRUE(Top->menu());
        Walk(Top->text(), *Top->menu(), Rows);
    }
    // The top-level captions are checked on their own, so a renamed or reordered menu shows up as
    // one clear failure.
    EXPECT_EQ(Menus,
              QStringList({"&Fichier", "&Edition", "&Local", "&Hôte", "&Outils", "&Utilitaires", "&Aide"}));
    const std::vector<TRow>& Expected = ExpectedRows();
    // Sizes must match before the element-wise loop, which indexes both vectors with the same I.
    // Each failing row is reported with its index.
    ASSERT_EQ(Rows.size(), Expected.size());
    for (size_t I = 0; I < Rows.size(); ++I)
        EXPECT_EQ(Rows[I], Expected[I]) << "row " << I;
}

// For each of the three groups, the group's action list must equal the three items exactly and in
// that order, so no group holds an extra or foreign action.
TEST_F(FrameTest, RadioItemsFormThreeGroupsOfThree) {
    const std::vector<std::vector<QAction*>> Groups = {
        {Form->PetitesIcones1Item, Form->Liste1Item, Form->Details1Item},
        {Form->PetitesIcones2Item, Form->Liste2Item, Form->Details2Item},
        {Form->SelonExtensionItem, Form->AsciiItem, Form->BinaireItem}};
    for (const auto& Group : Groups) {
        ASSERT_TRUE(Group[0]->actionGroup());
        EXPECT_EQ(Group[0]->actionGroup()->actions(), QList<QAction*>(Group.begin(), Group.end()));
    }
}

// Eleven toolbar entries are expected: nine buttons and two separators.
TEST_F(FrameTest, ToolbarShowsNineButtonsInThreeGroups) {
    // A null Button marks a separator; its Hint and Enabled values are never read.
    struct TButton {
        QToolButton* Button;
        QString Hint;
        bool Enabled;
    };
    const std::vector<TButton> Expected = {
        {Form->OpenBtn, "Connecter", true},
        {Form->StopBtn, "Arrêter", false},
        {Form->SpeedButton1, "Déconnecter", false},
        {nullptr, "-", true},
        {Form->SpeedButton2(), "Envoyer", false},
        {Form->SpeedButton3(), "Recevoir", false},
        {nullptr, "-", true},
        {Form->SpeedButton10, "Actualiser l'affichage", true},
        {Form->SpeedButton5, "Voir fichier", true},
        {Form->SpeedButton4, "Effacer fichier", false},
        {Form->SpeedButton6, "Répertoire parent", true},
    };
    // The toolbar's actions include its separators; widgetForAction maps every other action to the
    // button shown for it.
    const QList<QAction*> Actions = Form->SpeedPanel->actions();
    // Expected.size() is a size_t and is cast so both sides share QList's index type.
    ASSERT_EQ(Actions.size(), qsizetype(Expected.size()));
    for (qsizetype I = 0; I < Actions.size(); ++I) {
        const TButton& Want = Expected[size_t(I)];
        if (!Want.Button) {
            EXPECT_TRUE(Actions[I]->isSeparator()) << I;
            continue;
        }
        // Checks that the I-th toolbar action is shown by the expected button, which pins both the
        // order and the identity of each button.
        EXPECT_EQ(Form->SpeedPanel->widgetForAction(Actions[I]), Want.Button) << I;
        // The tooltip and the status-bar hint must both be the same text.
        EXPECT_EQ(Want.Button->toolTip(), Want.Hint);
        EXPECT_EQ(Want.Button->statusTip(), Want.Hint);
        EXPECT_EQ(Want.Button->isEnabled(), Want.Enabled) << Want.Hint.toStdString();
        // Every button must be 25 by 25; the panel's height of 33 is checked once after the loop.
        EXPECT_EQ(Want.Button->size(), QSize(25, 25));
        EXPECT_TRUE(Want.Button->autoRaise());
        EXPECT_FALSE(Want.Button->icon().isNull()) << Want.Hint.toStdString();
    }
    EXPECT_EQ(Form->SpeedPanel->height(), 33);
}
