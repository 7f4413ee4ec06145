// The help window: the contents of the help file, its keyword index, a topic by context number and
// a guide on using help. One window of the frame, not modal, reused by every help command.
#pragma once

#include "app/HelpFile.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

class THelpViewer : public QWidget {
public:
    explicit THelpViewer(QWidget* Parent = nullptr);

    // Each reads the help file again (it may have changed) and shows the window; a file that cannot
    // be read, or a context without a topic, is reported in an error box and gives false.
    bool ShowContents(const QString& FileName);
    bool ShowSearch(const QString& FileName, const QString& Key);
    bool ShowTopic(const QString& FileName, int Context);
    // The help system's own guide; needs no file.
    void ShowHelpOnHelp();

    // What the window shows: the context of the topic on display (0 for none or for the guide).
    int CurrentContext() const { return Current; }
    QString CurrentTitle() const { return CurrentHeading; }

    QTabWidget* Tabs;
    QListWidget* ContentsList;
    QLineEdit* KeyEdit;
    QListWidget* KeywordList;
    QTextBrowser* Page;

private:
    bool Open(const QString& FileName);
    void FillContents();
    void FilterKeywords(const QString& Key);
    void DisplayTopic(int Context);
    void Present();

    THelpFile File;
    int Current = 0;
    QString CurrentHeading;
    bool Placed = false;
};
