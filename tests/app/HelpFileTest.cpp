// The help file reader and the help file shipped with the program.
#include "app/HelpFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Covers a comment before the first topic, keywords split on ';' with the spaces trimmed and
// "local" given twice, a known and an unknown [[n]] link, a list item continued by an indented
// line, a two-line paragraph and '<' '>' that must be escaped.
const char* const Sample = "# comment before any topic\n"
                           "@topic 1 Sommaire\n"
                           "@keywords sommaire; Aide\n"
                           "Voir [[5]] et [[42]].\n"
                           "\n"
                           "@topic 5 Menu Local\n"
                           "@keywords local;  Effacer ; local\n"
                           "\n"
                           "- Actualiser : relit le dossier.\n"
                           "  Suite de l'élément.\n"
                           "- Effacer <tout>\n"
                           "Un paragraphe\n"
                           "sur deux lignes.\n"
                           "\n";

// One "context title" string per topic, in the order Topics() gives.
QStringList Titles(const THelpFile& File) {
    QStringList List;
    for (const THelpTopic& Topic : File.Topics())
        List << QString("%1 %2").arg(Topic.Context).arg(Topic.Title);
    return List;
}

} // namespace

TEST(HelpFile, ReadsTopicsKeywordsAndBodies) {
    THelpFile File;
    File.Parse(Sample);
    EXPECT_EQ(Titles(File), QStringList({"1 Sommaire", "5 Menu Local"}));
    const THelpTopic* Local = File.Topic(5);
    ASSERT_TRUE(Local);
    // The spaces around "Effacer" are trimmed and the second "local" is dropped.
    EXPECT_EQ(Local->Keywords, QStringList({"local", "Effacer"}));
    // Of the nine lines after "@topic 5", the keywords line and the blank lines before and after
    // the body are dropped, which leaves the two list items, the continuation and the two
    // paragraph lines.
    EXPECT_EQ(Local->Body.size(), 5); // blank lines around the body are dropped
    EXPECT_EQ(File.Topic(1)->Body, QStringList{"Voir [[5]] et [[42]]."});
    EXPECT_EQ(File.Topic(2), nullptr);
}

TEST(HelpFile, KeywordsAreSortedWithTheirTopics) {
    THelpFile File;
    File.Parse(Sample);
    QStringList Keys;
    for (const THelpKeyword& Key : File.Keywords())
        Keys << QString("%1=%2").arg(Key.Keyword).arg(Key.Context);
    // One entry per keyword and topic; "local" appears once although topic 5 lists it twice.
    EXPECT_EQ(Keys, QStringList({"Aide=1", "Effacer=5", "local=5", "sommaire=1"}));
}

TEST(HelpFile, BodyBecomesHtmlWithLinksListsAndEscapes) {
    THelpFile File;
    File.Parse(Sample);
    // [[5]] becomes a link that shows the title of topic 5, and [[42]], which names no topic,
    // stays as plain text.
    EXPECT_EQ(HelpBodyHtml(File, *File.Topic(1)),
              "<h2>Sommaire</h2><p>Voir <a href=\"topic:5\">Menu Local</a> et [[42]].</p>");
    // The indented line joins its list item with a single space, the two paragraph lines join in
    // the same way, and "<tout>" is escaped.
    EXPECT_EQ(HelpBodyHtml(File, *File.Topic(5)),
              "<h2>Menu Local</h2><ul><li>Actualiser : relit le dossier. Suite de l'élément.</li>"
              "<li>Effacer &lt;tout&gt;</li></ul><p>Un paragraphe sur deux lignes.</p>");
}

// Damaged input keeps what it can. Text with no valid topic gives none. "@topic" with no number,
// with "x", with -3 or written "@topicz" is rejected. CRLF and lone CR line ends work. A missing
// title becomes "Rubrique 7", and a second topic 7 is dropped in favour of the first. Bytes that
// are not valid UTF-8, control characters and a keywords line of only ';' do not stop the topic.
TEST(HelpFile, DamagedTextGivesWhatItCan) {
    struct TCase {
        QString Text;
        QStringList Expected;
    };
    const std::vector<TCase> Cases = {
        {"", {}},
        {"no topic at all\n@keywords orphan\n", {}},
        {"@topic\n@topic x Titre\nbody\n@topic -3 Moins\n@topicz 4 Collé\n", {}},
        {"@topic 7\r\nCRLF body\r\n@topic 7 Doublon\r\n@topic 8 Huit\r", {"7 Rubrique 7", "8 Huit"}},
        {QString::fromUtf8("@topic 2 Caf\xff\xfe\n\x01\x02\n@keywords ;;;\n"),
         {QString::fromUtf8("2 Caf\xff\xfe")}},
    };
    for (const TCase& Case : Cases) {
        THelpFile File;
        File.Parse(Case.Text);
        EXPECT_EQ(Titles(File), Case.Expected) << Case.Text.toStdString();
        // Every topic that survives, even one with no body, must still give some HTML.
        for (const THelpTopic& Topic : File.Topics())
            EXPECT_FALSE(HelpBodyHtml(File, Topic).isEmpty());
    }
}

// The error names the full path in French, and a folder path fails just as a missing file does.
TEST(HelpFile, MissingFileIsReportedInFrench) {
    QTemporaryDir Dir;
    THelpFile File;
    QString Error;
    const QString Missing = Dir.filePath("RovovAvi.hlp");
    EXPECT_FALSE(File.Load(Missing, Error));
    EXPECT_EQ(Error, "Fichier d'aide introuvable : " + Missing);
    EXPECT_FALSE(File.Load(Dir.path(), Error)); // a folder is no help file
}

// The shipped file must have contents topic 1 and topics 3 to 9, one per menu in menu-bar order.
// Every topic needs keywords, and no [[n]] may point to a topic that does not exist.
TEST(HelpFile, ShippedFileHasTheContentsAndOneTopicPerMenu) {
    const QString Shipped = qEnvironmentVariable("DODAD_SOURCE_DIR") + "/data/RovovAvi.hlp";
    THelpFile File;
    QString Error;
    ASSERT_TRUE(File.Load(Shipped, Error)) << Error.toStdString();
    ASSERT_TRUE(File.Topic(1));
    const QStringList Menus = {"Fichier", "Edition", "Local", "Hôte", "Outils", "Utilitaires", "Aide"};
    for (int Context = 3; Context <= 9; ++Context) {
        const THelpTopic* Topic = File.Topic(Context);
        ASSERT_TRUE(Topic) << Context;
        // Menus[Context - 3] pairs topic 3 with "Fichier" and topic 9 with "Aide".
        EXPECT_TRUE(Topic->Title.contains(Menus[Context - 3])) << Topic->Title.toStdString();
        EXPECT_FALSE(Topic->Keywords.isEmpty()) << Context;
        EXPECT_FALSE(Topic->Body.isEmpty()) << Context;
    }
    for (const THelpTopic& Topic : File.Topics()) {
        EXPECT_FALSE(Topic.Keywords.isEmpty()) << Topic.Context;
        EXPECT_FALSE(HelpBodyHtml(File, Topic).contains("[[")) << "dangling link in " << Topic.Context;
    }
}
