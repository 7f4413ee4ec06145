// The desktop's file associations and icons: the program associated with a file comes from the
// MIME database and its .desktop entry; icons come from the icon theme by MIME type, at 16 x 16.
#pragma once

#include <QIcon>
#include <QString>
#include <optional>

struct TAssociation {
    QString DesktopFile; // path of the .desktop entry
    QString Exec;        // its Exec line
    QString IconName;    // its Icon entry
};

// The program associated with a file name or a pattern such as "*.txt" (only the name matters; the
// file need not exist). Nothing when the desktop associates no program.
std::optional<TAssociation> FindExecutable(const QString& FileName);

// Opens a file or folder with its associated program, detached; false when nothing could be started.
bool ShellOpen(const QString& Path);

// The icon of a local file, by its MIME type (content and name), from the icon theme.
QIcon FileIcon(const QString& Path);
// The icon of a program association.
QIcon AssociationIcon(const TAssociation& Assoc);
// The two fixed images of the panes: a document and a folder.
QIcon DocumentIcon();
QIcon FolderIcon();
