// Shared set-up of the viewer tests: a temporary folder for the files they make, and the scripted
// dialog service that answers (and records) every box and window.
#pragma once

#include "platform/gui/DialogService.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

class ViewerTest : public testing::Test {
protected:
    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    // Writes the bytes to a file of the temporary folder and gives its path.
    QString Write(const QString& Name, const QByteArray& Bytes) {
        QFile File(Path(Name));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly)) << Name.toStdString();
        File.write(Bytes);
        return File.fileName();
    }

    // The messages asked so far, as "caption: text".
    std::vector<std::string> Messages() const {
        std::vector<std::string> Texts;
        for (const TAskedDialog& Asked : Script.Asked)
            if (Asked.What == TAskedDialog::Message)
                Texts.push_back((Asked.Caption + ": " + Asked.Text).toStdString());
        return Texts;
    }
    // How many windows were shown.
    int WindowsShown() const {
        return static_cast<int>(
            std::count_if(Script.Asked.begin(), Script.Asked.end(),
                          [](const TAskedDialog& A) { return A.What == TAskedDialog::Modal; }));
    }

    QTemporaryDir Dir;
    TScriptedDialogService Script;
};
