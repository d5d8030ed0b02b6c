#include <gtest/gtest.h>

#include <QApplication>

// Window tests need a QApplication; listing the tests (test discovery at build time) must not
// need a display, so the application is made only for a real run.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
