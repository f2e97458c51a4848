// Configuration files: "NAME = value" items below the host root, and the FILEHANDLE registry.
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "hl/oapi.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/registry.h"

namespace hl {

namespace {
// The map owns each FileObj, so erasing an entry destroys the object and whatever it holds. As a
// function-local static it is built on first use, whatever the order of static initialization.
std::map<uint64_t, std::unique_ptr<FileObj>>& Files() {
    static std::map<uint64_t, std::unique_ptr<FileObj>> files;
    return files;
}
}  // namespace

// The handle carries the id, not a pointer, so each use goes back through the map by way of
// FindFile.
FILEHANDLE RegisterFile(std::unique_ptr<FileObj> f) {
    uint64_t id = NewHandleId();
    Files()[id] = std::move(f);
    return ToHandle<FILEHANDLE>(id);
}

// A null handle, an unknown id and a handle of another kind all give nullptr, so config calls
// cannot act on a scenario file. The pointer is borrowed and dangles once ReleaseFile or
// ReleaseAllFiles has run.
FileObj* FindFile(FILEHANDLE f, FileObj::Kind kind) {
    if (!f) return nullptr;
    auto it = Files().find(HandleId(f));
    if (it == Files().end() || it->second->kind != kind) return nullptr;
    return it->second.get();
}

void ReleaseFile(FILEHANDLE f) {
    if (f) Files().erase(HandleId(f));
}

void ReleaseAllFiles() { Files().clear(); }

bool IsLineReader(FILEHANDLE f) {
    FileObj* fo = FindFile(f, FileObj::ScenarioWrite);
    return fo && fo->reader;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char above 127 may have,
        // hence the unsigned char.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// The words are views into the caller's text, which must outlive them. Runs of blanks give no
// empty words, and a line break does not separate words.
std::vector<std::string_view> SplitWords(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool ParseDouble(std::string_view s, double& v) {
    s = Trim(s);
    // std::from_chars takes a minus sign but no leading plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double d = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    // The end pointer must reach the end of the text: "1.5x" stops at the x and fails. On failure
    // v keeps its old value.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    v = d;
    return true;
}

namespace {
// An integer of the type's whole range, the whole text being the number.
template <class T>
bool ParseWhole(std::string_view s, T& v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    T n = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), n);
    // A number too large for T sets an error instead of wrapping, and an unsigned T takes no minus
    // sign, so "-1" fails there.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    v = n;
    return true;
}
}  // namespace

bool ParseInt(std::string_view s, long long& v) { return ParseWhole(s, v); }
bool ParseUnsigned(std::string_view s, uint64_t& v) { return ParseWhole(s, v); }

// The limit counts bytes and leaves out the three dots. With max 2, "a" followed by a two-byte
// character would be cut inside that character, so n steps back to 1 and the result is "a...".
std::string Clip(std::string_view s, size_t max) {
    if (s.size() <= max) return std::string(s);
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // not inside a character
    return std::string(s.substr(0, n)) + "...";
}

// The word count must be exactly n. A bad word later on leaves the earlier numbers already stored:
// "1 x 3" sets out[0] and then fails.
bool ParseDoubles(std::string_view s, double* out, size_t n) {
    auto w = SplitWords(s);
    if (w.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!ParseDouble(w[i], out[i])) return false;
    return true;
}

std::vector<ConfigItem> ParseConfigText(std::string_view text) {
    std::vector<ConfigItem> items;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank and comment lines count too, so lineNo is the line's 1-based place in the text.
        ++lineNo;
        // The comment goes before the search for '=', so an '=' inside a comment makes no item.
        // Only the first '=' splits: "A = b=c ; d" gives the name "A" and the value "b=c".
        if (size_t c = line.find(';'); c != std::string_view::npos) line = line.substr(0, c);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = Trim(line.substr(0, eq));
        if (name.empty()) continue;
        items.push_back({std::string(name), std::string(Trim(line.substr(eq + 1))), lineNo});
    }
    return items;
}

// With duplicate names the first one wins. The pointer goes into the vector and holds only while
// that is unchanged.
const ConfigItem* FindItem(const std::vector<ConfigItem>& items, std::string_view name) {
    for (const auto& it : items)
        if (EqualNoCase(it.name, name)) return &it;
    return nullptr;
}

namespace {
const ConfigItem* ReadItem(FILEHANDLE f, const char* item) {
    FileObj* fo = FindFile(f, FileObj::Config);
    if (!fo || !item || fo->mode != FILE_IN) return nullptr;
    return FindItem(fo->items, item);
}

// A write through a bad handle, a null item name or a file opened for reading is dropped silently.
void WriteItem(FILEHANDLE f, const char* item, const std::string& value) {
    FileObj* fo = FindFile(f, FileObj::Config);
    if (!fo || !item || fo->mode == FILE_IN || !fo->out.isOpen()) return;
    fo->out.write(std::string(item) + " = " + value + "\n");
}

std::string Vec(const VECTOR3& v) {
    return FormatDouble(v.x) + " " + FormatDouble(v.y) + " " + FormatDouble(v.z);
}
}  // namespace

}  // namespace hl

using namespace hl;

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
    if (!fname || !CurrentWorld()) return nullptr;
    auto fo = std::make_unique<FileObj>();
    fo->kind = FileObj::Config;
    fo->mode = mode;
    if (mode == FILE_IN) {
        fo->path = ResolvePath(root, fname);
        std::string text;
        // A file that cannot be read still gets a handle, just with no items, so callers notice
        // only when their item reads return false.
        if (ReadWholeFile(fo->path, text)) fo->items = ParseConfigText(text);
    } else {
        fo->path = ResolvePath(root, fname, true);
        if (WriteRefused(fo->path)) {
            Event("config-write", std::string(fname) + " refused");
            return nullptr;
        }
        // Append: the new file starts with the old one's text.
        std::string old;
        if (mode == FILE_APP) ReadWholeFile(fo->path, old);
        if (!fo->out.open(fo->path)) {
            Event("config-write", std::string(fname) + " failed");
            return nullptr;
        }
        fo->out.write(old);
        fo->name = fname;
        Event("config-write", fo->name);
    }
    return RegisterFile(std::move(fo));
}

// The mode argument is ignored; whether an output is open decides if there is anything to commit.
// The handle is released even when the commit fails, so a second close finds nothing.
void oapiCloseFile(FILEHANDLE f, FileAccessMode) {
    if (FileObj* fo = FindFile(f, FileObj::Config)) {
        // The old file stays whole unless every item reached the new one.
        if (fo->out.isOpen() && !fo->out.commit())
            Fault("file-write", Clip(fo->name) + " not written, the old file kept");
        ReleaseFile(f);
    }
}

bool oapiReadItem_int(FILEHANDLE f, const char* item, int& val) {
    const ConfigItem* it = ReadItem(f, item);
    long long v = 0;
    // Parsing in the wider type lets the range be checked before narrowing: 3000000000 parses but
    // is refused, and val stays as it was.
    if (!it || !ParseInt(it->value, v) || v < INT32_MIN || v > INT32_MAX) return false;
    val = static_cast<int>(v);
    return true;
}

bool oapiReadItem_float(FILEHANDLE f, const char* item, double& val) {
    const ConfigItem* it = ReadItem(f, item);
    double v = 0;
    if (!it || !ParseDouble(it->value, v)) return false;
    val = v;
    return true;
}

// The return value says whether a bool was read, not which one. Only TRUE and FALSE count, in any
// case; "1" gives false.
bool oapiReadItem_bool(FILEHANDLE f, const char* item, bool& val) {
    const ConfigItem* it = ReadItem(f, item);
    if (!it) return false;
    if (EqualNoCase(it->value, "TRUE")) {
        val = true;
        return true;
    }
    if (EqualNoCase(it->value, "FALSE")) {
        val = false;
        return true;
    }
    return false;
}

bool oapiReadItem_string(FILEHANDLE f, const char* item, char* buf, size_t size) {
    const ConfigItem* it = ReadItem(f, item);
    if (!it || !buf || size == 0) return false;
    // A long value is cut and still counts as success: with size 5, "ABCDEFG" becomes "ABCD" and
    // the terminator. The size 0 check above keeps size - 1 from wrapping.
    size_t n = std::min(it->value.size(), size - 1);
    std::memcpy(buf, it->value.data(), n);
    buf[n] = 0;
    return true;
}

bool oapiReadItem_vec(FILEHANDLE f, const char* item, VECTOR3& val) {
    const ConfigItem* it = ReadItem(f, item);
    // Parsing goes through a local array because ParseDoubles may fill part of it before failing;
    // val changes only on full success.
    double v[3];
    if (!it || !ParseDoubles(it->value, v, 3)) return false;
    val = _V(v[0], v[1], v[2]);
    return true;
}

void oapiWriteItem_int(FILEHANDLE f, const char* item, int val) { WriteItem(f, item, std::to_string(val)); }
void oapiWriteItem_float(FILEHANDLE f, const char* item, double val) {
    WriteItem(f, item, FormatDouble(val));
}
void oapiWriteItem_bool(FILEHANDLE f, const char* item, bool val) {
    WriteItem(f, item, val ? "TRUE" : "FALSE");
}
// A null string is written as an empty value, which ParseConfigText keeps as an item.
void oapiWriteItem_string(FILEHANDLE f, const char* item, const char* s) { WriteItem(f, item, s ? s : ""); }
void oapiWriteItem_vec(FILEHANDLE f, const char* item, const VECTOR3& val) { WriteItem(f, item, Vec(val)); }
