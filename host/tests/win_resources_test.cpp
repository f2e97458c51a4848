// Compiled resources: version information, module file names, bitmaps, the
// string helpers, and resource scripts with errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <vector>

#include "win_support.h"

namespace {

// Holds two results that are set separately: loaded tells whether the fixed record carried its
// signature, and v holds the four numbers parsed from the ProductVersion string.
struct Version {
    bool loaded = false;
    unsigned v[4] = {0, 0, 0, 0};
};

// Reads a module's ProductVersion as the modules' own reader does.
Version ReadVersion(HINSTANCE h) {
    // Each early return hands back what is filled in so far: before the signature check that means
    // false and four zeros, while a missing ProductVersion string after it leaves loaded as found
    // and v at zero.
    Version out;
    char path[MAX_PATH];
    if (!GetModuleFileNameA(h, path, MAX_PATH)) return out;
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (!size) return out;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, handle, size, data.data())) return out;
    void* p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\", &p, &len)) return out;
    // The record is copied out rather than read through a cast, since p points into a plain byte
    // buffer that promises no alignment for the struct.
    VS_FIXEDFILEINFO fi;
    std::memcpy(&fi, p, sizeof fi);
    out.loaded = fi.dwSignature == 0xFEEF04BD;
    // Fallback for a module without a translation entry: language 0 and code page 1252, which the
    // query below prints as 000004e4. With 0x0419 and 0x04B0 it becomes 041904b0.
    WORD tr[2] = {0, 1252};
    // One language and code page pair takes 4 bytes; a shorter value keeps the fallback, and
    // further pairs in a longer one are ignored.
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &p, &len) && len >= 4)
        std::memcpy(tr, p, 4);
    char query[256];
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", tr[0], tr[1], "ProductVersion");
    if (!VerQueryValueA(data.data(), query, &p, &len)) return out;
    std::sscanf(static_cast<const char*>(p), "%u, %u, %u, %u", &out.v[0], &out.v[1], &out.v[2], &out.v[3]);
    return out;
}

class WinResources : public ::testing::Test {
protected:
    // The world has to come first, because ModuleInstance searches the modules that loading its
    // scenario brought in. A failed ASSERT here keeps the test body from running with null
    // instances.
    void SetUp() override {
        world = wt::MakeWorld();
        ASSERT_TRUE(world);
        page = wt::ModuleInstance("HostTestWinPage");
        plain = wt::ModuleInstance("HostTestPlain");
        ASSERT_TRUE(page && plain);
    }
    std::unique_ptr<hl::HostWorld> world;
    HINSTANCE page = nullptr, plain = nullptr;
};

TEST_F(WinResources, VersionReadsBackFromTheScriptAndIsZeroWithoutOne) {
    const Version v = ReadVersion(page);
    EXPECT_TRUE(v.loaded);
    EXPECT_EQ(std::vector<unsigned>(v.v, v.v + 4), (std::vector<unsigned>{1, 2, 3, 4}));
    // The module without resources stops at the size query, so the result is still the default
    // Version.
    const Version none = ReadVersion(plain);
    EXPECT_FALSE(none.loaded);
    EXPECT_EQ(std::vector<unsigned>(none.v, none.v + 4), (std::vector<unsigned>{0, 0, 0, 0}));
}

TEST_F(WinResources, VersionQueriesAnswerTheFixedRecordTranslationAndStrings) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(page, path, MAX_PATH), 0u);
    const DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    EXPECT_FALSE(GetFileVersionInfoA(path, 0, size - 1, data.data()));  // too small: nothing copied
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &p, &len));
    VS_FIXEDFILEINFO fi;
    std::memcpy(&fi, p, sizeof fi);
    EXPECT_EQ(len, sizeof fi);
    // Each half packs two numbers, the first in the high word: 1.2 gives 0x00010002 and 3.4 gives
    // 0x00030004.
    EXPECT_EQ(fi.dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fi.dwProductVersionLS, 0x00030004u);
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_EQ(len, 4u);
    WORD tr[2];
    std::memcpy(tr, p, 4);
    EXPECT_EQ(tr[0], 0x0419);
    EXPECT_EQ(tr[1], 0x04B0);
    // Sub-blocks match without regard to case; the length counts the terminator.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\041904b0\\FileDescription", &p, &len));
    EXPECT_STREQ(static_cast<const char*>(p), "Dialog test module");
    EXPECT_EQ(len, std::strlen("Dialog test module") + 1);
    // Both parts of the path must match: here the name exists but under another language, and in
    // the next query the language is right but the name is unknown.
    EXPECT_FALSE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\FileDescription", &p, &len));
    EXPECT_FALSE(VerQueryValueA(data.data(), "\\StringFileInfo\\041904b0\\Missing", &p, &len));
    EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file.so", nullptr), 0u);
}

TEST_F(WinResources, ModuleFileNameIsTheLibraryPathCutToTheBuffer) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(page, path, MAX_PATH);
    // The path must be longer than the 5-byte buffer used below, or the cut would not be
    // exercised.
    ASSERT_GT(n, 5u);
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_EQ(std::filesystem::path(path).filename(), "HostTestWinPage.so");
    char small[5];
    // The result counts the characters without the terminator: 5 bytes hold 4 characters and the
    // zero.
    EXPECT_EQ(GetModuleFileNameA(page, small, sizeof small), 4u);
    EXPECT_EQ(std::string(small), std::string(path, 4));
    // A handle that belongs to no module yields 0 instead of a path.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HINSTANCE>(uintptr_t(1)), path, MAX_PATH), 0u);
}

TEST_F(WinResources, BitmapsLoadWithTheirSizeAndDepth) {
    struct Case {
        int id;
        LONG w, h;
        WORD bits;
    };
    for (const Case& c :
         {Case{IDB_PICTURE, 64, 48, 24}, Case{IDB_MASK, 64, 48, 1}, Case{IDB_GRADIENT, 20, 10, 24}}) {
        SCOPED_TRACE(c.id);
        HBITMAP b = LoadBitmapA(page, MAKEINTRESOURCE(c.id));
        ASSERT_TRUE(b);
        BITMAP bm{};
        // GetObjectA returns the number of bytes it filled in, so a full BITMAP is expected.
        EXPECT_EQ(GetObjectA(b, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.w);
        EXPECT_EQ(bm.bmHeight, c.h);
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        EXPECT_TRUE(DeleteObject(b));
    }
    // Null is the answer both for an id the module lacks and, on the next line, for a valid id
    // asked of a module without resources.
    EXPECT_EQ(LoadBitmapA(page, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(LoadBitmapA(plain, MAKEINTRESOURCE(IDB_PICTURE)), nullptr);
}

TEST_F(WinResources, FileCopiesMapPathsBelowTheRootAndAreRecorded) {
    world->writeFile("Meshes/Start.msh.H", "high\n");
    // Only "Start.msh.H" exists so far; the lookup may ignore case but not the extra extension.
    EXPECT_EQ(GetFileAttributesA("Meshes\\Start.msh"), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(CopyFileA("Meshes\\start.msh.h", "Meshes\\Start.msh", FALSE));  // case-insensitive match
    EXPECT_EQ(world->readFile("Meshes/Start.msh"), "high\n");
    // A leading backslash still resolves below the world's root, so this is the file just copied.
    EXPECT_NE(GetFileAttributesA("\\Meshes\\Start.msh"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CopyFileA("Meshes\\Start.msh.H", "Meshes\\Start.msh", TRUE));   // exists
    EXPECT_FALSE(CopyFileA("Meshes\\Start.msh.M", "Meshes\\Start.msh", FALSE));  // no source
    EXPECT_EQ(world->readFile("Meshes/Start.msh"), "high\n");
    // The two refused copies are recorded as well as the one that succeeded.
    EXPECT_EQ(world->eventsOf("copy").size(), 3u);
}

TEST(WinStrings, WsprintfFormatsAsThePlatform) {
    struct Case {
        std::string expect;
        std::string got;
    };
    // Must hold the 1023 characters and terminator of the longest output tested below.
    char b[1100];
    std::vector<Case> cases;
    wsprintfA(b, "ver. %u.%u.%u.%u", 3u, 2u, 1u, 1u);
    cases.push_back({"ver. 3.2.1.1", b});
    wsprintfA(b, "%s settings", "L1");
    cases.push_back({"L1 settings", b});
    // The sign counts toward the width: -3 in %05d gives "-0003", five characters in all.
    wsprintfA(b, "[%5d|%-5d|%05d|%c]", -42, 7, -3, 'x');
    cases.push_back({"[  -42|7    |-0003|x]", b});
    wsprintfA(b, "%04x%04x %X %ld %lu %i %%", 0x419, 0x4b0, 255u, -5L, 6UL, 9);
    cases.push_back({"041904b0 FF -5 6 9 %", b});
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expect);
    const std::string big(2000, 'a');
    EXPECT_EQ(wsprintfA(b, "%s", big.c_str()), 1023);  // the platform's limit
}

TEST(WinStrings, LstrcpynCopiesAtMostOneLessThanTheSize) {
    char b[8];
    // The filler makes a write past the given size visible: size 5 may touch b[0] to b[4], so b[5]
    // must still be 'x'.
    std::memset(b, 'x', sizeof b);
    lstrcpynA(b, "abcdefghij", 5);
    EXPECT_STREQ(b, "abcd");
    EXPECT_EQ(b[5], 'x');
    lstrcpynA(b, "ab", 8);
    EXPECT_STREQ(b, "ab");
}

// rescomp stops at the first error with the file and line.
TEST(WinRescomp, ScriptErrorsStopWithTheirFileAndLine) {
    const std::filesystem::path tool = std::filesystem::path(HL_BUILD_ROOT).parent_path() / "bin" / "rescomp";
    ASSERT_TRUE(std::filesystem::exists(tool));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("hl_rescomp_test." + std::to_string(getpid()));  // one folder per run: runs may overlap
    std::filesystem::create_directories(dir);
    struct Case {
        const char* script;
        const char* where;
    };
    const Case cases[] = {
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER \"x\", 1, 2, 3, 4, 5\nEND\n", "bad.rc:3:"},
        {"#include <windows.h>\n\n5 BITMAP \"missing.bmp\"\n", "bad.rc:3:"},
        {"7 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD | WS_NOSUCH\nBEGIN\nEND\n", "bad.rc:2:"},
        {"1 VERSIONINFO\nBEGIN\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x419\n END\nEND\n",
         "bad.rc:5:"},
        {"1 DIALOG 0, 0, 10, 10\nCAPTION \"open\n", "bad.rc:2:"},
        {"1 STRINGTABLE\n", "bad.rc:1:"},
        {"1 DIALOG 0, 0, 99999999999999999999, 10\nBEGIN\nEND\n", "bad.rc:1:"},
        {"#include <windows.h>\n\n5 BITMAP \".\"\n", "bad.rc:3:"},
        {"#include \".\"\n", "bad.rc:1:"},
    };
    // Numbers and expressions that ran away or crashed: a literal beyond 64 bits, deep nesting, an
    // expansion that doubles 32 times, a literal beyond 32 bits; include names too long for a path.
    std::string doubling = "#define A0 1\n";
    for (int i = 1; i <= 32; ++i)
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
                    std::to_string(i - 1) + "\n";
    doubling += "\n1 DIALOG A32, 0, 10, 10\n";
    const std::string hostile[][2] = {
        {"\n1 DIALOG 99999999999999999999999, 0, 10, 10\nBEGIN\nEND\n", "bad.rc:2:"},
        {"1 DIALOG 0x100000000, 0, 10, 10\nBEGIN\nEND\n", "bad.rc:1:"},
        {"1 DIALOG " + std::string(200000, '(') + "1, 0, 10, 10\n", "bad.rc:1:"},
        {"1 DIALOG " + std::string(300000, '~') + "1, 0, 10, 10\n", "bad.rc:1:"},
        {doubling, "bad.rc:35:"},
        // A system header's name behind a folder name longer than the file system takes.
        {"#include \"" + std::string(300, 'a') + "/windows.h\"\n1 STRINGTABLE\n", "bad.rc:2:"},
        {"#include \"" + std::string(300, 'a') + "/more.rc\"\n", "bad.rc:1:"},
    };
    for (const auto& h : hostile) {
        // Some scripts run to hundreds of thousands of characters, so the trace shows only the
        // start.
        SCOPED_TRACE(h[0].substr(0, 60));
        // The temporary stream closes at the end of the statement, so the script is completely
        // written before the tool reads it.
        std::ofstream(dir / "bad.rc") << h[0];
        // Changing into the folder lets the script be passed as plain "bad.rc", the name the
        // expected messages begin with.
        const std::string cmd =
            "cd '" + dir.string() + "' && '" + tool.string() + "' bad.rc -o out.cpp 2> err.txt";
        const int rc = std::system(cmd.c_str());
        // Exactly 1 is required, not just any failure: a tool killed by a signal would show up as
        // a different status.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
        std::ifstream err(dir / "err.txt");
        const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind(h[1], 0), 0u) << text.substr(0, 300);
        // Keeps the message short even for a huge script, which must not be echoed whole.
        EXPECT_LT(text.size(), 400u);
    }
    // Constant expressions wrap around in 32 bits: the smallest value negated, one past the largest.
    std::ofstream(dir / "ok.rc")
        << "1 DIALOG 0, 0, 10, 10\nSTYLE 0xFFFFFFFF + 1 | -(0x80000000) | WS_CHILD\nBEGIN\nEND\n";
    const std::string ok = "cd '" + dir.string() + "' && '" + tool.string() + "' ok.rc -o ok.cpp 2> err.txt";
    ASSERT_EQ(std::system(ok.c_str()), 0);
    std::ifstream gen(dir / "ok.cpp");
    const std::string code((std::istreambuf_iterator<char>(gen)), std::istreambuf_iterator<char>());
    // 0xFFFFFFFF + 1 wraps to 0, -(0x80000000) stays 0x80000000, and WS_CHILD adds 0x40000000,
    // which together give 0xC0000000.
    EXPECT_NE(code.find("0xC0000000"), std::string::npos) << code;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::ofstream(dir / "bad.rc") << c.script;
        const std::string cmd =
            "cd '" + dir.string() + "' && '" + tool.string() + "' bad.rc -o out.cpp 2> err.txt";
        EXPECT_NE(std::system(cmd.c_str()), 0);
        std::ifstream err(dir / "err.txt");
        const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.rfind(c.where, 0), 0u) << text;
        // No output may remain after an error. The folder and output name are shared with the
        // earlier loop, so a file left by one of its runs would fail here too; the good script
        // writes ok.cpp to stay apart.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
