// The help commands of the frame and the help window they open.
#include "FrameFixture.h"

#include "app/HelpViewer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>

// F1 pressed on an open menu must bring up the topic of that menu, and ModeMenu shares topic 7
// with "Outils". Asked staying empty shows that the copied help file loaded without an error box.
TEST_F(FrameTest, F1OnAMenuShowsItsTopic) {
    CopyShippedHelp();
    Form->show();
    const std::vector<std::pair<QMenu*, int>> Menus = {
        {Form->FichierMenu, 3}, {Form->EditionMenu, 4},     {Form->LocalMenu, 5}, {Form->HoteMenu, 6},
        {Form->OutilsMenu, 7},  {Form->UtilitairesMenu, 8}, {Form->AideMenu, 9},  {Form->ModeMenu, 7}};
    for (const auto& [Menu, Context] : Menus) {
        QKeyEvent F1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(Menu, &F1);
        EXPECT_EQ(Form->HelpViewer()->CurrentContext(), Context) << Menu->title().toStdString();
    }
    QKeyEvent F1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // Local is sent again at the end so the page can be checked against a known topic, "Menu
    // Local", which describes the "Petites icônes" view.
    QCoreApplication::sendEvent(Form->LocalMenu, &F1);
    THelpViewer* Viewer = Form->HelpViewer();
    EXPECT_TRUE(Viewer->isVisible());
    EXPECT_EQ(Viewer->CurrentTitle(), "Menu Local");
    EXPECT_TRUE(Viewer->Page->toPlainText().contains("Petites icônes"));
    EXPECT_TRUE(Script.Asked.empty());
}

// The index opens the contents tab on topic 1. The list has at least eight entries: the contents
// topic and the seven menu topics.
TEST_F(FrameTest, IndexShowsTheContentsInOneReusedWindow) {
    CopyShippedHelp();
    Form->show();
    Form->IndexItem->trigger();
    THelpViewer* Viewer = Form->HelpViewer();
    ASSERT_TRUE(Viewer->isVisible());
    EXPECT_EQ(Viewer->Tabs->currentIndex(), 0);
    ASSERT_GE(Viewer->ContentsList->count(), 8);
    EXPECT_EQ(Viewer->ContentsList->item(0)->text(), "Sommaire");
    EXPECT_EQ(Viewer->CurrentContext(), 1);

    // A link of the contents leads to its topic.
    Viewer->Page->anchorClicked(QUrl("topic:6"));
    // A "topic:n" link moves the same page to topic n, here 6, "Menu Hôte".
    EXPECT_EQ(Viewer->CurrentTitle(), "Menu Hôte");

    Form->UtiliserAideItem->trigger();
    // The second help command reuses the viewer the first one opened instead of making a new one.
    EXPECT_EQ(Form->HelpViewer(), Viewer);
    EXPECT_EQ(Viewer->CurrentTitle(), "Comment utiliser l'aide");
    EXPECT_TRUE(Viewer->Page->toPlainText().contains("Index"));
}

TEST_F(FrameTest, SearchOpensWithAnEmptyKeyAndFiltersAsOneTypes) {
    CopyShippedHelp();
    Form->show();
    // The search opens on tab 1 with an empty key, so every keyword is listed, more than twenty in
    // the shipped file.
    Form->RechercheAideItem->trigger();
    THelpViewer* Viewer = Form->HelpViewer();
    ASSERT_TRUE(Viewer->isVisible());
    EXPECT_EQ(Viewer->Tabs->currentIndex(), 1);
    EXPECT_TRUE(Viewer->KeyEdit->text().isEmpty());
    const int Everything = Viewer->KeywordList->count();
    EXPECT_GT(Everything, 20);

    // Each change to the key filters the list at once: "calc" leaves only "calculatrice", and
    // activating it opens topic 8.
    Viewer->KeyEdit->setText("calc");
    ASSERT_EQ(Viewer->KeywordList->count(), 1);
    EXPECT_EQ(Viewer->KeywordList->item(0)->text(), "calculatrice");
    Viewer->KeywordList->itemActivated(Viewer->KeywordList->item(0));
    EXPECT_EQ(Viewer->CurrentContext(), 8);

    Viewer->KeyEdit->setText("zzz");
    EXPECT_EQ(Viewer->KeywordList->count(), 0);
    Viewer->KeyEdit->clear();
    // A key that matches nothing empties the list, and clearing the key brings back the full
    // count.
    EXPECT_EQ(Viewer->KeywordList->count(), Everything);
}

// Nothing has been copied into the start folder, so the index command gives one "Erreur" box with
// the full help path and the viewer stays hidden.
TEST_F(FrameTest, MissingHelpFileGivesAnErrorBox) {
    Form->show();
    Form->IndexItem->trigger();
    ASSERT_EQ(Script.Asked.size(), 1u);
    EXPECT_EQ(Script.Asked[0].Caption, "Erreur");
    EXPECT_EQ(Script.Asked[0].Text, "Fichier d'aide introuvable : " + StartPath + "/RovovAvi.hlp");
    EXPECT_FALSE(Form->HelpViewer()->isVisible());
}
