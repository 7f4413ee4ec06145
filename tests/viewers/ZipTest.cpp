// The zip-contents viewer: its rows, columns and layout, and an archive it cannot read.
#include "ViewerFixture.h"
#include "ZipBytes.h"

#include "viewers/ShowViewer.h"
#include "viewers/Zip.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class ZipTest : public ViewerTest {
protected:
    // Restores the default locale, so a test that sets one, such as the French one below, cannot
    // change the formatting that later tests see.
    void TearDown() override { QLocale::setDefault(Saved); }

    // Gives the texts of the five columns of row Index, name first; the row must exist.
    static QStringList Row(const TZip& Viewer, int Index) {
        QStringList Texts;
        for (int Column = 0; Column < 5; ++Column)
            Texts << Viewer.ListView1->topLevelItem(Index)->text(Column);
        return Texts;
    }

    // A default-constructed QLocale copies the default locale at the time the fixture is built,
    // before any test body runs.
    const QLocale Saved;
};

// A name ending in a slash shows an empty last component, and backslashes split names just as
// slashes do, as the expected texts show.
TEST_F(ZipTest, RowsShowTheLastComponentOfEachNameInArchiveOrder) {
    TZipBytes Bytes;
    for (const char* Name : {"docs/", "docs/readme.txt", "top.txt", "old\\style\\name.txt"})
        Bytes.Add({Name, ""});
    TZip Viewer;
    Viewer.Init(Write("docs.zip", Bytes.Archive()));
    ASSERT_EQ(Viewer.ListView1->topLevelItemCount(), 4);
    const char* Expected[] = {"", "readme.txt", "top.txt", "name.txt"};
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(Viewer.ListView1->topLevelItem(I)->text(0), Expected[I]) << I;
    EXPECT_EQ(Viewer.ZipFile1.FileCount(), 4);
    EXPECT_EQ(Viewer.FileName, Path("docs.zip"));
}

// The value 9876543210 needs more than 32 bits, so the size column is formatted from a 64-bit
// value; each locale brings its own date, time and digit grouping.
TEST_F(ZipTest, DateTimeAndSizesAreWrittenInTheLocale) {
    ZipFile Entry;
    Entry.Name = "a/b.txt";
    Entry.Date = DosDate(2003, 1, 17);
    Entry.Time = DosTime(20, 32, 34);
    Entry.CompressedSize = 1234567;
    Entry.UncompressedSize = 9876543210;
    const QString Narrow(QChar(0x202F)); // the French thousands separator
    const struct {
        QLocale Locale;
        QStringList Row;
    } Cases[] = {
        {QLocale(QLocale::French, QLocale::France),
         {"b.txt", "17/01/2003", "20:32:34", "1" + Narrow + "234" + Narrow + "567",
          "9" + Narrow + "876" + Narrow + "543" + Narrow + "210"}},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"b.txt", "1/17/03", "8:32:34 PM", "1,234,567", "9,876,543,210"}},
        {QLocale(QLocale::German, QLocale::Germany),
         {"b.txt", "17.01.03", "20:32:34", "1.234.567", "9.876.543.210"}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ZipRowTexts(Entry, Case.Locale), Case.Row) << Case.Locale.name().toStdString();
}

// Only the date and time columns go empty: the size column of this zero-sized entry still shows 0.
TEST_F(ZipTest, DatesAndTimesThatCannotExistShowEmpty) {
    ZipFile Entry;
    Entry.Date = 0;      // month 0, day 0
    Entry.Time = 0xFFFF; // 31:63:62
    const QStringList Texts = ZipRowTexts(Entry, QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(Texts[1], "");
    EXPECT_EQ(Texts[2], "");
    EXPECT_EQ(Texts[3], "0");
}

TEST_F(ZipTest, AnEntryOf17January2003ShowsItsDateAndTimeInTheWindow) {
    // The window formats its rows with the default locale here; the 1500 stored bytes make both
    // size columns read 1 500, with a narrow no-break space between the groups.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    TZipBytes Bytes;
    Bytes.Add({"docs/readme.txt", QByteArray(1500, 'r'), DosDate(2003, 1, 17), DosTime(20, 32, 34)});
    TZip Viewer;
    Viewer.Init(Write("dated.zip", Bytes.Archive()));
    ASSERT_EQ(Viewer.ListView1->topLevelItemCount(), 1);
    const QString Thousands = "1" + QString(QChar(0x202F)) + "500";
    EXPECT_EQ(Row(Viewer, 0), (QStringList{"readme.txt", "17/01/2003", "20:32:34", Thousands, Thousands}));
    // Size cells are right-aligned in the rows, as they are in the header.
    EXPECT_EQ(Viewer.ListView1->topLevelItem(0)->textAlignment(3) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(Viewer.ListView1->topLevelItem(0)->textAlignment(4) & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(ZipTest, WindowHasItsColumnsAndFixedLayout) {
    ZipFile Late;
    Late.Time = DosTime(23, 59, 58);
    TZip Viewer;
    EXPECT_EQ(Viewer.windowTitle(), "Zip");
    EXPECT_EQ(Viewer.size(), QSize(536, 343));
    EXPECT_EQ(Viewer.minimumSize(), Viewer.maximumSize()); // a fixed dialog frame
    QTreeWidgetItem* Header = Viewer.ListView1->headerItem();
    const char* Captions[] = {"Nom", "Date", "Heure", "Comp.", "Taille"};
    // Column 2 has no fixed width; only its lower bound is checked below.
    const int Widths[] = {200, 100, 0, 80, 80};
    for (int Column = 0; Column < 5; ++Column) {
        EXPECT_EQ(Header->text(Column), Captions[Column]);
        if (Column != 2) {
            EXPECT_EQ(Viewer.ListView1->columnWidth(Column), Widths[Column]);
        }
    }
    // "Heure" is 60 pixels wide, or wider when the font needs it to show a whole time.
    const int Time = Viewer.ListView1->fontMetrics().horizontalAdvance(ZipRowTexts(Late, ViewerLocale())[2]);
    EXPECT_GE(Viewer.ListView1->columnWidth(2), std::max(60, Time));
    EXPECT_EQ(Header->textAlignment(3) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_FALSE(Viewer.ListView1->header()->sectionsClickable());
    EXPECT_EQ(Viewer.Button1->text(), "Fermer");
    EXPECT_EQ(Viewer.Button1->geometry(), QRect(423, 4, 75, 25));
    EXPECT_EQ(Viewer.ListView1->geometry(), QRect(0, 33, 536, 310));
}

TEST_F(ZipTest, ShownModallyWithItsRows) {
    TZipBytes Bytes;
    for (const char* Name : {"un.txt", "deux.txt", "trois.txt"})
        Bytes.Add({Name, "x"});
    int Rows = -1;
    // The scripted answer runs while the dialog is modal, reads its row count and closes it with
    // mrCancel; ShowViewer must still report success, with one window shown and no message.
    Script.AnswerModal([&Rows](QDialog& Window) {
        Rows = static_cast<TZip&>(Window).ListView1->topLevelItemCount();
        return int(mrCancel);
    });
    EXPECT_TRUE(ShowViewer<TZip>(Write("trois.zip", Bytes.Archive())));
    EXPECT_EQ(Rows, 3);
    EXPECT_EQ(WindowsShown(), 1);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
