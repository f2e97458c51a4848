// Scenario reading and the scenario line writers the modules call.
#include "runtime/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hl/oapi.h"
#include "runtime/files.h"
#include "runtime/registry.h"

namespace hl {

namespace {

// Hands out the text line by line, counting from 1 and dropping a "\r" before the line end.
// "a\nb\n" gives two lines, since a final line end starts no further one. The views point into the
// text, which must outlive them.
struct Lines {
    std::string_view text;
    size_t pos = 0;
    int no = 0;
    bool next(std::string_view& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        pos = end + 1;
        ++no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }
};

// Only leading blanks go, so trailing ones in a vessel's line still reach the module.
std::string_view LStrip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool IsBlankOrComment(std::string_view s) {
    s = Trim(s);
    return s.empty() || s.front() == ';';
}

std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

}  // namespace

// One pass over the text: the outer loop finds a section's opening word, and an inner loop on the
// same reader consumes everything up to its end word. The first error stops the parse with err as
// "file:line: message"; out then holds what was read so far, so it is usable only on true. A
// repeated item overwrites the earlier one.
bool ParseScenario(const std::string& text, const std::string& file, ScnFile& out, std::string& err) {
    out = ScnFile{};
    out.file = file;
    // Lines are later handed to modules as C strings, which a zero byte would cut short.
    if (text.find('\0') != std::string::npos) {
        err = file + ": not a text file";
        return false;
    }
    Lines in{text};
    std::string_view raw;
    auto fail = [&](int line, const std::string& msg) {
        err = Where(file, line) + msg;
        return false;
    };
    bool ships = false;
    while (in.next(raw)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';') continue;
        // Kept because a missing end word is noticed only at the end of the text, while the useful
        // line to report is the one that opened the section.
        int start = in.no;
        if (line == "BEGIN_DESC") {
            bool closed = false;
            while (in.next(raw)) {
                if (Trim(raw) == "END_DESC") {
                    closed = true;
                    break;
                }
                // The raw line is kept, so indents, empty lines and lines starting with ";" stay
                // part of the description.
                out.desc.emplace_back(raw);
            }
            if (!closed) return fail(start, "BEGIN_DESC without END_DESC");
        } else if (line == "BEGIN_ENVIRONMENT") {
            bool closed = false;
            while (in.next(raw)) {
                std::string_view l = Trim(raw);
                if (l.empty() || l.front() == ';') continue;
                if (l == "END_ENVIRONMENT") {
                    closed = true;
                    break;
                }
                auto w = SplitWords(l);
                // The line is trimmed and not empty here, so there is a first word to test. A Date
                // in a form other than MJD matches no branch and is ignored.
                if (w[0] == "Date" && w.size() >= 2 && w[1] == "MJD") {
                    // Beyond a million days the Earth's orientation has lost its precision.
                    if (w.size() != 3 || !ParseDouble(w[2], out.mjd) || !std::isfinite(out.mjd) ||
                        std::abs(out.mjd) > 1e6)
                        return fail(in.no, "Date MJD needs one number from -1000000 to 1000000");
                    out.hasMjd = true;
                } else if (w[0] == "CLOCK") {
                    // The negated comparisons also refuse NaN, for which every ordered comparison
                    // is false. The upper limit is a million days in seconds: 1e6 * 86400 =
                    // 86400000000.
                    if (w.size() != 3 || !ParseDouble(w[1], out.clockEpoch) ||
                        !std::isfinite(out.clockEpoch) || std::abs(out.clockEpoch) > 1e6 ||
                        !ParseDouble(w[2], out.clockSeconds) || !(out.clockSeconds >= 0) ||
                        !(out.clockSeconds <= 1e6 * 86400))
                        return fail(in.no,
                                    "CLOCK needs a date from -1000000 to 1000000 and seconds from 0 "
                                    "to 86400000000");
                    out.hasClock = true;
                } else if (w[0] == "WORLD") {
                    if (w.size() != 2) return fail(in.no, "WORLD needs one name");
                    out.world = std::string(w[1]);
                    out.hasWorld = true;
                    // The name is not checked here; its line number is kept beside it.
                    out.worldLine = in.no;
                } else if (w[0] == "SEED") {
                    if (w.size() != 2 || !ParseUnsigned(w[1], out.seed))
                        return fail(in.no, "SEED needs one integer from 0 to 18446744073709551615");
                    out.hasSeed = true;
                } else if (w[0] == "STEP") {
                    // Written as !(step >= minimum) so that NaN fails too; infinity fails the
                    // upper limit. WARP below is tested the same way.
                    if (w.size() != 2 || !ParseDouble(w[1], out.step) || !(out.step >= kMinBaseStep) ||
                        out.step > kMaxBaseStep)
                        return fail(in.no, "STEP needs one number from 0.0001 to 0.1");
                    out.hasStep = true;
                } else if (w[0] == "WARP") {
                    if (w.size() != 2 || !ParseDouble(w[1], out.warp) || !(out.warp >= kMinWarp) ||
                        out.warp > kMaxWarp)
                        return fail(in.no, "WARP needs one number from 0.1 to 100000");
                    out.hasWarp = true;
                }
                // other environment lines: ignored
            }
            if (!closed) return fail(start, "BEGIN_ENVIRONMENT without END_ENVIRONMENT");
        } else if (line == "BEGIN_FOCUS") {
            bool closed = false;
            while (in.next(raw)) {
                std::string_view l = Trim(raw);
                if (l.empty() || l.front() == ';') continue;
                if (l == "END_FOCUS") {
                    closed = true;
                    break;
                }
                auto w = SplitWords(l);
                if (w[0] == "Ship") {
                    if (w.size() != 2) return fail(in.no, "Ship needs one vessel name");
                    // Only stored: the ships may not have been read yet, so the name is not
                    // matched against them here.
                    out.focus = std::string(w[1]);
                }
            }
            if (!closed) return fail(start, "BEGIN_FOCUS without END_FOCUS");
        } else if (line == "BEGIN_SHIPS") {
            // Set by the section's opening word, not by a vessel, so an empty BEGIN_SHIPS section
            // is still a valid scenario.
            ships = true;
            bool closed = false;
            while (in.next(raw)) {
                std::string_view l = Trim(raw);
                if (l.empty() || l.front() == ';') continue;
                if (l == "END_SHIPS") {
                    closed = true;
                    break;
                }
                int head = in.no;
                // The first colon splits the line, so "A:B:C" is the vessel "A" of class "B:C".
                size_t colon = l.find(':');
                if (colon == std::string_view::npos)
                    return fail(head, "expected name:class, got \"" + std::string(l.substr(0, 80)) + "\"");
                std::string_view name = Trim(l.substr(0, colon));
                std::string_view cls = Trim(l.substr(colon + 1));
                if (name.empty()) return fail(head, "vessel without a name");
                if (name.size() > kMaxVesselName) return fail(head, "vessel name longer than 255 characters");
                if (HasBlankOrControl(name))
                    return fail(head, "vessel name with blanks or control characters");
                if (cls.empty()) return fail(head, "vessel " + std::string(name) + " without a class");
                // Names are compared exactly, so "Ship1" and "ship1" count as two vessels.
                for (const auto& s : out.ships)
                    if (s.name == name) return fail(head, "vessel name used twice: " + std::string(name));
                ScnShip ship;
                ship.name = std::string(name);
                ship.cls = std::string(cls);
                ship.line = head;
                bool ended = false;
                while (in.next(raw)) {
                    std::string_view b = LStrip(raw);
                    if (Trim(b) == "END") {
                        ended = true;
                        break;
                    }
                    // Stops a block that lacks its END at the section's end, so the error names
                    // that vessel's head line instead of the block swallowing the rest of the
                    // file.
                    if (Trim(b) == "END_SHIPS") break;
                    if (IsBlankOrComment(b)) continue;
                    // The line number travels with the text, so that LastScenarioLineNo can tell
                    // where a line being read by a module stands in the file.
                    ship.lines.emplace_back(in.no, std::string(b));
                }
                if (!ended) return fail(head, "block of " + ship.name + " without END");
                out.ships.push_back(std::move(ship));
            }
            // Must come after the sections read above, which share the prefix. For "BEGIN_CAMERA"
            // the loop looks for "END_CAMERA", and nothing in between is checked.
            if (!closed) return fail(start, "BEGIN_SHIPS without END_SHIPS");
        } else if (line.substr(0, 6) == "BEGIN_") {
            // Another section of the host's format: skipped whole.
            std::string endTag = "END_" + std::string(line.substr(6));
            bool closed = false;
            while (in.next(raw))
                if (Trim(raw) == endTag) {
                    closed = true;
                    break;
                }
            if (!closed) return fail(start, Clip(line) + " without " + Clip(endTag));
        } else {
            // A cut-off or mistyped word would otherwise drop what follows it unseen.
            return fail(start, "unknown word \"" + Clip(line) + "\" at the top level");
        }
    }
    // A file cut short before its vessels would load as an empty world.
    if (!ships) return fail(std::max(in.no, 1), "no BEGIN_SHIPS section: the file ends here");
    return true;
}

namespace {
// Lines must stay one line in the file: line ends inside a key or a value become blanks.
void AppendOneLine(std::string& out, std::string_view s) {
    // Only the part added now is scanned, so line ends already in out stay. "\r\n" becomes two
    // blanks, keeping the length.
    const size_t at = out.size();
    out += s;
    for (size_t i = at; i < out.size(); ++i)
        if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

// All the scenario writers end here. With a reader on the handle, the bare line is built in
// lineBuf and passed on at once; otherwise it is appended to the sink with a two-blank indent and
// a line end. A handle that is not open for scenario writing, or has neither target, drops the
// line silently.
void WriteRaw(FILEHANDLE scn, const char* key, std::string_view value, bool withValue) {
    FileObj* fo = FindFile(scn, FileObj::ScenarioWrite);
    if (!fo || (!fo->sink && !fo->reader)) return;
    std::string& s = fo->reader ? fo->lineBuf : *fo->sink;
    if (fo->reader)
        s.clear();
    else
        s += "  ";
    AppendOneLine(s, key ? key : "");
    if (withValue) {
        s += ' ';
        AppendOneLine(s, value);
    }
    if (fo->reader)
        fo->reader->line(s);
    else
        s += '\n';
}

// "%.6f" into buf; a number too long for it (beyond 1e50) goes to big.
std::string_view Fixed6(double d, char (&buf)[64], std::string& big) {
    // snprintf returns the length the full text needs, even when it was cut. 1e60 needs 61 digits,
    // the point and 6 decimals, 68 characters, so it is printed again into big, with one extra
    // byte for the terminator that the resize removes. The view is valid only until buf or big is
    // used again.
    int n = std::snprintf(buf, sizeof buf, "%.6f", d);
    if (n >= 0 && n < static_cast<int>(sizeof buf)) return std::string_view(buf, static_cast<size_t>(n));
    big.assign(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.6f", d);
    big.resize(static_cast<size_t>(n));
    return big;
}
}  // namespace

}  // namespace hl

using namespace hl;

namespace {
// One value shared by all handles: the line read last, whichever file it came from, and 0 before
// the first read.
int gLastLineNo = 0;
}  // namespace

int hl::LastScenarioLineNo() { return gLastLineNo; }

// Each call copies the next line into the handle's own buffer, so a module may change the text
// without touching the stored lines. The pointer holds only until the next call on the same
// handle. At the end, or for a handle not open for scenario reading, it returns false and leaves
// line as it was.
bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
    FileObj* fo = FindFile(scn, FileObj::ScenarioRead);
    if (!fo || fo->pos >= fo->lines.size()) return false;
    gLastLineNo = fo->lines[fo->pos].first;
    const std::string& l = fo->lines[fo->pos++].second;
    fo->buf.assign(l.begin(), l.end());
    fo->buf.push_back('\0');
    line = fo->buf.data();
    return true;
}

// A null string is written as an empty value: the item followed by one blank.
void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string) {
    WriteRaw(scn, item, string ? string : "", true);
}

void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i) {
    // The longest int, "-2147483648", takes 11 characters and the terminator, so the text is never
    // cut.
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%d", i);
    WriteRaw(scn, item, std::string_view(buf, static_cast<size_t>(n)), true);
}

// Six decimals are kept whatever the size: 0.1234567 is written as "0.123457" and 1e-7 as
// "0.000000", so small values lose digits on a save and reload.
void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d) {
    char buf[64];
    std::string big;
    WriteRaw(scn, item, Fixed6(d, buf, big), true);
}

void oapiWriteScenario_vec(FILEHANDLE scn, const char* item, const VECTOR3& v) {
    char buf[64];
    std::string big, text;
    // Each number is copied into text before the next call, because all three share buf and big.
    // The vector (1, 0, -2.5) becomes "1.000000 0.000000 -2.500000".
    text += Fixed6(v.x, buf, big);
    text += ' ';
    text += Fixed6(v.y, buf, big);
    text += ' ';
    text += Fixed6(v.z, buf, big);
    WriteRaw(scn, item, text, true);
}

// The whole line goes in as the key with no value, so no blank is added after it. A null line
// gives an empty one.
void oapiWriteLine(FILEHANDLE scn, const char* line) { WriteRaw(scn, line, "", false); }
