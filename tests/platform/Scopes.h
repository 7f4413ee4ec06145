// Scopes that put back what a platform test changes: the drive list and the current folder.
#pragma once

#include "platform/Drives.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

// Replaces the machine's drives with C: "/" and the given ones for the life of the scope.
class TDriveScope {
public:
    explicit TDriveScope(std::vector<TDriveInfo> Extra) {
        std::vector<TDriveInfo> Drives{{'C', "/", "/ (C:)", TDriveType::Fixed, "ext4"}};
        for (TDriveInfo& Drive : Extra)
            Drives.push_back(std::move(Drive));
        SetDriveProvider([Drives] { return Drives; });
    }
    ~TDriveScope() { SetDriveProvider(nullptr); }
    TDriveScope(const TDriveScope&) = delete;
    TDriveScope& operator=(const TDriveScope&) = delete;
};

inline TDriveInfo Drive(char Letter, const QString& Root) {
    return {Letter, Root, Root + QStringLiteral(" (%1:)").arg(QLatin1Char(Letter)), TDriveType::Fixed,
            "ext4"};
}

// Goes back to the folder the test started in.
class TCurrentDirScope {
public:
    TCurrentDirScope() : Saved(QDir::currentPath()) {}
    ~TCurrentDirScope() { QDir::setCurrent(Saved); }
    TCurrentDirScope(const TCurrentDirScope&) = delete;
    TCurrentDirScope& operator=(const TCurrentDirScope&) = delete;

private:
    QString Saved;
};

// The path as getcwd reports it (the temporary folder may sit behind a symbolic link).
inline QString Physical(const QString& Path) {
    return QFileInfo(Path).canonicalFilePath();
}
