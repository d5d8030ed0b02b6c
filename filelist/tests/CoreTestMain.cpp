#include <gtest/gtest.h>

#include <QCoreApplication>

// The scrambler and the scan pump events; give them a real event loop to pump.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
