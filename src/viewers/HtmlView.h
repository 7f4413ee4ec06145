// The HTML view of the HTML viewer: shows a local page with the viewer's fonts, keeps no history,
// lets the user select text and draws a border while it has the focus. It never fetches anything
// from the network: only local files are loaded, and links lead only to local pages.
#pragma once

#include <QTextBrowser>

class THtmlView : public QTextBrowser {
public:
    explicit THtmlView(QWidget* Parent = nullptr);

    // Shows a local file: an XML file as its text, anything else as a page.
    void Charge(const QString& Path);

    QVariant loadResource(int Type, const QUrl& Name) override;

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void FollowLink(const QUrl& Link);
    QUrl Local(const QUrl& Name) const;
};
