/*
 * Checks the debug output store: what OutputDebugString and Log put in it, what the echo callback
 * receives, and that entries from several threads are neither lost nor put out of order within a
 * thread.
 */
#include "platform/debug.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/debug/debug_sink.h"
#include "platform/format.h"
#include "tests/support/device_fixture.h"

namespace {

using DebugTest = ce::test::DeviceTest;

// A null pointer is stored as an empty entry, so four calls give four entries, while the echoed
// text shows just the two with contents.
TEST_F(DebugTest, StoresEntriesAsGivenAndEchoesThemInOrder) {
    std::u16string echoed;
    device().debug().SetEcho([&](std::u16string_view text) { echoed += text; });
    ce::OutputDebugString(u"\"  +OnEnterPreview()\"\r\n");
    ce::OutputDebugString(u"");
    ce::OutputDebugString(nullptr);
    ce::OutputDebugString(u"tail");
    const std::vector<std::string> expected = {"\"  +OnEnterPreview()\"\r\n", "", "", "tail"};
    EXPECT_EQ(DebugEntries(), expected);
    EXPECT_EQ(echoed, u"\"  +OnEnterPreview()\"\r\ntail");
    device().debug().Clear();
    EXPECT_TRUE(DebugEntries().empty());
}

// Only a final \n counts as a line end. A final \r gets the whole \r\n added, giving \r\r\n, and a
// break inside the text changes nothing.
TEST_F(DebugTest, LogWritesOneFormattedLineEndedOnlyWhenItIsNotEndedYet) {
    ce::Log(u"[Camera] m_nWidth = %d", 640);
    ce::Log(u"%s", u"own end\n");
    ce::Log(u"own pair\r\n");
    ce::Log(u"bare return\r");
    ce::Log(u"inner\nbreak");
    ce::Log(u"");
    const std::vector<std::string> expected = {"[Camera] m_nWidth = 640\r\n", "own end\n", "own pair\r\n",
                                               "bare return\r\r\n", "inner\nbreak\r\n", "\r\n"};
    EXPECT_EQ(DebugEntries(), expected);
}

TEST_F(DebugTest, EntriesFromManyThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) ce::OutputDebugString(ce::Format(u"%d:%d", t, i).c_str());
        });
    }
    for (auto& thread : threads) thread.join();
    const auto entries = DebugEntries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kLines));
    // Holds the next line number due from each thread; threads may interleave freely.
    std::vector<int> next(kThreads, 0);
    for (const auto& entry : entries) {
        const int t = std::stoi(entry.substr(0, entry.find(':')));
        EXPECT_EQ(std::stoi(entry.substr(entry.find(':') + 1)), next[t]++);
    }
}

}  // namespace
