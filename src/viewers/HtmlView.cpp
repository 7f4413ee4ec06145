#include "viewers/HtmlView.h"

#include "viewers/FileBytes.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QTextDocument>

THtmlView::THtmlView(QWidget* Parent) : QTextBrowser(Parent) {
    // No style hint: the page's fixed-pitch text inherits it, and a serif hint would win over its
    // own fixed-pitch family where "Courier New" is missing.
    QFont Proportional("Times New Roman");
    Proportional.setPixelSize(16);
    setFont(Proportional);
    // Where "Courier New" is missing the text would fall back to the page's serif font: the
    // system's fixed-pitch family follows it.
    document()->setDefaultStyleSheet(
        QString("pre, tt, code, kbd, samp, xmp, listing { font-family: 'Courier New', '%1'; }")
            .arg(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlView::FollowLink);
}

void THtmlView::Charge(const QString& Path) {
    const QUrl Url = QUrl::fromLocalFile(QFileInfo(Path).absoluteFilePath());
    if (QFileInfo(Path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
        // A page rendering would hide the tags and show only the text between them.
        document()->setBaseUrl(Url);
        setPlainText(BytesToText(FileBytes(Path)));
        QFont Fixed("Courier New");
        Fixed.setStyleHint(QFont::TypeWriter);
        document()->setDefaultFont(Fixed);
    } else {
        setSource(Url, QTextDocument::HtmlResource);
    }
    clearHistory();
}

QUrl THtmlView::Local(const QUrl& Name) const {
    const QUrl Base = source().isValid() ? source() : document()->baseUrl();
    const QUrl Resolved = Name.isRelative() ? Base.resolved(Name) : Name;
    return Resolved.isLocalFile() ? Resolved : QUrl();
}

QVariant THtmlView::loadResource(int Type, const QUrl& Name) {
    const QUrl Url = Local(Name);
    if (Url.isEmpty()) return QVariant(); // images, style sheets and pages from elsewhere stay away
    return QTextBrowser::loadResource(Type, Url);
}

void THtmlView::FollowLink(const QUrl& Link) {
    const QUrl Url = Local(Link);
    if (Url.isEmpty()) return;
    if (Url.adjusted(QUrl::RemoveFragment) == source().adjusted(QUrl::RemoveFragment)) {
        if (Url.hasFragment()) scrollToAnchor(Url.fragment());
        return;
    }
    if (!QFileInfo(Url.toLocalFile()).isFile()) return;
    setSource(Url, QTextDocument::HtmlResource);
    clearHistory();
}

void THtmlView::focusInEvent(QFocusEvent* Event) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QTextBrowser::focusInEvent(Event);
}

void THtmlView::focusOutEvent(QFocusEvent* Event) {
    setFrameShape(QFrame::NoFrame);
    QTextBrowser::focusOutEvent(Event);
}
