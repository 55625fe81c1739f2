#pragma once

// For tests that need what the test set-up provides (the shared .evtx sample files, the
// evtxexport oracle): run by hand without it, such a test skips; under the test command, which
// sets RAVELSTONE_REQUIRE_TEST_INPUTS and provides both, a missing prerequisite fails the test
// rather than let it pass unseen.

#include <QtTest>

#define RAVELSTONE_NEED(condition, what)                                     \
    do {                                                                     \
        if (!(condition)) {                                                  \
            if (qEnvironmentVariableIsSet("RAVELSTONE_REQUIRE_TEST_INPUTS")) \
                QFAIL(what);                                                 \
            QSKIP(what);                                                     \
        }                                                                    \
    } while (false)
