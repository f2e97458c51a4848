/*
 * Reads a module's version resource and keeps its product version in module-wide numbers.
 * ReadModuleVersion drives it: Load fetches the raw resource through a VersionPlatform and notes
 * its language and code page, QueryString uses these two to find a text, and ParseVersionNumbers
 * splits that text into four numbers. Load has to come before any string query, because the
 * queries search the bytes it stored.
 */
#include "toolkit/module_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

WORD ModuleVersion[4] = {0, 0, 0, 0};
HINSTANCE ModuleInstance = nullptr;

namespace {

// The mark a VS_FIXEDFILEINFO carries in dwSignature; Load compares it last.
constexpr DWORD FixedInfoSignature = 0xFEEF04BD;

class WindowsPlatform final : public VersionPlatform {
public:
    DWORD VersionDataSize(HINSTANCE module) override {
        char path[MAX_PATH];
        if (!ModulePath(module, path)) return 0;
        DWORD handle = 0;
        return GetFileVersionInfoSizeA(path, &handle);
    }

    bool ReadVersionData(HINSTANCE module, std::vector<BYTE>& data) override {
        char path[MAX_PATH];
        if (!ModulePath(module, path)) return false;
        // The buffer's size is passed as the limit, so the caller must have sized it from
        // VersionDataSize first.
        return GetFileVersionInfoA(path, 0, static_cast<DWORD>(data.size()), data.data()) != 0;
    }

    bool QueryValue(const std::vector<BYTE>& data, const char* subBlock, const void** value,
                    UINT* length) override {
        // The pointer received here leads into data itself, so a value is usable only while that
        // vector is neither changed nor destroyed. Going through locals leaves the caller's
        // variables untouched when the lookup fails.
        LPVOID out = nullptr;
        UINT len = 0;
        if (!VerQueryValueA(data.data(), subBlock, &out, &len)) return false;
        *value = out;
        *length = len;
        return true;
    }

private:
    // The path is asked for each time; the reader keeps none.
    static bool ModulePath(HINSTANCE module, char (&path)[MAX_PATH]) {
        path[0] = '\0';
        return GetModuleFileNameA(module, path, MAX_PATH) != 0;
    }
};

// The next token between the separators "." and ",", cut off in place; null when none is left.
char* NextToken(char*& cursor) {
    auto isSeparator = [](char ch) { return ch == '.' || ch == ','; };
    while (*cursor != '\0' && isSeparator(*cursor)) ++cursor;
    if (*cursor == '\0') return nullptr;
    char* token = cursor;
    while (*cursor != '\0' && !isSeparator(*cursor)) ++cursor;
    // Steps past the separator it overwrites, but stays on the terminator at the end of the text,
    // so the next call returns null.
    if (*cursor != '\0') *cursor++ = '\0';
    return token;
}

}  // namespace

VersionPlatform& WindowsVersionPlatform() {
    static WindowsPlatform platform;
    return platform;
}

ModuleVersionInfo::ModuleVersionInfo(VersionPlatform& platform) : platform_(platform) {}

bool ModuleVersionInfo::Load(HINSTANCE module) {
    language_ = 0;
    // Without a translation entry, language 0 and code page 1252 remain, and strings are looked up
    // in block 000004e4.
    codePage_ = 1252;
    fixedInfo_ = VS_FIXEDFILEINFO{};

    const DWORD size = platform_.VersionDataSize(module);
    if (size == 0) return false;

    versionData_.assign(size, 0);
    hasData_ = platform_.ReadVersionData(module, versionData_);
    if (!hasData_) {
        versionData_.clear();
        return false;
    }

    const void* value = nullptr;
    UINT length = 0;
    if (!platform_.QueryValue(versionData_, "\\", &value, &length) || value == nullptr) return false;
    // Copies no more than either side holds; after a short block the remaining fields keep the
    // zeros set above.
    std::memcpy(&fixedInfo_, value, length < sizeof fixedInfo_ ? length : sizeof fixedInfo_);

    // One translation is two 16-bit words, hence the 4 bytes. Only the first pair is used when the
    // resource lists several.
    if (platform_.QueryValue(versionData_, "\\VarFileInfo\\Translation", &value, &length) &&
        value != nullptr && length >= 4) {
        WORD pair[2];
        std::memcpy(pair, value, sizeof pair);
        language_ = pair[0];
        codePage_ = pair[1];
    }
    // A wrong signature gives false, yet hasData_ stays true and strings can still be queried.
    return fixedInfo_.dwSignature == FixedInfoSignature;
}

bool ModuleVersionInfo::QueryString(const char* key, char* out, int maxLength) const {
    if (!hasData_ || key == nullptr || out == nullptr || maxLength < 1) return false;

    char path[256];
    // Both numbers are written as four hex digits: language 0x0409 with code page 1252 gives the
    // block 040904e4.
    const int n = std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s",
                                static_cast<unsigned>(language_), static_cast<unsigned>(codePage_), key);
    // A cut path would name another value.
    if (n <= 0 || n >= static_cast<int>(sizeof path)) return false;

    const void* value = nullptr;
    UINT length = 0;
    if (!platform_.QueryValue(versionData_, path, &value, &length) || value == nullptr) return false;

    const char* text = static_cast<const char*>(value);
    // The text ends at its terminator or at the reported length, whichever comes first, so a value
    // without a terminator is not overrun.
    size_t count = strnlen(text, length);
    if (count > static_cast<size_t>(maxLength - 1)) count = static_cast<size_t>(maxLength - 1);
    std::memcpy(out, text, count);
    out[count] = '\0';
    return true;
}

bool ModuleVersionInfo::GetProductVersion(WORD* a, WORD* b, WORD* c, WORD* d) const {
    // A local copy is needed because ParseVersionNumbers writes terminators into its text.
    char text[64];
    if (!QueryString("ProductVersion", text, sizeof text)) return false;
    return ParseVersionNumbers(text, a, b, c, d);
}

bool ParseVersionNumbers(char* text, WORD* a, WORD* b, WORD* c, WORD* d) {
    WORD* numbers[4] = {a, b, c, d};
    for (WORD* n : numbers) *n = 0;
    if (text == nullptr) return false;

    char* cursor = text;
    // "1, 2, 0, 70000" gives 1, 2, 0 and 4464, the low 16 bits of 70000. "1.2.3" gives 1, 2, 3, 0
    // and returns false.
    for (WORD* n : numbers) {
        const char* token = NextToken(cursor);
        if (token == nullptr) return false;
        // Decimal, leading blanks skipped, stops at the first non-digit, no digits give 0.
        const long value = std::strtol(token, nullptr, 10);
        *n = static_cast<WORD>(static_cast<unsigned long>(value) & 0xFFFFu);
    }
    return true;
}

void ReadModuleVersion(HINSTANCE module) {
    ModuleInstance = module;
    // Cleared here because GetProductVersion leaves its outputs alone when the string is not
    // found.
    for (WORD& n : ModuleVersion) n = 0;
    ModuleVersionInfo reader;
    reader.Load(module);
    reader.GetProductVersion(&ModuleVersion[0], &ModuleVersion[1], &ModuleVersion[2], &ModuleVersion[3]);
}
