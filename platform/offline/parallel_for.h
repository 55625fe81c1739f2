#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/offline/core_count.h"

namespace ravelstone::platform::offline {

// Calls `work(i)` for every i below `count`, on as many threads as the machine has cores (at
// most 8), the calling thread among them; returns when every call has. A store of many files
// learns each file's channel or span this way: the time goes to opening and reading the head of
// each file, which threads overlap. `work` must be safe to call from several threads at once.
template <typename Work>
void parallel_for(std::size_t count, const Work& work) {
    constexpr std::size_t kMaxThreads = 8;
    constexpr std::size_t kPerThreadAtLeast = 8;  // fewer items are not worth a thread
    const std::size_t cores = core_count();
    const std::size_t threads =
        std::min({cores, kMaxThreads, std::max<std::size_t>(1, count / kPerThreadAtLeast)});
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(run);
    }
    run();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace ravelstone::platform::offline
