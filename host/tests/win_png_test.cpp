// Snapshot PNG files: what the writer encodes reads back, through the reference decoder, as the same
// pixels, for flat fields, noise, repeated rows, mono surfaces and rows too long for a row-above match,
// encoded by one thread or in bands side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HL_PNG_TEST_ASAN 1
#endif
#endif
#ifndef HL_PNG_TEST_ASAN
#define HL_PNG_TEST_ASAN 0
#endif

namespace {

namespace fs = std::filesystem;

using wt::ReadRgb;

hlwin::Surface Make(int w, int h, bool mono) {
    hlwin::Surface s;
    s.width = w;
    s.height = h;
    s.mono = mono;
    s.px.assign(size_t(w) * size_t(h) * (mono ? 1 : 3), 0);
    return s;
}

TEST(WinPng, WrittenFilesReadBackAsTheSamePixels) {
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        hlwin::Surface s;
    };
    std::vector<Case> cases;
    {
        hlwin::Surface s = Make(64, 48, false);
        for (size_t i = 0; i < s.px.size(); i += 3) s.px[i] = 200, s.px[i + 1] = 30, s.px[i + 2] = 90;
        cases.push_back({"flat", s});
    }
    {
        hlwin::Surface s = Make(61, 37, false);
        for (uint8_t& b : s.px) b = uint8_t(rng());
        cases.push_back({"noise", s});
    }
    {
        // Short runs and rows that repeat the one above, with a stripe that breaks each match.
        hlwin::Surface s = Make(300, 40, false);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int k = 0; k < 3; ++k)
                    s.px[(size_t(y) * 300 + size_t(x)) * 3 + size_t(k)] =
                        uint8_t((x / 5) * 17 + k + (y % 7 == 0 ? x : 0));
        cases.push_back({"repeats", s});
    }
    {
        hlwin::Surface s = Make(33, 20, true);
        for (uint8_t& b : s.px) b = rng() % 3 == 0;
        cases.push_back({"mono", s});
    }
    {
        // Rows longer than the farthest distance a match may reach back.
        hlwin::Surface s = Make(12000, 3, false);
        for (size_t i = 0; i < s.px.size(); ++i) s.px[i] = uint8_t(i / 1000);
        cases.push_back({"wide", s});
    }
    {
        // Large enough to be cut in bands compressed side by side: runs, noise and repeats across the cuts.
        hlwin::Surface s = Make(640, 480, false);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int k = 0; k < 3; ++k)
                    s.px[(size_t(y) * 640 + size_t(x)) * 3 + size_t(k)] =
                        y % 50 < 25 ? uint8_t(x / 7 + k) : uint8_t(rng());
        cases.push_back({"bands", s});
    }
    {
        hlwin::Surface s = Make(700, 401, true);
        for (size_t i = 0; i < s.px.size(); ++i) s.px[i] = (i / 9) % 2;
        cases.push_back({"mono bands", s});
    }
    cases.push_back({"one pixel", Make(1, 1, false)});
    const fs::path dir = fs::temp_directory_path() / ("hl_png_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases)
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            const std::string path = (dir / "t.png").string();
            ASSERT_TRUE(hlwin::WritePng(c.s, path, threads));
            int w = 0, h = 0;
            const std::vector<uint8_t> rgb = ReadRgb(path, w, h);
            ASSERT_EQ(w, c.s.width);
            ASSERT_EQ(h, c.s.height);
            std::vector<uint8_t> want = c.s.px;
            if (c.s.mono) {
                want.clear();
                for (uint8_t b : c.s.px) want.insert(want.end(), 3, b ? 255 : 0);
            }
            EXPECT_TRUE(rgb == want);
        }
    EXPECT_FALSE(hlwin::WritePng(Make(0, 5, false), (dir / "none.png").string()));
    fs::remove_all(dir);
}

// A process that can have no more threads (no room for a thread's stack) still writes a banded file: each
// band the helpers could not take is compressed by the caller, into the same pixels.
TEST(WinPng, BandsWithoutThreadsAreWrittenByTheCaller) {
#if defined(__SANITIZE_ADDRESS__) || HL_PNG_TEST_ASAN
    GTEST_SKIP() << "the sanitizer's own address space takes the limit";
#else
    hlwin::Surface s = Make(640, 480, false);
    for (size_t i = 0; i < s.px.size(); ++i) s.px[i] = uint8_t((i / 3) % 640 < 320 ? i / 5000 : i * 7);
    const fs::path dir = fs::temp_directory_path() / ("hl_png_nothread_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "t.png").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the encoder's buffers, not for a thread's stack.
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (6u << 20);
        const rlimit lim{room, room};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(2);
        try {
            std::thread([] {}).join();
            ::_exit(2);  // threads still to be had: nothing to show here
        } catch (const std::system_error&) {}
        ::_exit(hlwin::WritePng(s, path, 8) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        fs::remove_all(dir);
        GTEST_SKIP() << "the limit left room for threads";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int w = 0, h = 0;
    EXPECT_TRUE(ReadRgb(path, w, h) == s.px);
    fs::remove_all(dir);
#endif
}

// Deferred files are all on disk, with their pixels, once the writes are finished; a file that cannot be
// written is named then, and without deferral a write happens at once.
TEST(WinPng, DeferredWritesAreAllOnDiskWhenFinished) {
    const fs::path dir = fs::temp_directory_path() / ("hl_png_queue_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<hlwin::Surface> surfaces;
    for (int k = 0; k < 4; ++k) {
        hlwin::Surface s = Make(40 + k, 30, false);
        for (size_t i = 0; i < s.px.size(); ++i) s.px[i] = uint8_t(i * (k + 1));
        surfaces.push_back(s);
    }
    const std::string missing = (dir / "no such folder" / "x.png").string();
    hlwin::DeferPngWrites();
    for (size_t k = 0; k < surfaces.size(); ++k) {
        hlwin::Surface copy = surfaces[k];
        EXPECT_TRUE(
            hlwin::WritePngQueued(std::move(copy), (dir / ("q" + std::to_string(k) + ".png")).string()));
    }
    EXPECT_TRUE(hlwin::WritePngQueued(Make(3, 3, false), missing));
    EXPECT_FALSE(hlwin::WritePngQueued(Make(0, 3, false), (dir / "empty.png").string()));
    EXPECT_EQ(hlwin::FinishPngWrites(), std::vector<std::string>{missing});
    for (size_t k = 0; k < surfaces.size(); ++k) {
        int w = 0, h = 0;
        EXPECT_TRUE(ReadRgb((dir / ("q" + std::to_string(k) + ".png")).string(), w, h) == surfaces[k].px);
    }
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
    // Not deferred: written before the call returns, and a failure is the call's result.
    EXPECT_TRUE(hlwin::WritePngQueued(Make(2, 2, false), (dir / "now.png").string()));
    EXPECT_TRUE(fs::exists(dir / "now.png"));
    EXPECT_FALSE(hlwin::WritePngQueued(Make(2, 2, false), missing));
    EXPECT_TRUE(hlwin::FinishPngWrites().empty());
    fs::remove_all(dir);
}

}  // namespace
