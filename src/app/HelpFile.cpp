#include "app/HelpFile.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

bool THelpFile::Load(const QString& FileName, QString& Error) {
    QFile File(FileName);
    if (!QFileInfo(FileName).isFile()) {
        Error = QString("Fichier d'aide introuvable : %1").arg(FileName);
        return false;
    }
    if (!File.open(QIODevice::ReadOnly)) {
        Error = QString("Impossible de lire le fichier d'aide : %1").arg(FileName);
        return false;
    }
    Parse(QString::fromUtf8(File.readAll()));
    return true;
}

void THelpFile::Parse(const QString& Text) {
    TopicList.clear();
    THelpTopic* Current = nullptr;
    bool Skipping = true; // before the first topic, and inside a topic that was refused
    const QStringList Lines = Text.split(QRegularExpression("\r\n|\n|\r"));
    for (const QString& Line : Lines) {
        if (Line.startsWith("@topic")) {
            const QString Rest = Line.mid(6).trimmed();
            const qsizetype Space = Rest.indexOf(' ');
            bool Ok = false;
            const int Context = Rest.left(Space < 0 ? Rest.size() : Space).toInt(&Ok);
            Skipping =
                !Ok || Context <= 0 || Topic(Context) != nullptr || !Line.mid(6, 1).trimmed().isEmpty();
            if (Skipping) {
                Current = nullptr;
                continue;
            }
            THelpTopic NewTopic;
            NewTopic.Context = Context;
            NewTopic.Title = Space < 0 ? QString() : Rest.mid(Space + 1).trimmed();
            if (NewTopic.Title.isEmpty()) NewTopic.Title = QString("Rubrique %1").arg(Context);
            TopicList.push_back(NewTopic);
            Current = &TopicList.back();
            continue;
        }
        if (Skipping || !Current || Line.startsWith('#')) continue;
        if (Line.startsWith("@keywords")) {
            for (const QString& Word : Line.mid(9).split(';')) {
                const QString Key = Word.trimmed();
                if (!Key.isEmpty() && !Current->Keywords.contains(Key)) Current->Keywords << Key;
            }
            continue;
        }
        Current->Body << Line;
    }
    for (THelpTopic& Found : TopicList) {
        while (!Found.Body.isEmpty() && Found.Body.back().trimmed().isEmpty())
            Found.Body.removeLast();
        while (!Found.Body.isEmpty() && Found.Body.front().trimmed().isEmpty())
            Found.Body.removeFirst();
    }
}

const THelpTopic* THelpFile::Topic(int Context) const {
    for (const THelpTopic& Found : TopicList)
        if (Found.Context == Context) return &Found;
    return nullptr;
}

std::vector<THelpKeyword> THelpFile::Keywords() const {
    std::vector<THelpKeyword> List;
    for (const THelpTopic& Found : TopicList)
        for (const QString& Key : Found.Keywords)
            List.push_back({Key, Found.Context});
    QCollator Collator(QLocale(QLocale::French));
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(List.begin(), List.end(), [&](const THelpKeyword& A, const THelpKeyword& B) {
        return Collator.compare(A.Keyword, B.Keyword) < 0;
    });
    return List;
}

namespace {

// Escapes a line and turns its [[N]] marks into links titled after their topic.
QString InlineHtml(const THelpFile& File, const QString& Line) {
    static const QRegularExpression Link("\\[\\[(\\d+)\\]\\]");
    QString Html;
    qsizetype Pos = 0;
    for (auto It = Link.globalMatch(Line); It.hasNext();) {
        const QRegularExpressionMatch Match = It.next();
        Html += Line.mid(Pos, Match.capturedStart() - Pos).toHtmlEscaped();
        const int Context = Match.captured(1).toInt();
        const THelpTopic* Target = File.Topic(Context);
        if (Target)
            Html += QString("<a href=\"topic:%1\">%2</a>").arg(Context).arg(Target->Title.toHtmlEscaped());
        else
            Html += Match.captured(0).toHtmlEscaped();
        Pos = Match.capturedEnd();
    }
    return Html + Line.mid(Pos).toHtmlEscaped();
}

} // namespace

// Paragraphs end at blank lines; "- " starts a list item, and an indented line goes on with it.
QString HelpBodyHtml(const THelpFile& File, const THelpTopic& Topic) {
    QString Html = QString("<h2>%1</h2>").arg(Topic.Title.toHtmlEscaped());
    QString Paragraph;
    QString ListItem;
    bool InList = false;
    auto EndParagraph = [&] {
        if (!Paragraph.isEmpty()) Html += "<p>" + Paragraph + "</p>";
        Paragraph.clear();
    };
    auto EndItem = [&] {
        if (!ListItem.isEmpty()) Html += "<li>" + ListItem + "</li>";
        ListItem.clear();
    };
    auto EndList = [&] {
        EndItem();
        if (InList) Html += "</ul>";
        InList = false;
    };
    for (const QString& Line : Topic.Body) {
        const QString Trimmed = Line.trimmed();
        if (Trimmed.isEmpty()) {
            EndParagraph();
            EndList();
        } else if (Trimmed.startsWith("- ")) {
            EndParagraph();
            EndItem();
            if (!InList) Html += "<ul>";
            InList = true;
            ListItem = InlineHtml(File, Trimmed.mid(2));
        } else if (InList && Line.front().isSpace()) {
            ListItem += ' ' + InlineHtml(File, Trimmed);
        } else {
            EndList();
            if (!Paragraph.isEmpty()) Paragraph += ' ';
            Paragraph += InlineHtml(File, Trimmed);
        }
    }
    EndParagraph();
    EndList();
    return Html;
}
