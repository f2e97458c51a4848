// Module resources, version information, module file names, string helpers
// and file copies of the Windows stand-in.

#include "win/resources.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hl/hostapi.h"
#include "runtime/paths.h"
#include "runtime/registry.h"

namespace hlwin {

namespace {

// Returns the loaded module whose path names the same file as the argument, or null. The first
// pass compares plain strings; only when that finds nothing are both sides canonicalised, so
// different spellings of one location, such as a/../b.dll and b.dll, still meet.
const hl::ModuleRec* ModuleOfPath(const char* path) {
    hl::World* w = hl::CurrentWorld();
    if (!w || !path) return nullptr;
    for (auto& m : w->modules)
        if (m->path == path) return m.get();
    std::error_code ec;
    const auto want = std::filesystem::weakly_canonical(path, ec);
    if (ec) return nullptr;
    // Each module gets its own error code, so a path that can't be canonicalised is passed over
    // and the search goes on with the next one.
    for (auto& m : w->modules) {
        std::error_code e2;
        if (std::filesystem::weakly_canonical(m->path, e2) == want && !e2) return m.get();
    }
    return nullptr;
}

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char above 127 can give.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The version block GetFileVersionInfoA hands out: self-contained, so that
// VerQueryValueA can answer from the caller's copy alone.
//   magic, total size, VS_FIXEDFILEINFO, translation byte count, the
//   translation words, string count, then "block\0name\0value\0" per string.
constexpr DWORD kVersionMagic = 0x49564C48;  // "HLVI"

// Writes the block in the order VerQueryValueA walks it, so a change to the layout has to be made
// in both. The block holds at least its fixed fields, which lets callers take an empty vector to
// mean that there is no version information.
std::vector<unsigned char> BuildVersionBlock(const HlResVersion& v) {
    std::vector<unsigned char> out;
    auto put32 = [&](DWORD x) {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &x, 4);
    };
    put32(kVersionMagic);
    put32(0);  // size, filled below
    VS_FIXEDFILEINFO fi{};
    fi.dwSignature = 0xFEEF04BD;
    fi.dwStrucVersion = 0x00010000;
    fi.dwFileVersionMS = DWORD(v.fileVersion[0]) << 16 | v.fileVersion[1];
    fi.dwFileVersionLS = DWORD(v.fileVersion[2]) << 16 | v.fileVersion[3];
    fi.dwProductVersionMS = DWORD(v.productVersion[0]) << 16 | v.productVersion[1];
    fi.dwProductVersionLS = DWORD(v.productVersion[2]) << 16 | v.productVersion[3];
    fi.dwFileFlagsMask = v.fileFlagsMask;
    fi.dwFileFlags = v.fileFlags;
    fi.dwFileOS = v.fileOS;
    fi.dwFileType = v.fileType;
    fi.dwFileSubtype = v.fileSubtype;
    const size_t at = out.size();
    out.resize(at + sizeof fi);
    std::memcpy(out.data() + at, &fi, sizeof fi);
    // A translation is a pair of 16-bit words, so it takes 4 bytes, and the loop below runs over
    // twice as many words as there are translations.
    put32(DWORD(v.translationCount) * 4);
    for (int i = 0; i < v.translationCount * 2; ++i) {
        const WORD w = v.translations[i];
        // The low byte goes first, so the word 0x0409 is stored as 09 04.
        out.push_back(static_cast<unsigned char>(w & 0xFF));
        out.push_back(static_cast<unsigned char>(w >> 8));
    }
    put32(DWORD(v.stringCount));
    for (int i = 0; i < v.stringCount; ++i) {
        for (const char* s : {v.strings[i].block, v.strings[i].name, v.strings[i].value}) {
            // A null string is stored as an empty one with its terminator. Every record thus keeps
            // exactly three strings, and the reader can't fall out of step.
            const char* t = s ? s : "";
            out.insert(out.end(), t, t + std::strlen(t) + 1);
        }
    }
    // The total is known only now, so it overwrites the zero placeholder at offset 4, right after
    // the magic.
    const DWORD size = DWORD(out.size());
    std::memcpy(out.data() + 4, &size, 4);
    return out;
}

// Gives an empty vector when the path matches no loaded module, or when that module has no usable
// table or no version information. The block is built afresh on each call.
std::vector<unsigned char> VersionBlockOf(const char* path) {
    const hl::ModuleRec* m = ModuleOfPath(path);
    if (!m) return {};
    const HlResourceTable* t = ModuleTable(m->inst);
    if (!t || !t->versionInfo) return {};
    return BuildVersionBlock(*t->versionInfo);
}

// Splits "\A\B\C" (either slash) into its parts.
std::vector<std::string_view> SubBlockParts(std::string_view s) {
    // The parts are views into the caller's text and must not outlive it. Runs of slashes count as
    // one separator, so a lone backslash yields no parts at all, which VerQueryValueA takes as the
    // request for the fixed info.
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == '\\' || s[i] == '/')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != '\\' && s[j] != '/') ++j;
        if (j > i) parts.push_back(s.substr(i, j - i));
        i = j;
    }
    return parts;
}

}  // namespace

// The stored pointer is untyped, so the table is handed out only if both its magic and its version
// match; otherwise the module counts as having no resources. Callers must check for null.
const HlResourceTable* ModuleTable(HINSTANCE instance) {
    const hl::ModuleRec* m = hl::FindModule(instance);
    if (!m || !m->resources) return nullptr;
    const auto* t = static_cast<const HlResourceTable*>(m->resources);
    return t->magic == HL_RESTABLE_MAGIC && t->version == HL_RESTABLE_VERSION ? t : nullptr;
}

// Prefers the recorded name, then falls back to the file name without directory and extension; an
// unknown instance gives a question mark.
std::string ModuleName(HINSTANCE instance) {
    const hl::ModuleRec* m = hl::FindModule(instance);
    if (!m) return "?";
    if (!m->name.empty()) return m->name;
    return std::filesystem::path(m->path).stem().string();
}

HINSTANCE ModuleByName(const std::string& name) {
    hl::World* w = hl::CurrentWorld();
    if (!w) return nullptr;
    for (auto& m : w->modules)
        if (m->name == name || std::filesystem::path(m->path).stem().string() == name) return m->inst;
    // Ignoring case is a second pass over all the modules, so an exact match later in the list
    // wins over an earlier one that differs in case. Only the recorded name is compared here, not
    // the file stem.
    for (auto& m : w->modules)
        if (EqualNoCase(m->name, name)) return m->inst;
    return nullptr;
}

// The first template with the id wins. The result points into the module's own table, so the
// caller doesn't own it.
const HlResDialog* FindDialogTemplate(HINSTANCE instance, int id) {
    const HlResourceTable* t = ModuleTable(instance);
    if (!t) return nullptr;
    for (int i = 0; i < t->dialogCount; ++i)
        if (t->dialogs[i].id == id) return &t->dialogs[i];
    return nullptr;
}

}  // namespace hlwin

// ---- VERSION ----------------------------------------------------------------

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    // Builds the whole block just to measure it, which keeps this size equal to what
    // GetFileVersionInfoA needs. Zero means there is nothing to fetch.
    return DWORD(hlwin::VersionBlockOf(lptstrFilename).size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    const std::vector<unsigned char> block = hlwin::VersionBlockOf(lptstrFilename);
    // A buffer that is too short is refused and left untouched; the block is never copied in part.
    if (block.empty() || !lpData || dwLen < block.size()) return FALSE;
    std::memcpy(lpData, block.data(), block.size());
    return TRUE;
}

// The answers point into the caller's block, not into new memory, so they last only as long as
// that buffer does.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
    const auto* base = static_cast<const unsigned char*>(pBlock);
    DWORD magic = 0, size = 0;
    // Fields are read with memcpy because nothing here requires the caller's buffer to be aligned
    // for a DWORD.
    std::memcpy(&magic, base, 4);
    std::memcpy(&size, base + 4, 4);
    if (magic != hlwin::kVersionMagic) return FALSE;
    const unsigned char* fixed = base + 8;
    const unsigned char* p = fixed + sizeof(VS_FIXEDFILEINFO);
    DWORD transBytes = 0;
    std::memcpy(&transBytes, p, 4);
    const unsigned char* trans = p + 4;
    // The translations vary in length, so the string count can be found only by stepping over
    // them. With one translation it sits 4 bytes after trans.
    p = trans + transBytes;
    DWORD strings = 0;
    std::memcpy(&strings, p, 4);
    p += 4;
    const unsigned char* end = base + size;

    const auto parts = hlwin::SubBlockParts(lpSubBlock);
    // The length is optional for the caller, while the pointer was checked on entry. Lengths are
    // in bytes.
    auto answer = [&](const void* ptr, UINT len) {
        *lplpBuffer = const_cast<void*>(ptr);
        if (puLen) *puLen = len;
        return TRUE;
    };
    if (parts.empty()) return answer(fixed, UINT(sizeof(VS_FIXEDFILEINFO)));
    if (parts.size() == 2 && hlwin::EqualNoCase(parts[0], "VarFileInfo") &&
        hlwin::EqualNoCase(parts[1], "Translation")) {
        if (transBytes == 0) return FALSE;
        return answer(trans, UINT(transBytes));
    }
    if (parts.size() == 3 && hlwin::EqualNoCase(parts[0], "StringFileInfo")) {
        // Moves past all three strings of a record before comparing, so a mismatch leaves p at the
        // start of the next record. Block and value name match without regard to case, and the
        // first match is returned.
        for (DWORD i = 0; i < strings && p < end; ++i) {
            const char* blk = reinterpret_cast<const char*>(p);
            const char* name = blk + std::strlen(blk) + 1;
            const char* value = name + std::strlen(name) + 1;
            p = reinterpret_cast<const unsigned char*>(value + std::strlen(value) + 1);
            if (hlwin::EqualNoCase(blk, parts[1]) && hlwin::EqualNoCase(name, parts[2]))
                return answer(value, UINT(std::strlen(value) + 1));
        }
    }
    return FALSE;
}

// ---- KERNEL32 ---------------------------------------------------------------

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    const hl::ModuleRec* m = hl::FindModule(hModule);
    if (!lpFilename || nSize == 0) return 0;
    if (!m) {
        lpFilename[0] = '\0';
        return 0;
    }
    // Leaves room for the terminator: with nSize 8 a path of 20 characters is cut to 7, and 7 is
    // returned.
    const size_t n = std::min<size_t>(m->path.size(), nSize - 1);
    std::memcpy(lpFilename, m->path.data(), n);
    lpFilename[n] = '\0';
    return DWORD(n);
}

namespace {

// Pads to width but never cuts. The body -42 at width 6 becomes -00042 with zero set, and gets
// three trailing spaces with left set, since left takes precedence over zero. Text bodies are
// padded with spaces even when zero is set.
void PutPadded(std::string& out, const std::string& body, int width, bool left, bool zero, bool numeric) {
    const int pad = width > int(body.size()) ? width - int(body.size()) : 0;
    if (left) {
        out += body;
        out.append(size_t(pad), ' ');
    } else if (zero && numeric) {
        // Zeros go after the sign.
        size_t sign = !body.empty() && body[0] == '-' ? 1 : 0;
        out += body.substr(0, sign);
        out.append(size_t(pad), '0');
        out += body.substr(sign);
    } else {
        out.append(size_t(pad), ' ');
        out += body;
    }
}

}  // namespace

// Formats as the platform's wsprintf: no floating point, at most 1024
// characters with the terminator.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    if (!buffer) return 0;
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    // The text is gathered here and copied to the buffer only at the end, so the length limit is
    // applied in one place.
    std::string out;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        ++f;
        if (*f == '%') {
            out += '%';
            continue;
        }
        bool left = false, zero = false;
        // Flags may come in any order, and # is accepted without effect. Zeros are used up here,
        // so %08d gives the zero flag and width 8, while %10d gives width 10 and no flag.
        for (; *f == '-' || *f == '0' || *f == '#'; ++f) {
            if (*f == '-') left = true;
            if (*f == '0') zero = true;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        // -1 means that no precision was given. A dot without digits means 0, which for a string
        // leaves nothing.
        int precision = -1;
        if (*f == '.') {
            ++f;
            precision = 0;
            while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
        }
        bool isLong = false;
        if (*f == 'l') {
            isLong = true;
            ++f;
        } else if (*f == 'h') {
            // Needs no flag of its own, because a short is promoted to int when passed through the
            // ellipsis.
            ++f;
        }
        std::string body;
        bool numeric = true;
        char tmp[64];
        switch (*f) {
        case 's': {
            const char* s = va_arg(ap, const char*);
            body = s ? s : "(null)";
            if (precision >= 0 && size_t(precision) < body.size()) body.resize(size_t(precision));
            numeric = false;
            break;
        }
        case 'c':
            body = std::string(1, char(va_arg(ap, int)));
            numeric = false;
            break;
        case 'd':
        case 'i': {
            // The type read must be the one the caller passed: long can be wider than int, and a
            // wrong choice could also upset the arguments that follow.
            const long v = isLong ? va_arg(ap, long) : long(va_arg(ap, int));
            std::snprintf(tmp, sizeof tmp, "%ld", v);
            body = tmp;
            break;
        }
        case 'u': {
            const unsigned long v = isLong ? va_arg(ap, unsigned long) : (unsigned long)va_arg(ap, unsigned);
            std::snprintf(tmp, sizeof tmp, "%lu", v);
            body = tmp;
            break;
        }
        case 'x':
        case 'X': {
            const unsigned long v = isLong ? va_arg(ap, unsigned long) : (unsigned long)va_arg(ap, unsigned);
            std::snprintf(tmp, sizeof tmp, *f == 'x' ? "%lx" : "%lX", v);
            body = tmp;
            break;
        }
        case '\0':
            // The format ended inside a specifier. Stepping back lets the loop's own increment
            // land on the terminator again; without it the loop would read past the end.
            --f;
            continue;
        default:
            // An unknown letter is written by itself and takes no argument: %5q gives just q.
            out += *f;
            continue;
        }
        // Precision sets the least number of digits, not counting the sign, and is applied before
        // the width: -42 under %8.5d becomes -00042 and then gets two leading spaces.
        if (numeric && precision >= 0) {
            const bool neg = !body.empty() && body[0] == '-';
            std::string digits = body.substr(neg ? 1 : 0);
            if (int(digits.size()) < precision) digits.insert(0, size_t(precision) - digits.size(), '0');
            body = (neg ? "-" : "") + digits;
        }
        PutPadded(out, body, width, left, zero, numeric);
    }
    va_end(ap);
    if (out.size() > 1023) out.resize(1023);
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    // The count leaves out the terminator and is taken after the cut, so it is at most 1023.
    return int(out.size());
}

// iMaxLength includes the terminator: 4 turns abcdef into abc. A null source is copied as an empty
// string, and with no destination or no room nothing is written.
LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
    if (!lpString1 || iMaxLength <= 0) return lpString1;
    const char* src = lpString2 ? lpString2 : "";
    int i = 0;
    for (; i < iMaxLength - 1 && src[i]; ++i) lpString1[i] = src[i];
    lpString1[i] = '\0';
    return lpString1;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (!hl::CurrentWorld() || !lpExistingFileName || !lpNewFileName) return FALSE;
    const std::string from = hl::ResolvePath(ROOT, lpExistingFileName);
    const std::string to = hl::ResolvePath(ROOT, lpNewFileName, true);
    std::error_code ec;
    // Each later check runs only while ok still holds, so the first failure skips the rest, and no
    // data is read or written unless all the checks pass.
    bool ok = std::filesystem::is_regular_file(from, ec);
    if (ok && bFailIfExists && std::filesystem::exists(to, ec)) ok = false;
    if (ok && hl::WriteRefused(to)) ok = false;
    // Through a new file put in place once whole: a failed copy leaves the old target as it was.
    std::string data;
    if (ok) ok = hl::ReadWholeFile(from, data) && hl::WriteWholeFile(to, data);
    // Failed copies are recorded too, with the names as the caller gave them and not the resolved
    // paths.
    hl::Event("copy", std::string(lpExistingFileName) + " -> " + lpNewFileName + (ok ? "" : " failed"));
    return ok ? TRUE : FALSE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!hl::CurrentWorld() || !lpFileName) return INVALID_FILE_ATTRIBUTES;
    const std::string path = hl::ResolvePath(ROOT, lpFileName);
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) return INVALID_FILE_ATTRIBUTES;
    // Tells only directories from everything else that exists; no other attribute is reported.
    // Since status follows symbolic links, a link to a directory counts as a directory.
    return std::filesystem::is_directory(st) ? 0x10u : 0x80u;
}
