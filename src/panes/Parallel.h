#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

/// Runs \a work(first, last) over [0, count) in a few threads when the count makes it pay: a
/// large folder's stat calls and sort keys are spread over them. Each thread gets one
/// contiguous range, the first range runs on the calling thread.
template <typename Work> void ParallelRanges(std::size_t count, std::size_t minPerThread, Work work)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads =
        std::clamp<std::size_t>(count / std::max<std::size_t>(minPerThread, 1), 1,
                                std::min<std::size_t>(cores, 8));
    if (threads <= 1) {
        work(std::size_t(0), count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work, count * t / threads, count * (t + 1) / threads);
    work(std::size_t(0), count / threads);
    for (std::thread &thread : pool)
        thread.join();
}
