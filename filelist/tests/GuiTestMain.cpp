#include <gtest/gtest.h>

#include <QApplication>

// The window tests need a QApplication, and the scan pumps its events. Listing the tests at build
// time must not need a display, so the application is made only for a real run.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
