#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

// Starts work on a thread of its own, beside what the caller does meanwhile; where no thread
// can be started, the work runs in place once its result is asked for. The future waits for
// the thread on every path (a throw included); get() gives the work's result or rethrows its
// failure.
template <typename Work>
std::future<std::invoke_result_t<Work>> startBeside(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::move(work));
    }
}
