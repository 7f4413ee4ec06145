// The help file: UTF-8 text made of topics, each with a context number, a title, keywords and a body.
//
//   @topic 3 Menu Fichier
//   @keywords connexion; quitter
//   Body lines up to the next @topic. A blank line ends a paragraph, "- " starts a list item
//   that indented lines continue, and [[5]] links to topic 5 under its title.
//
// Lines before the first topic and lines starting with "#" are comments. A topic whose number is
// missing or taken already is skipped with its body, so a damaged file still gives what it can.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct THelpTopic {
    int Context = 0;
    QString Title;
    QStringList Keywords;
    QStringList Body; // lines as written
};

struct THelpKeyword {
    QString Keyword;
    int Context = 0;
};

class THelpFile {
public:
    // Reads a file; false when it cannot be read, with the reason in Error (French, for the user).
    bool Load(const QString& FileName, QString& Error);
    // Reads the text of a help file; never fails.
    void Parse(const QString& Text);

    const std::vector<THelpTopic>& Topics() const { return TopicList; }
    // The topic of a context number, nullptr when there is none.
    const THelpTopic* Topic(int Context) const;
    // Every keyword with its topic, sorted without regard to case or accents.
    std::vector<THelpKeyword> Keywords() const;

private:
    std::vector<THelpTopic> TopicList;
};

// The body of a topic as HTML for the viewer; links take the form "topic:N".
QString HelpBodyHtml(const THelpFile& File, const THelpTopic& Topic);
