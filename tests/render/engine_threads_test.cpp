// The number of computing threads: what KORVIDAX_THREADS (and --threads,
// which sets it) asks for is what the engine computes with, the render
// thread among them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "render/engine.h"
#include "render/engine_threads.h"

namespace {

TEST(EngineThreads, NComputingThreadsAreTheRenderThreadAndNMinusOneWorkers) {
    const std::atomic<std::uint16_t> restart{0};
    for (int n : {1, 2, 3, 15, kMaxThreads}) {
        setenv("KORVIDAX_THREADS", std::to_string(n).c_str(), 1);
        EXPECT_EQ(EngineThreads(), n);
        auto engine = RenderEngine::Create(64, 48, EngineThreads(), &restart);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->Workers(), n - 1) << n << " computing threads";
    }
    // Out of range or not a number: the default, one computing thread per
    // hardware thread, three at least (two workers) where there are two.
    const int hw = int(std::thread::hardware_concurrency());
    const int expected = hw <= 1 ? 1 : hw < 3 ? 3 : hw > kMaxThreads ? kMaxThreads : hw;
    for (const char* bad : {"0", "257", "-3", "2x", ""}) {
        setenv("KORVIDAX_THREADS", bad, 1);
        EXPECT_EQ(EngineThreads(), expected) << "KORVIDAX_THREADS=\"" << bad << "\"";
    }
    unsetenv("KORVIDAX_THREADS");
    EXPECT_EQ(EngineThreads(), expected);
}

}  // namespace
