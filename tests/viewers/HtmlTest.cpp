// The HTML viewer: a local page with its fonts and settings, links, and no network at all.
#include "ViewerFixture.h"

#include "support/LoopbackSockets.h"

#include "viewers/Html.h"
#include "viewers/HtmlView.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <poll.h>

namespace {

using HtmlTest = ViewerTest;

// The families of the text around the first place where Text occurs.
QStringList FamiliesAt(const QTextDocument& Document, const QString& Text) {
    // A null cursor means Text is absent. The list then holds "(not found)", which fails the
    // contains checks and shows in the failure message. Otherwise the families are those of the
    // format at the cursor that selects the match.
    QTextCursor Cursor = Document.find(Text);
    return Cursor.isNull() ? QStringList{"(not found)"} : Cursor.charFormat().fontFamilies().toStringList();
}

// The font the text is drawn in at the first place where Text occurs.
QFont DrawnFont(const QTextDocument& Document, const QString& Text) {
    // Properties the character format leaves unset are filled in from the document's default font,
    // giving the font the text is laid out with.
    return Document.find(Text).charFormat().font().resolve(Document.defaultFont());
}

TEST_F(HtmlTest, ShowsAPageWithItsFontsAndSettings) {
    THtml Viewer;
    EXPECT_EQ(Viewer.windowTitle(), "Voir fichier Html");
    EXPECT_EQ(Viewer.size(), QSize(544, 375));
    Viewer.Init(Write("page.htm", "<html><body><h1>Titre</h1><p>Un paragraphe accentué.</p>"
                                  "<pre>code fixe</pre></body></html>"));
    THtmlView& View = *Viewer.HtmlView1;
    EXPECT_TRUE(View.toPlainText().contains("Un paragraphe accentué."));
    EXPECT_EQ(View.document()->defaultFont().family(), "Times New Roman");
    EXPECT_TRUE(FamiliesAt(*View.document(), "code fixe").contains("Courier New"))
        << FamiliesAt(*View.document(), "code fixe").join(",").toStdString();
    // Whatever fonts stand in for the two, the preformatted text is drawn in a fixed-pitch one.
    EXPECT_TRUE(QFontInfo(DrawnFont(*View.document(), "code fixe")).fixedPitch());
    EXPECT_FALSE(QFontInfo(DrawnFont(*View.document(), "paragraphe")).fixedPitch());
    // The view follows no link by itself; the viewer's handling of anchorClicked does that, as the
    // tests below drive it.
    EXPECT_FALSE(View.openLinks());
    EXPECT_FALSE(View.openExternalLinks());
    EXPECT_TRUE(View.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(View.isBackwardAvailable());
    EXPECT_EQ(Viewer.FileName, Path("page.htm"));
}

TEST_F(HtmlTest, XmlShowsItsText) {
    THtml Viewer;
    Viewer.Init(Write("data.xml", "<?xml version=\"1.0\"?>\n<racine><item>valeur</item></racine>\n"));
    EXPECT_TRUE(Viewer.HtmlView1->toPlainText().contains("<item>valeur</item>"));
}

TEST_F(HtmlTest, LocalLinksLeadToLocalPagesWithoutHistory) {
    Write("second.htm", "<p>Seconde page</p>");
    THtml Viewer;
    Viewer.Init(Write("first.htm", "<p><a href=\"second.htm\">suite</a></p>"));
    THtmlView& View = *Viewer.HtmlView1;
    // Emitting the signal acts as a click on the link.
    emit View.anchorClicked(QUrl("second.htm"));
    EXPECT_TRUE(View.toPlainText().contains("Seconde page"));
    // Following a link leaves no page to go back to.
    EXPECT_FALSE(View.isBackwardAvailable());
    // A link to a file that does not exist leaves the current page in place.
    emit View.anchorClicked(QUrl("absent.htm"));
    EXPECT_TRUE(View.toPlainText().contains("Seconde page"));
}

TEST_F(HtmlTest, NothingIsFetchedFromTheNetwork) {
    int Port = 0;
    // Opens a listening socket on the loopback address and fills in Port, so any attempt to fetch
    // the page's remote addresses would connect to it.
    const dodad::test::TUniqueFd Server = dodad::test::ListenOnLoopback(Port);
    ASSERT_TRUE(Server.Valid());
    const QString Remote = QString("http://127.0.0.1:%1/").arg(Port);
    // A real local image gives the check that local resources still load something to load.
    QImage(4, 4, QImage::Format_RGB32).save(Path("local.png"), "PNG");
    THtml Viewer;
    Viewer.Init(Write("page.htm", "<html><head><link rel=\"stylesheet\" href=\"" + Remote.toUtf8() +
                                      "style.css\"></head><body><p>Texte</p><img src=\"" + Remote.toUtf8() +
                                      "remote.png\"><img src=\"local.png\"><a href=\"" + Remote.toUtf8() +
                                      "page.htm\">lien</a></body></html>"));
    THtmlView& View = *Viewer.HtmlView1;
    Viewer.grab(); // lays the page out, which loads its images
    emit View.anchorClicked(QUrl(Remote + "page.htm"));
    EXPECT_TRUE(View.toPlainText().contains("Texte"));
    // Remote resources come back as an invalid value, while the local image loads.
    EXPECT_FALSE(View.loadResource(QTextDocument::ImageResource, QUrl(Remote + "remote.png")).isValid());
    EXPECT_FALSE(View.loadResource(QTextDocument::StyleSheetResource, QUrl(Remote + "style.css")).isValid());
    EXPECT_TRUE(View.loadResource(QTextDocument::ImageResource, QUrl("local.png")).isValid());
    // Every load is made inside the calls above: a connection would already be waiting.
    pollfd Waiting{Server.Get(), POLLIN, 0};
    // With a timeout of zero, poll returns at once and reports 0 when no connection is pending.
    EXPECT_EQ(poll(&Waiting, 1, 0), 0);
}

TEST_F(HtmlTest, BorderIsDrawnWhileFocused) {
    THtml Viewer;
    THtmlView& View = *Viewer.HtmlView1;
    EXPECT_EQ(View.frameShape(), QFrame::NoFrame);
    // The focus events are sent straight to the view, so the window does not have to be shown.
    QFocusEvent In(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&View, &In);
    EXPECT_NE(View.frameShape(), QFrame::NoFrame);
    QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
    // Returns the first child button whose caption matches Caption exactly. When none does, it
    // records a non-fatal failure and returns null, so the test goes on and callers must check the
    // result before using it.
    QCoreApplication::sendEvent(&View, &Out);
    EXPECT_EQ(View.frameShape(), QFrame::NoFrame);
}

} // namespace
