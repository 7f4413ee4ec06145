#include "session/PaneSort.h"

#include "platform/Collation.h"

#include <algorithm>

bool IsFolderItem(const TListItem& Item) {
    return Item.SubItems.size() > 2 && Item.SubItems[2].contains('d');
}

void OrderListing(std::vector<TListItem>& Items) {
    // Grouping explicitly rather than through a leading space keeps ".." and folders ahead of files
    // whatever the collation does with blanks and punctuation.
    auto group = [](const TListItem& Item) { return Item.Caption == ".." ? 0 : IsFolderItem(Item) ? 1 : 2; };
    const QCollator collator = NameCollator(Qt::CaseSensitive);
    std::stable_sort(Items.begin(), Items.end(), [&](const TListItem& A, const TListItem& B) {
        const int ga = group(A), gb = group(B);
        if (ga != gb) return ga < gb;
        return collator.compare(A.Caption, B.Caption) < 0;
    });
}

QString SortKey(const TListItem& Item, TSortKey Key) {
    const QString size = Item.SubItems.value(0);
    const QString date = Item.SubItems.value(1);
    switch (Key) {
    case TSortKey::Name:
        // Zero-length entries come ahead of the others.
        return size == "0" ? " " + Item.Caption : Item.Caption;
    case TSortKey::Size:
        return (QString(15, ' ') + size).right(16);
    case TSortKey::Date:
        return date.mid(6, 4) + date.mid(3, 2) + date.mid(0, 2);
    case TSortKey::Ext: {
        const qsizetype dot = Item.Caption.indexOf('.');
        return dot < 0 ? QString() : Item.Caption.mid(dot + 1, 255);
    }
    }
    return {};
}

QStringList SortLines(const std::vector<TListItem>& Items, TSortKey Key) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(Items.size()));
    for (const TListItem& item : Items) {
        QStringList fields{SortKey(item, Key), item.Caption};
        fields += item.SubItems;
        fields << QString::number(item.ImageIndex);
        lines << fields.join('\t');
    }
    return lines;
}

void SortLinesByKey(QStringList& Lines, TSortKey Key) {
    const QCollator collator = NameCollator(Qt::CaseInsensitive);
    // Size and date keys are fixed-width digits padded with blanks: a collation may skip blanks, so
    // they compare character by character. Names and extensions compare by the user's language.
    const bool textual = Key == TSortKey::Name || Key == TSortKey::Ext;
    std::stable_sort(Lines.begin(), Lines.end(), [&](const QString& A, const QString& B) {
        const QString ka = A.section('\t', 0, 0), kb = B.section('\t', 0, 0);
        int order = textual ? collator.compare(ka, kb) : ka.compare(kb);
        if (order == 0) order = ka.compare(kb);
        if (order == 0) order = collator.compare(A, B);
        return order < 0;
    });
}

std::vector<TListItem> ItemsFromLines(const QStringList& Lines) {
    std::vector<TListItem> items;
    items.reserve(static_cast<size_t>(Lines.size()));
    for (const QString& line : Lines) {
        QStringList fields = line.split('\t');
        if (fields.size() < 3) continue;
        TListItem item;
        item.Caption = fields[1];
        for (qsizetype i = 2; i < fields.size() - 1; ++i)
            item.SubItems << fields[i];
        item.ImageIndex = fields.last().toInt();
        items.push_back(std::move(item));
    }
    return items;
}
