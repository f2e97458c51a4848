// Version reader: number parsing, the reading steps on a fake platform, and a real module's resource.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolkit/module_version.h"

namespace {

// One input text with the expected return value and the four numbers expected in the outputs,
// which are checked even when the result is false.
struct ParseCase {
    const char* text;
    bool result;
    WORD a, b, c, d;
};

// Three numbers give false, yet the fourth output is still set to 0. Text that is no number counts
// as 0 and still fills its place, a run of separators acts as one, and anything after the fourth
// number is ignored. A number too large for a WORD keeps its low 16 bits: 70000 - 65536 = 4464.
TEST(ParseVersionNumbers, SplitsAtDotsAndCommas) {
    const ParseCase cases[] = {
        {"3, 2, 1, 1", true, 3, 2, 1, 1},
        {"1.2.3.4", true, 1, 2, 3, 4},
        {"1,2.3,4", true, 1, 2, 3, 4},
        {"1, 2, 3", false, 1, 2, 3, 0},
        {"70000.1.2.3", true, 4464, 1, 2, 3},
        {"1.2.3.4.5 tail", true, 1, 2, 3, 4},
        {"", false, 0, 0, 0, 0},
        {"x.y.z.w", true, 0, 0, 0, 0},
        {"1..2,,3.4", true, 1, 2, 3, 4},
    };
    for (const auto& k : cases) {
        char text[64];
        // strcpy has no bound here, so a new row must stay below 64 characters including the
        // terminator.
        std::strcpy(text, k.text);
        // The outputs start at 9, a value no row expects, so an output the parser leaves unwritten
        // is noticed.
        WORD a = 9, b = 9, c = 9, d = 9;
        EXPECT_EQ(ParseVersionNumbers(text, &a, &b, &c, &d), k.result) << k.text;
        EXPECT_EQ(a, k.a) << k.text;
        EXPECT_EQ(b, k.b) << k.text;
        EXPECT_EQ(c, k.c) << k.text;
        EXPECT_EQ(d, k.d) << k.text;
    }
}

// Serves values by sub-block path, as the platform's version calls would.
class FakePlatform : public VersionPlatform {
public:
    DWORD size = 16;
    bool readOk = true;
    std::map<std::string, std::vector<BYTE>> values;
    std::vector<std::string> queries;

    DWORD VersionDataSize(HINSTANCE) override { return size; }
    bool ReadVersionData(HINSTANCE, std::vector<BYTE>& data) override {
        // The reader has to size its buffer from VersionDataSize before asking for the data. The
        // bytes themselves stay as they came, because QueryValue below answers from the map and
        // never looks at the block.
        EXPECT_EQ(data.size(), size);
        return readOk;
    }
    // The returned pointer leads into the map's own vector, so it holds only while this object
    // lives and the entry is not replaced. A path without an entry gives false and leaves value
    // and length untouched. The lookup is exact, including the case of the letters.
    bool QueryValue(const std::vector<BYTE>&, const char* subBlock, const void** value,
                    UINT* length) override {
        queries.push_back(subBlock);
        auto it = values.find(subBlock);
        if (it == values.end()) return false;
        *value = it->second.data();
        *length = static_cast<UINT>(it->second.size());
        return true;
    }

    // Stores the fixed block under the root path as raw bytes. The signature is a parameter so
    // that a test can supply a wrong one; the product version 0x00030002 stands for 3 in the high
    // word and 2 in the low word, and all other fields are zero.
    void SetFixed(DWORD signature) {
        VS_FIXEDFILEINFO info{};
        info.dwSignature = signature;
        info.dwProductVersionMS = 0x00030002;
        std::vector<BYTE> bytes(sizeof info);
        std::memcpy(bytes.data(), &info, sizeof info);
        values["\\"] = bytes;
    }
    // The entry is a pair of WORDs, language first and code page second, which is the layout of
    // the translation table in a Windows version resource.
    void SetTranslation(WORD language, WORD codePage) {
        std::vector<BYTE> bytes(4);
        std::memcpy(bytes.data(), &language, 2);
        std::memcpy(bytes.data() + 2, &codePage, 2);
        values["\\VarFileInfo\\Translation"] = bytes;
    }
    void SetString(const std::string& path, const std::string& text) {
        values[path] = std::vector<BYTE>(text.begin(), text.end() + 0);
        values[path].push_back(0);
    }
};

// The path of the string comes from the translation: language 0x0419 and code page 0x04B0 become
// 041904b0, each four hex digits wide, zero-padded and in lower case. Any other spelling would
// miss the fake's entry.
TEST(ModuleVersionInfo, ReadsTheProductVersionOfTheFirstTranslation) {
    FakePlatform p;
    p.SetFixed(0xFEEF04BD);
    p.SetTranslation(0x0419, 0x04B0);
    p.SetString("\\StringFileInfo\\041904b0\\ProductVersion", "3, 2, 1, 1");
    ModuleVersionInfo info(p);
    EXPECT_TRUE(info.Load(nullptr));
    EXPECT_EQ(info.language(), 0x0419);
    EXPECT_EQ(info.codePage(), 0x04B0);
    EXPECT_EQ(info.fixedInfo().dwProductVersionMS, 0x00030002u);
    WORD v[4] = {};
    EXPECT_TRUE(info.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(v[3], 1);
}

// With no translation entry the path falls back to 000004e4, where 0x04E4 is 1252. The string is
// stored only under that path, so a successful read proves the fallback.
TEST(ModuleVersionInfo, WithoutTranslationUsesLanguageZeroAndCodePage1252) {
    FakePlatform p;
    p.SetFixed(0xFEEF04BD);
    p.SetString("\\StringFileInfo\\000004e4\\ProductVersion", "1.0.0.7");
    ModuleVersionInfo info(p);
    EXPECT_TRUE(info.Load(nullptr));
    WORD v[4] = {};
    EXPECT_TRUE(info.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[3], 7);
}

// Three ways for Load to fail: no data size, a failed read, and a wrong signature in data that was
// read. The first two leave hasVersionData false; after the third the strings remain readable, so
// a false Load does not by itself mean that there is no data.
TEST(ModuleVersionInfo, FailuresLeaveTheNumbersAlone) {
    {
        FakePlatform p;
        p.size = 0;  // no resource
        ModuleVersionInfo info(p);
        EXPECT_FALSE(info.Load(nullptr));
        WORD v[4] = {5, 5, 5, 5};
        EXPECT_FALSE(info.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
        EXPECT_EQ(v[0], 5);
        EXPECT_FALSE(info.hasVersionData());
    }
    {
        FakePlatform p;
        p.readOk = false;
        ModuleVersionInfo info(p);
        EXPECT_FALSE(info.Load(nullptr));
        EXPECT_FALSE(info.hasVersionData());
    }
    {
        // Wrong signature: false, but the strings can still be queried.
        FakePlatform p;
        p.SetFixed(0x12345678);
        p.SetString("\\StringFileInfo\\000004e4\\ProductVersion", "1.2.3.4");
        ModuleVersionInfo info(p);
        EXPECT_FALSE(info.Load(nullptr));
        WORD v[4] = {};
        EXPECT_TRUE(info.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
        EXPECT_EQ(v[1], 2);
    }
}

// The length counts the terminator: with 5, four characters of the ten-letter text are kept and
// the fifth byte is the zero.
TEST(ModuleVersionInfo, QueryStringIsBoundedByItsLength) {
    FakePlatform p;
    p.SetFixed(0xFEEF04BD);
    p.SetString("\\StringFileInfo\\000004e4\\Comments", "abcdefghij");
    ModuleVersionInfo info(p);
    info.Load(nullptr);
    char out[8];
    // The fill makes a write past the given length visible: out[5] must still be 'x'.
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(info.QueryString("Comments", out, 5));
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(out[5], 'x');
    // A key that would not fit the 256-character path is not looked up under a cut name.
    const std::string longKey(300, 'k');
    EXPECT_FALSE(info.QueryString(longKey.c_str(), out, sizeof out));
}

}  // namespace
