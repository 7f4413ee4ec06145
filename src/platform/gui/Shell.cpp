/*
 * Desktop integration for freedesktop systems: finding the program associated with a file, opening
 * paths with xdg-open, and themed icons. FindExecutable turns a file name into a MIME type by its
 * extension. It loads the mimeapps.list files and applications folders named by the XDG
 * environment variables, then walks the type and its ancestors. For each, it tries default
 * applications, then added associations, then each folder's MIME cache, skipping removed
 * associations. The association files are read anew on every lookup. The icon functions first make
 * sure, once per process, that Qt has an icon theme to search.
 */
#include "platform/gui/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStyle>

namespace {

// Groups of an ini-style file (.desktop, mimeapps.list, mimeinfo.cache): group -> key -> value.
// Keys hold "/" (MIME types), which QSettings would take for subgroups.
using TIniFile = QHash<QString, QHash<QString, QString>>;

// A missing or unreadable file gives an empty result. Lines before any group go into the group
// with an empty name, and when a key repeats within a group the first value wins. Example:
// "Exec=a=b" gives key Exec with value "a=b".
TIniFile ReadIni(const QString& Path) {
    TIniFile Groups;
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return Groups;
    QString Group;
    while (!File.atEnd()) {
        const QString Line = QString::fromUtf8(File.readLine()).trimmed();
        if (Line.isEmpty() || Line.startsWith(QLatin1Char('#'))) continue;
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            Group = Line.mid(1, Line.size() - 2);
            continue;
        }
        const qsizetype Equal = Line.indexOf(QLatin1Char('='));
        // Equal > 0 skips lines that have no "=" or start with one.
        if (Equal > 0 && !Groups[Group].contains(Line.left(Equal).trimmed()))
            Groups[Group].insert(Line.left(Equal).trimmed(), Line.mid(Equal + 1).trimmed());
    }
    return Groups;
}

QString EnvPath(const char* Name, const QString& Default) {
    const QString Value = qEnvironmentVariable(Name);
    // An unset, empty or relative value falls back to Default.
    return QDir::isAbsolutePath(Value) ? Value : Default;
}

QStringList EnvPaths(const char* Name, const QString& Default) {
    QStringList Paths;
    for (const QString& Path :
         qEnvironmentVariable(Name, Default).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(Path)) Paths << Path;
    // If no absolute entry remains, the Default list is used instead.
    return Paths.isEmpty() ? Default.split(QLatin1Char(':')) : Paths;
}

// The desktop's association files, read afresh on each lookup (the environment says where).
struct TMimeApps {
    std::vector<TIniFile> Lists; // mimeapps.list files, most important first
    QStringList ApplicationDirs; // where .desktop entries and mimeinfo.cache live
};

TMimeApps LoadMimeApps() {
    const QString Home = QDir::homePath();
    const QString ConfigHome = EnvPath("XDG_CONFIG_HOME", Home + QStringLiteral("/.config"));
    const QString DataHome = EnvPath("XDG_DATA_HOME", Home + QStringLiteral("/.local/share"));
    // The order gives precedence: the user's config file, then the config dirs, then the
    // mimeapps.list of each applications folder, the user's folder first.
    QStringList ListFiles{ConfigHome + QStringLiteral("/mimeapps.list")};
    for (const QString& Dir : EnvPaths("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        ListFiles << Dir + QStringLiteral("/mimeapps.list");
    TMimeApps Apps;
    Apps.ApplicationDirs << DataHome + QStringLiteral("/applications");
    for (const QString& Dir : EnvPaths("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        Apps.ApplicationDirs << Dir + QStringLiteral("/applications");
    for (const QString& Dir : Apps.ApplicationDirs)
        ListFiles << Dir + QStringLiteral("/mimeapps.list");
    for (const QString& File : ListFiles)
        Apps.Lists.push_back(ReadIni(File));
    return Apps;
}

// A desktop id names a file in an applications folder; "vendor-app.desktop" may live in "vendor/".
QString DesktopFilePath(const QString& Id, const QStringList& ApplicationDirs) {
    // Example: "vendor-app.desktop" is tried as is, then as "vendor/app.desktop". Dashes become
    // slashes one at a time from the left, folder by folder in order, and the first existing file
    // wins.
    for (const QString& Dir : ApplicationDirs) {
        QString Relative = Id;
        for (;;) {
            const QString Path = Dir + QLatin1Char('/') + Relative;
            if (QFileInfo(Path).isFile()) return Path;
            const qsizetype Dash = Relative.indexOf(QLatin1Char('-'));
            if (Dash < 0) break;
            Relative[Dash] = QLatin1Char('/');
        }
    }
    return QString();
}

std::optional<TAssociation> LoadAssociation(const QString& Id, const QStringList& ApplicationDirs) {
    const QString Path = DesktopFilePath(Id.trimmed(), ApplicationDirs);
    if (Path.isEmpty()) return std::nullopt;
    const QHash<QString, QString> Entry = ReadIni(Path).value(QStringLiteral("Desktop Entry"));
    const QString Exec = Entry.value(QStringLiteral("Exec"));
    // An entry with no Exec, or marked Hidden=true, is not usable, so the caller goes on to its
    // next id.
    if (Exec.isEmpty() || Entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) return std::nullopt;
    return TAssociation{Path, Exec, Entry.value(QStringLiteral("Icon"))};
}

// What the programs of an applications folder take, by MIME type: its mimeinfo.cache, or the
// .desktop entries themselves when nobody built that cache.
TIniFile MimeCache(const QString& Dir) {
    const QString CacheFile = Dir + QStringLiteral("/mimeinfo.cache");
    // Without a cache, the MimeType lines of the folder's .desktop entries are gathered in name
    // order into the same shape: a ';'-joined list of ids per type.
    if (QFileInfo(CacheFile).isFile()) return ReadIni(CacheFile);
    TIniFile Cache;
    QHash<QString, QString>& Types = Cache[QStringLiteral("MIME Cache")];
    const QFileInfoList Entries =
        QDir(Dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QFileInfo& Entry : Entries) {
        const QString MimeTypes = ReadIni(Entry.filePath())
                                      .value(QStringLiteral("Desktop Entry"))
                                      .value(QStringLiteral("MimeType"));
        for (const QString& Type : MimeTypes.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            Types[Type.trimmed()] += Entry.fileName() + QLatin1Char(';');
    }
    return Cache;
}

QStringList Ids(const QString& Value) {
    return Value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// A name for the MIME lookup: "*.txt" stands for any file with that extension.
QString SampleName(const QString& FileName) {
    QString Name = QFileInfo(FileName).fileName();
    // Example: "*.txt" becomes "x.txt", which the extension match can type.
    if (Name.startsWith(QLatin1Char('*'))) Name.replace(0, 1, QStringLiteral("x"));
    return Name;
}

void EnsureIconTheme() {
    // Without a desktop session (offscreen, bare X) Qt knows no theme and looks for icons in its
    // resources only: point it at the desktop's icon folders and their usual theme.
    static const bool Chosen = [] {
        // The lambda runs once per process, and later calls do nothing. A theme Qt already knows,
        // for example from the desktop session, is kept.
        if (!QIcon::themeName().isEmpty()) return true;
        QStringList SearchPaths = QIcon::themeSearchPaths();
        QStringList Candidates{EnvPath("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")) +
                               QStringLiteral("/icons")};
        for (const QString& Dir : EnvPaths("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
            Candidates << Dir + QStringLiteral("/icons");
        Candidates << QStringLiteral("/usr/share/icons");
        for (const QString& Dir : Candidates)
            if (QFileInfo(Dir).isDir() && !SearchPaths.contains(Dir)) SearchPaths << Dir;
        QIcon::setThemeSearchPaths(SearchPaths);
        // Adwaita is chosen only when one of the search paths holds its index.theme; otherwise the
        // theme name stays empty.
        for (const QString& Dir : SearchPaths)
            if (QFileInfo(Dir + QStringLiteral("/Adwaita/index.theme")).isFile()) {
                QIcon::setThemeName(QStringLiteral("Adwaita"));
                break;
            }
        return true;
    }();
    Q_UNUSED(Chosen);
}

} // namespace

std::optional<TAssociation> FindExecutable(const QString& FileName) {
    const QString Name = SampleName(FileName);
    if (Name.isEmpty()) return std::nullopt;
    const QMimeType Mime = QMimeDatabase().mimeTypeForFile(Name, QMimeDatabase::MatchExtension);
    // An unknown extension gives the default type, application/octet-stream, and no association is
    // looked up for it.
    if (!Mime.isValid() || Mime.isDefault()) return std::nullopt;
    const TMimeApps Apps = LoadMimeApps();
    // Removed holds "type id" pairs from the Removed Associations group of every list.
    QSet<QString> Removed;
    for (const TIniFile& List : Apps.Lists) {
        const QHash<QString, QString> Group = List.value(QStringLiteral("Removed Associations"));
        for (auto Entry = Group.cbegin(); Entry != Group.cend(); ++Entry)
            for (const QString& Id : Ids(Entry.value()))
                Removed.insert(Entry.key() + QLatin1Char(' ') + Id.trimmed());
    }
    std::vector<TIniFile> Caches;
    for (const QString& Dir : Apps.ApplicationDirs)
        Caches.push_back(MimeCache(Dir));

    // The type itself first, then what it derives from (text/x-csrc is also text/plain).
    QStringList Types{Mime.name()};
    Types << Mime.allAncestors();
    for (const QString& Type : Types) {
        // The type's aliases are looked up too, since the files may list the type under another
        // name.
        const QStringList Names = QStringList{Type} + QMimeDatabase().mimeTypeForName(Type).aliases();
        const auto FirstOf = [&](const QString& Group, const std::vector<TIniFile>& Files,
                                 bool Removable) -> std::optional<TAssociation> {
            for (const TIniFile& File : Files)
                for (const QString& Key : Names)
                    for (const QString& Id : Ids(File.value(Group).value(Key)))
                        if (!Removable || !Removed.contains(Key + QLatin1Char(' ') + Id.trimmed()))
                            if (auto Found = LoadAssociation(Id, Apps.ApplicationDirs)) return Found;
            return std::nullopt;
        };
        // Default Applications are not filtered by Removed, while added associations and caches
        // are. Within each step, files are tried in order, then the names, then each id in written
        // order. An id whose desktop file is missing or unusable is skipped.
        if (auto Found = FirstOf(QStringLiteral("Default Applications"), Apps.Lists, false)) return Found;
        if (auto Found = FirstOf(QStringLiteral("Added Associations"), Apps.Lists, true)) return Found;
        if (auto Found = FirstOf(QStringLiteral("MIME Cache"), Caches, true)) return Found;
    }
    return std::nullopt;
}

bool ShellOpen(const QString& Path) {
    // True only means that xdg-open could be started, not that it opened Path.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {Path});
}

QIcon FileIcon(const QString& Path) {
    // Folders get FolderIcon directly, with no MIME lookup.
    if (QFileInfo(Path).isDir()) return FolderIcon();
    EnsureIconTheme();
    // Unlike FindExecutable, which matches on the extension only, this lookup may also look at the
    // file's content.
    const QMimeType Mime = QMimeDatabase().mimeTypeForFile(Path);
    // Falls back from the type's own icon to its generic icon, then to the generic document icon.
    return QIcon::fromTheme(Mime.iconName(), QIcon::fromTheme(Mime.genericIconName(), DocumentIcon()));
}

QIcon AssociationIcon(const TAssociation& Assoc) {
    EnsureIconTheme();
    // The Icon key may hold an absolute file path. If that file is missing, the path is then
    // looked up as a theme name, which falls back to DocumentIcon.
    if (QDir::isAbsolutePath(Assoc.IconName) && QFileInfo(Assoc.IconName).isFile())
        return QIcon(Assoc.IconName);
    if (Assoc.IconName.isEmpty()) return DocumentIcon();
    return QIcon::fromTheme(Assoc.IconName, DocumentIcon());
}

QIcon DocumentIcon() {
    EnsureIconTheme();
    // The style's standard icon is used when no theme has the name.
    return QIcon::fromTheme(QStringLiteral("text-x-generic"),
                            QApplication::style()->standardIcon(QStyle::SP_FileIcon));
}

QIcon FolderIcon() {
    EnsureIconTheme();
    return QIcon::fromTheme(QStringLiteral("folder"),
                            QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}
