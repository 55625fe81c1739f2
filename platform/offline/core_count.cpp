/*
 * Gives the number of cores to use from an atomic override or, while that is 0, from the hardware.
 */
#include "platform/offline/core_count.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace ravelstone::platform::offline {
namespace {

std::atomic<unsigned> g_cores{0};

}  // namespace

unsigned core_count() {
    const unsigned set = g_cores.load();
    // hardware_concurrency may return 0 when the count is not known, hence the floor of 1.
    return std::max(1u, set != 0 ? set : std::thread::hardware_concurrency());
}

void set_core_count(unsigned cores) {
    g_cores.store(cores);
}

}  // namespace ravelstone::platform::offline
