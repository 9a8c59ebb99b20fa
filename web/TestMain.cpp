// main of the web build's unit tests (run under node): the toolchain's start-up code only finds a
// main without arguments when clang 16 compiles it, so the usual gtest_main cannot be used.
#include <gtest/gtest.h>

int main() {
    int argc = 1;
    char name[] = "web_test";
    char* argv[] = {name, nullptr};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
