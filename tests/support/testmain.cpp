#include "base/diag.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    // Lines the code under test logs go to a file of this run only.
    QTemporaryDir logs;
    Diag::setLogFile(logs.filePath(QStringLiteral("diagnostic-dev.log")));
    const int result = RUN_ALL_TESTS();
    Diag::flush();
    return result;
}
