// The zip-contents viewer: one row per entry of an archive (name, date, time, compressed size, size).
#pragma once

#include "viewers/ViewerWindow.h"
#include "viewers/ZipFile.h"

#include <QLocale>
#include <QStringList>

class QTreeWidget;

// The five texts of an entry's row in a locale: the last component of the name ("" for a folder),
// the date in the short date format, the time in the long time format (no time zone: the archive
// stores none), the sizes with thousands separators. A date or time that cannot exist shows empty.
QStringList ZipRowTexts(const ZipFile& Entry, const QLocale& Locale);

// The locale the viewer writes in: the user's, or French when the system names none.
QLocale ViewerLocale();

class TZip : public TViewerWindow {
public:
    explicit TZip(QWidget* Parent = nullptr);

    // Lists the entries of the archive; throws EInOutError when it cannot be read.
    void Init(const QString& Path);

    QTreeWidget* ListView1;
    TZipFile ZipFile1;

private:
    void ZipFile1ReadFile(const ZipFile& Entry);
};
