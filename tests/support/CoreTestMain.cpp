#include <QCoreApplication>

#include <gtest/gtest.h>

// The runner's waits need an event loop, and so an application object.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
