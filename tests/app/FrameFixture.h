// A frame with a session window that records the connection commands instead of reaching a server,
// started in a temporary folder that the test leaves again.
#pragma once

#include "app/MainForm.h"
#include "platform/Files.h"
#include "platform/gui/DialogService.h"
#include "session/Ftp.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class TRecordingFtp : public TFtp {
public:
    using TFtp::TFtp;
    void Connecter() override { Calls << "Connecter"; }
    void ConnectUrl() override { Calls << "ConnectUrl"; }
    void Deco() override { Calls << "Deco"; }
    void Annule() override { Calls << "Annule"; }
    bool Connexion() override { return Connected; }

    QStringList Calls;
    bool Connected = false;
};

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start.isValid());
        StartPath = QFileInfo(Start.path()).canonicalFilePath();
        ChDir(StartPath);
        Form =
            std::make_unique<TMainForm>([](TMainForm& Frame) { return new TRecordingFtp(&Frame, &Frame); });
    }

    void TearDown() override {
        Form.reset();
        QDir::setCurrent(Before);
    }

    TRecordingFtp& Session() const { return *static_cast<TRecordingFtp*>(Form->Ftp); }

    void ShowActive() {
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // The help file as shipped, copied into the start folder.
    void CopyShippedHelp() const {
        const QString Shipped = qEnvironmentVariable("DODAD_SOURCE_DIR") + "/data/RovovAvi.hlp";
        ASSERT_TRUE(QFile::copy(Shipped, StartPath + "/RovovAvi.hlp")) << Shipped.toStdString();
    }

    const QString Before = QDir::currentPath();
    QTemporaryDir Start;
    QString StartPath;
    TScriptedDialogService Script;
    std::unique_ptr<TMainForm> Form;
};
