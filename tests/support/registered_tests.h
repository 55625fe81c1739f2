#pragma once

// A folder's tests are linked into one program (tests/CMakeLists.txt). Included before every
// test file, this turns the file's main() (written out, or QTEST_MAIN's) into a function of
// that file alone, registered under the file's name; tests/folder_main.cpp runs the one its
// first argument names. The macro is function-like, so that a member or variable called main
// stays as it is.

namespace ravelstone::test_support {

using TestMain = int (*)(int argc, char** argv);

// Registers `run` as the test of `file` (its __FILE__) before main() starts.
struct TestEntry final {
    TestEntry(const char* file, TestMain run);
};

// The test registered for this name (a file name without folder and extension), or null.
TestMain registered_test(const char* name);
// Every registered name, one per line, for the program's usage text.
void print_registered_tests();

}  // namespace ravelstone::test_support

#define main(...)                                                             \
    static ravelstone_test_main(__VA_ARGS__);                                 \
    static const ::ravelstone::test_support::TestEntry ravelstone_test_entry{ \
        __FILE__, &ravelstone_test_main};                                     \
    static int ravelstone_test_main(__VA_ARGS__)
