/*
 * Keeps a list of test functions that is filled during static initialisation and is then searched
 * by file name.
 */
#include "support/registered_tests.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ravelstone::test_support {
namespace {

// Filled by the test files' static initialisers, read once main() runs.
std::vector<std::pair<std::string, TestMain>>& registry() {
    // Built on the first call, so it exists however the static initialisers of the test files are
    // ordered.
    static std::vector<std::pair<std::string, TestMain>> tests;
    return tests;
}

// For example "tests/app/row_test.cpp" gives "row_test"; both kinds of slash end a folder.
std::string test_name(const char* file) {
    std::string name = file;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

}  // namespace

TestEntry::TestEntry(const char* file, TestMain run) {
    registry().emplace_back(test_name(file), run);
}

TestMain registered_test(const char* name) {
    // Names compare exactly, and of two equal ones the first registered wins.
    for (const auto& [test, run] : registry()) {
        if (test == name)
            return run;
    }
    return nullptr;
}

void print_registered_tests() {
    for (const auto& entry : registry()) {
        std::fprintf(stderr, "  %s\n", entry.first.c_str());
    }
}

}  // namespace ravelstone::test_support
