// The main() of each folder's test program: `<folder>_tests TEST [QtTest options]` runs the test
// of tests/<folder>/TEST.cpp with the options, as its own program would.
#include "support/registered_tests.h"

#include <cstdio>

// This file is not a test: its main() keeps its name.
#undef main

int main(int argc, char** argv) {
    using namespace ravelstone::test_support;
    if (argc >= 2) {
        if (const TestMain run = registered_test(argv[1])) {
            // The test sees the program's name, then its own options.
            argv[1] = argv[0];
            return run(argc - 1, argv + 1);
        }
        std::fprintf(stderr, "%s: no test named %s\n", argv[0], argv[1]);
    }
    std::fprintf(stderr, "usage: %s TEST [QtTest options]\nTEST is one of:\n", argv[0]);
    print_registered_tests();
    return 2;
}
