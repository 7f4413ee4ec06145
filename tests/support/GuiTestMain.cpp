/*
 * Entry point of the GUI test binary: prepares the environment, creates the QApplication that
 * widget tests need, then runs every registered test.
 */
#include "platform/gui/DialogService.h"
#include "support/TestMain.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    dodad::test::PrepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dodad Ftp");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
