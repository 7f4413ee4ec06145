/*
 * Runs every linked test inside a QCoreApplication, after PrepareEnvironment has run.
 */
#include "support/TestMain.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    dodad::test::PrepareEnvironment();
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
