// rescomp: compiles a Windows resource script (the subset our modules use)
// into a C++ source that exports the resource table as hlGetResourceTable.
//
//   rescomp SCRIPT.rc -o OUT.cpp [--depfile OUT.d]
//
// Any error stops with "file:line: error: ..." and exit status 1.
//
// Numbers are 32-bit as in the Windows resource compiler: a literal above 0xFFFFFFFF is an error, and
// constant expressions (|, +, -, ~, NOT) wrap around modulo 2^32 as that compiler's do. Expressions
// nest at most 256 deep and a script expands to at most 1000000 tokens.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../src/win/bmp.h"

namespace fs = std::filesystem;

namespace {

struct Failure {
    std::string where;
    std::string what;
};

// Script text quoted in a message, cut to a readable length.
std::string Cut(const std::string& s) { return s.size() > 80 ? s.substr(0, 80) + "..." : s; }

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
    throw Failure{file + ":" + std::to_string(line), what};
}

// ---- tokens -------------------------------------------------------------

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, unescaped string, punctuation
    std::int64_t value = 0;
    std::string file;
    int line = 0;
};

// Headers of the platform whose constants rescomp knows itself.
const std::set<std::string> kSystemHeaders = {"windows.h",  "winres.h",  "winresrc.h", "afxres.h",
                                              "commctrl.h", "winuser.h", "winver.h",   "richedit.h"};

const std::map<std::string, std::int64_t>& Builtins() {
    static const std::map<std::string, std::int64_t> k = {
        // window styles
        {"WS_OVERLAPPED", 0},
        {"WS_POPUP", 0x80000000},
        {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000},
        {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
        {"WS_POPUPWINDOW", 0x80880000},
        // extended styles
        {"WS_EX_DLGMODALFRAME", 0x1},
        {"WS_EX_NOPARENTNOTIFY", 0x4},
        {"WS_EX_TOPMOST", 0x8},
        {"WS_EX_ACCEPTFILES", 0x10},
        {"WS_EX_TRANSPARENT", 0x20},
        {"WS_EX_TOOLWINDOW", 0x80},
        {"WS_EX_WINDOWEDGE", 0x100},
        {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTEXTHELP", 0x400},
        {"WS_EX_RIGHT", 0x1000},
        {"WS_EX_LEFT", 0},
        {"WS_EX_CONTROLPARENT", 0x10000},
        {"WS_EX_STATICEDGE", 0x20000},
        {"WS_EX_APPWINDOW", 0x40000},
        // dialog styles
        {"DS_ABSALIGN", 0x1},
        {"DS_SYSMODAL", 0x2},
        {"DS_3DLOOK", 0x4},
        {"DS_FIXEDSYS", 0x8},
        {"DS_NOFAILCREATE", 0x10},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        {"DS_SETFOREGROUND", 0x200},
        {"DS_CONTROL", 0x400},
        {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000},
        {"DS_CONTEXTHELP", 0x2000},
        {"DS_SHELLFONT", 0x48},
        // buttons
        {"BS_PUSHBUTTON", 0x0},
        {"BS_DEFPUSHBUTTON", 0x1},
        {"BS_CHECKBOX", 0x2},
        {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4},
        {"BS_3STATE", 0x5},
        {"BS_AUTO3STATE", 0x6},
        {"BS_GROUPBOX", 0x7},
        {"BS_USERBUTTON", 0x8},
        {"BS_AUTORADIOBUTTON", 0x9},
        {"BS_OWNERDRAW", 0xB},
        {"BS_LEFTTEXT", 0x20},
        {"BS_RIGHTBUTTON", 0x20},
        {"BS_TEXT", 0x0},
        {"BS_ICON", 0x40},
        {"BS_BITMAP", 0x80},
        {"BS_LEFT", 0x100},
        {"BS_RIGHT", 0x200},
        {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400},
        {"BS_BOTTOM", 0x800},
        {"BS_VCENTER", 0xC00},
        {"BS_PUSHLIKE", 0x1000},
        {"BS_MULTILINE", 0x2000},
        {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        // edits
        {"ES_LEFT", 0x0},
        {"ES_CENTER", 0x1},
        {"ES_RIGHT", 0x2},
        {"ES_MULTILINE", 0x4},
        {"ES_UPPERCASE", 0x8},
        {"ES_LOWERCASE", 0x10},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100},
        {"ES_OEMCONVERT", 0x400},
        {"ES_READONLY", 0x800},
        {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        // statics
        {"SS_LEFT", 0x0},
        {"SS_CENTER", 0x1},
        {"SS_RIGHT", 0x2},
        {"SS_ICON", 0x3},
        {"SS_BLACKRECT", 0x4},
        {"SS_GRAYRECT", 0x5},
        {"SS_WHITERECT", 0x6},
        {"SS_BLACKFRAME", 0x7},
        {"SS_GRAYFRAME", 0x8},
        {"SS_WHITEFRAME", 0x9},
        {"SS_SIMPLE", 0xB},
        {"SS_LEFTNOWORDWRAP", 0xC},
        {"SS_BITMAP", 0xE},
        {"SS_ETCHEDHORZ", 0x10},
        {"SS_ETCHEDVERT", 0x11},
        {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80},
        {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200},
        {"SS_SUNKEN", 0x1000},
        {"SS_ENDELLIPSIS", 0x4000},
        // combo boxes and list boxes
        {"CBS_SIMPLE", 0x1},
        {"CBS_DROPDOWN", 0x2},
        {"CBS_DROPDOWNLIST", 0x3},
        {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_OEMCONVERT", 0x80},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400},
        {"CBS_DISABLENOSCROLL", 0x800},
        {"CBS_UPPERCASE", 0x2000},
        {"CBS_LOWERCASE", 0x4000},
        {"LBS_NOTIFY", 0x1},
        {"LBS_SORT", 0x2},
        {"LBS_NOREDRAW", 0x4},
        {"LBS_MULTIPLESEL", 0x8},
        {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80},
        {"LBS_NOINTEGRALHEIGHT", 0x100},
        {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400},
        {"LBS_EXTENDEDSEL", 0x800},
        {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NOSEL", 0x4000},
        {"LBS_STANDARD", 0xA00003},
        // up-down controls
        {"UDS_WRAP", 0x1},
        {"UDS_SETBUDDYINT", 0x2},
        {"UDS_ALIGNRIGHT", 0x4},
        {"UDS_ALIGNLEFT", 0x8},
        {"UDS_AUTOBUDDY", 0x10},
        {"UDS_ARROWKEYS", 0x20},
        {"UDS_HORZ", 0x40},
        {"UDS_NOTHOUSANDS", 0x80},
        {"UDS_HOTTRACK", 0x100},
        // identifiers
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDCLOSE", 8},
        {"IDHELP", 9},
        {"IDC_STATIC", -1},
        {"VS_VERSION_INFO", 1},
        // version information
        {"VS_FF_DEBUG", 0x1},
        {"VS_FF_PRERELEASE", 0x2},
        {"VS_FF_PATCHED", 0x4},
        {"VS_FF_PRIVATEBUILD", 0x8},
        {"VS_FF_INFOINFERRED", 0x10},
        {"VS_FF_SPECIALBUILD", 0x20},
        {"VS_FFI_FILEFLAGSMASK", 0x3F},
        {"VOS_UNKNOWN", 0},
        {"VOS_NT", 0x40000},
        {"VOS__WINDOWS32", 0x4},
        {"VOS_NT_WINDOWS32", 0x40004},
        {"VFT_UNKNOWN", 0},
        {"VFT_APP", 1},
        {"VFT_DLL", 2},
        {"VFT2_UNKNOWN", 0},
        // languages
        {"LANG_NEUTRAL", 0},
        {"LANG_ENGLISH", 0x09},
        {"LANG_RUSSIAN", 0x19},
        {"SUBLANG_NEUTRAL", 0},
        {"SUBLANG_DEFAULT", 1},
        {"SUBLANG_ENGLISH_US", 1},
    };
    return k;
}

// ---- preprocessing and lexing ---------------------------------------------

class Lexer {
public:
    std::vector<Token> tokens;
    std::set<std::string> dependencies;

    void ProcessFile(const fs::path& path, const std::string& fromFile, int fromLine) {
        std::error_code ec;
        std::ifstream in;
        if (fs::is_regular_file(path, ec))
            in.open(path, std::ios::binary);  // a folder opens, then throws on read
        if (!in.is_open() || !in) {
            if (fromFile.empty()) Fail(path.string(), 0, "cannot open the script");
            Fail(fromFile, fromLine, "cannot open include file \"" + path.string() + "\"");
        }
        if (++depth_ > 16) Fail(fromFile, fromLine, "includes nested too deeply");
        dependencies.insert(fs::absolute(path).lexically_normal().string());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string file = path.string();
        std::vector<bool> condStack;  // true = active
        bool inComment = false;
        std::string raw;
        int lineNo = 0;
        std::istringstream lines(ss.str());
        while (std::getline(lines, raw)) {
            ++lineNo;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            std::string line = StripComments(raw, inComment, file, lineNo);
            const std::size_t first = line.find_first_not_of(" \t");
            const bool active = std::find(condStack.begin(), condStack.end(), false) == condStack.end();
            if (first != std::string::npos && line[first] == '#') {
                Directive(line.substr(first + 1), path, file, lineNo, condStack, active);
                continue;
            }
            if (!active) continue;
            Lex(line, file, lineNo);
        }
        if (!condStack.empty()) Fail(file, lineNo, "missing #endif");
        if (inComment) Fail(file, lineNo, "unterminated comment");
        --depth_;
    }

    bool IsDefined(const std::string& name) const { return macros_.count(name) || Builtins().count(name); }

    // Expands macros in the token list, recursively.
    void Expand() {
        std::vector<Token> out;
        for (const Token& t : tokens) ExpandInto(t, out, 0);
        tokens.swap(out);
    }

private:
    std::map<std::string, std::vector<Token>> macros_;
    int depth_ = 0;

    // Bounds the expansion's size, not only its depth: 32 levels of "#define A2 A1 A1" would be 2^32 tokens.
    static constexpr std::size_t kMaxTokens = 1000000;

    void ExpandInto(const Token& t, std::vector<Token>& out, int level) {
        if (out.size() >= kMaxTokens) Fail(t.file, t.line, "the script expands to more than 1000000 tokens");
        if (t.kind == Tok::Ident) {
            auto it = macros_.find(t.text);
            if (it != macros_.end()) {
                if (level > 32) Fail(t.file, t.line, "recursive macro \"" + Cut(t.text) + "\"");
                for (Token m : it->second) {
                    m.file = t.file;
                    m.line = t.line;
                    ExpandInto(m, out, level + 1);
                }
                return;
            }
        }
        out.push_back(t);
    }

    static std::string StripComments(const std::string& in, bool& inComment, const std::string& file,
                                     int line) {
        std::string out;
        bool inString = false;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (inComment) {
                if (in[i] == '*' && i + 1 < in.size() && in[i + 1] == '/') {
                    inComment = false;
                    ++i;
                    out += ' ';
                }
                continue;
            }
            if (inString) {
                out += in[i];
                if (in[i] == '\\' && i + 1 < in.size())
                    out += in[++i];
                else if (in[i] == '"') {
                    if (i + 1 < in.size() && in[i + 1] == '"')
                        out += in[++i];
                    else
                        inString = false;
                }
                continue;
            }
            if (in[i] == '"') {
                inString = true;
                out += in[i];
            } else if (in[i] == '/' && i + 1 < in.size() && in[i + 1] == '/') {
                break;
            } else if (in[i] == '/' && i + 1 < in.size() && in[i + 1] == '*') {
                inComment = true;
                ++i;
            } else {
                out += in[i];
            }
        }
        if (inString) Fail(file, line, "unterminated string");
        return out;
    }

    void Directive(const std::string& text, const fs::path& path, const std::string& file, int line,
                   std::vector<bool>& condStack, bool active) {
        std::istringstream ds(text);
        std::string word;
        ds >> word;
        if (word == "ifdef" || word == "ifndef") {
            std::string name;
            ds >> name;
            if (name.empty()) Fail(file, line, "#" + word + " without a name");
            const bool def = IsDefined(name);
            condStack.push_back(word == "ifdef" ? def : !def);
            return;
        }
        if (word == "else") {
            if (condStack.empty()) Fail(file, line, "#else without #if");
            condStack.back() = !condStack.back();
            return;
        }
        if (word == "endif") {
            if (condStack.empty()) Fail(file, line, "#endif without #if");
            condStack.pop_back();
            return;
        }
        if (!active) return;
        if (word == "define") {
            std::string name;
            ds >> name;
            if (name.empty()) Fail(file, line, "#define without a name");
            if (name.find('(') != std::string::npos)
                Fail(file, line, "macros with arguments are not supported");
            std::string rest;
            std::getline(ds, rest);
            std::vector<Token> saved;
            saved.swap(tokens);
            Lex(rest, file, line);
            macros_[name] = tokens;
            tokens.swap(saved);
            return;
        }
        if (word == "undef") {
            std::string name;
            ds >> name;
            macros_.erase(name);
            return;
        }
        if (word == "include") {
            std::string rest;
            std::getline(ds, rest);
            const std::size_t a = rest.find_first_of("\"<");
            if (a == std::string::npos) Fail(file, line, "#include needs a file name");
            const char close = rest[a] == '"' ? '"' : '>';
            const std::size_t b = rest.find(close, a + 1);
            if (b == std::string::npos) Fail(file, line, "#include file name not closed");
            std::string name = rest.substr(a + 1, b - a - 1);
            for (char& c : name)
                if (c == '\\') c = '/';
            std::string lower;
            for (char c : fs::path(name).filename().string())
                lower += char(std::tolower(static_cast<unsigned char>(c)));
            const fs::path local = path.parent_path() / name;
            // A name the file system cannot take (too long) names no local file.
            std::error_code ec;
            if (kSystemHeaders.count(lower) && !fs::exists(local, ec)) return;
            ProcessFile(local, file, line);
            return;
        }
        if (word == "pragma") {
            std::string rest;
            std::getline(ds, rest);
            if (rest.find("code_page") != std::string::npos) return;
            Fail(file, line, "unsupported #pragma");
        }
        Fail(file, line, "unsupported directive #" + Cut(word));
    }

    void Lex(const std::string& s, const std::string& file, int line) {
        std::size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            Token t;
            t.file = file;
            t.line = line;
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                std::size_t j = i;
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
                t.kind = Tok::Ident;
                t.text = s.substr(i, j - i);
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                std::size_t j = i;
                int base = 10;
                if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                    base = 16;
                    j += 2;
                }
                const std::size_t digits = j;
                while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) {
                    if (base == 10 && !std::isdigit(static_cast<unsigned char>(s[j]))) break;
                    ++j;
                }
                if (j == digits) Fail(file, line, "bad number");
                t.kind = Tok::Number;
                std::uint64_t u = 0;
                const auto res = std::from_chars(s.data() + digits, s.data() + j, u, base);
                if (res.ec != std::errc() || u > 0xFFFFFFFFull)
                    Fail(file, line,
                         "number \"" + s.substr(i, std::min<std::size_t>(j - i, 40)) +
                             "\" does not fit in 32 bits");
                t.value = std::int64_t(u);
                while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) ++j;
                if (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                    Fail(file, line, "bad number \"" + s.substr(i, j + 1 - i) + "\"");
                i = j;
            } else if (c == '"') {
                t.kind = Tok::String;
                std::size_t j = i + 1;
                bool ended = false;
                bool cut = false;  // an embedded \0 ends the text
                for (; j < s.size(); ++j) {
                    char ch = s[j];
                    if (ch == '"') {
                        if (j + 1 < s.size() && s[j + 1] == '"') {
                            if (!cut) t.text += '"';
                            ++j;
                            continue;
                        }
                        ended = true;
                        ++j;
                        break;
                    }
                    if (ch == '\\' && j + 1 < s.size()) {
                        const char e = s[++j];
                        switch (e) {
                        case 'n':
                            ch = '\n';
                            break;
                        case 'r':
                            ch = '\r';
                            break;
                        case 't':
                            ch = '\t';
                            break;
                        case 'a':
                            ch = '\a';
                            break;
                        case '\\':
                            ch = '\\';
                            break;
                        case '"':
                            ch = '"';
                            break;
                        case '0':
                            cut = true;
                            continue;
                        default:
                            Fail(file, line, std::string("unsupported escape \\") + e);
                        }
                    }
                    if (!cut) t.text += ch;
                }
                if (!ended) Fail(file, line, "unterminated string");
                i = j;
            } else if (std::string(",|(){}+-~").find(c) != std::string::npos) {
                t.kind = Tok::Punct;
                t.text = std::string(1, c);
                ++i;
            } else {
                Fail(file, line, std::string("unexpected character '") + c + "'");
            }
            tokens.push_back(std::move(t));
        }
    }
};

// ---- parsed resources ----------------------------------------------------

struct Control {
    std::string cls, text;
    int id = 0;
    std::uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
    int id = 0;
    std::uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption, fontFace;
    int fontSize = 0;
    std::vector<Control> controls;
};

struct Bitmap {
    int id = 0;
    std::vector<std::uint8_t> data;
};

struct VersionString {
    std::string block, name, value;
};

struct Version {
    bool present = false;
    std::uint16_t fileVersion[4] = {0, 0, 0, 0};
    std::uint16_t productVersion[4] = {0, 0, 0, 0};
    std::uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
    std::vector<std::uint16_t> translations;
    std::vector<VersionString> strings;
};

// ---- parser --------------------------------------------------------------

class Parser {
public:
    Parser(std::vector<Token> tokens, const Lexer& lexer) : t_(std::move(tokens)), lexer_(lexer) {
        Token end;
        end.kind = Tok::End;
        end.file = t_.empty() ? std::string() : t_.back().file;
        end.line = t_.empty() ? 0 : t_.back().line;
        t_.push_back(end);
    }

    std::vector<Dialog> dialogs;
    std::vector<Bitmap> bitmaps;
    Version version;

    void Run() {
        while (Peek().kind != Tok::End) Statement();
    }

private:
    std::vector<Token> t_;
    std::size_t p_ = 0;
    [[maybe_unused]] const Lexer& lexer_;
    std::set<int> dialogIds_, bitmapIds_;
    static constexpr int kMaxNesting = 256;
    int nesting_ = 0;

    const Token& Peek(std::size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
    const Token& Next() {
        const Token& t = t_[p_];
        if (p_ + 1 < t_.size()) ++p_;
        return t;
    }
    [[noreturn]] void Error(const Token& at, const std::string& what) const { Fail(at.file, at.line, what); }

    static bool IsWord(const Token& t, const char* w) { return t.kind == Tok::Ident && t.text == w; }
    bool IsPunct(const char* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }
    bool IsBegin() const { return IsWord(Peek(), "BEGIN") || IsPunct("{"); }
    bool IsEnd() const { return IsWord(Peek(), "END") || IsPunct("}"); }

    void Expect(const char* punct) {
        if (!IsPunct(punct)) Error(Peek(), std::string("expected '") + punct + "'" + Got());
        Next();
    }
    bool Accept(const char* punct) {
        if (!IsPunct(punct)) return false;
        Next();
        return true;
    }
    void ExpectBegin() {
        if (!IsBegin()) Error(Peek(), "expected BEGIN" + Got());
        Next();
    }
    std::string Got() const {
        const Token& t = Peek();
        switch (t.kind) {
        case Tok::End:
            return ", found the end of the script";
        case Tok::String:
            return ", found a string";
        case Tok::Number:
            return ", found " + std::to_string(t.value);
        default:
            return ", found \"" + Cut(t.text) + "\"";
        }
    }

    std::string String(const char* what) {
        if (Peek().kind != Tok::String)
            Error(Peek(), std::string("expected ") + what + " (a string)" + Got());
        std::string s = Next().text;
        while (Peek().kind == Tok::String) s += Next().text;  // adjacent strings join
        return s;
    }

    // Constant expressions in 32-bit arithmetic, wrapping as the Windows resource compiler's do.
    // Primary: number, known constant, (expr), ~x, -x.
    std::uint32_t Primary() {
        if (++nesting_ > kMaxNesting) Error(Peek(), "expression nested more than 256 deep");
        const std::uint32_t v = PrimaryInner();
        --nesting_;
        return v;
    }
    std::uint32_t PrimaryInner() {
        const Token& t = Peek();
        if (t.kind == Tok::Number) return std::uint32_t(Next().value);
        if (t.kind == Tok::Ident) {
            auto it = Builtins().find(t.text);
            if (it == Builtins().end()) Error(t, "unknown identifier \"" + Cut(t.text) + "\"");
            Next();
            return std::uint32_t(it->second);
        }
        if (Accept("(")) {
            const std::uint32_t v = Expr(0);
            Expect(")");
            return v;
        }
        if (Accept("~")) return ~Primary();
        if (Accept("-")) return 0u - Primary();
        if (Accept("+")) return Primary();
        Error(t, "expected a number" + Got());
    }

    // Numbers and style flags: '|', '+', '-' and the script's "NOT x", which
    // clears the bits of x from what has been built so far.
    std::uint32_t Expr(std::uint32_t start) {
        std::uint32_t v = start;
        char op = '|';
        for (;;) {
            if (IsWord(Peek(), "NOT")) {
                Next();
                v &= ~Primary();
            } else {
                const std::uint32_t t = Primary();
                v = op == '+' ? v + t : op == '-' ? v - t : (v | t);
            }
            if (IsPunct("|") || IsPunct("+") || IsPunct("-")) {
                op = Next().text[0];
                continue;
            }
            if (IsWord(Peek(), "NOT")) continue;
            break;
        }
        return v;
    }

    // A 32-bit value read as signed, as the script's numbers are (-1 and 0xFFFFFFFF are the same).
    int Number(const char* what) {
        const Token& at = Peek();
        if (at.kind == Tok::End || at.kind == Tok::String || (at.kind == Tok::Punct && at.text == ","))
            Error(at, std::string("expected ") + what + Got());
        return int(std::int32_t(Expr(0)));
    }
    std::uint32_t Flags(std::uint32_t defaults) { return Expr(defaults); }

    int ResourceId() {
        const Token& at = Peek();
        if (at.kind == Tok::Ident && !Builtins().count(at.text))
            Error(at, "resource name \"" + Cut(at.text) + "\" is not a defined number");
        if (at.kind == Tok::String) Error(at, "resources named by strings are not supported");
        const int id = Number("a resource identifier");
        if (id < 1 || id > 0xFFFF) Error(at, "resource identifier out of range 1..65535");
        return id;
    }

    void Statement() {
        const Token& head = Peek();
        if (IsWord(head, "LANGUAGE")) {
            Next();
            Number("a language");
            Expect(",");
            Number("a sub-language");
            return;
        }
        const int id = ResourceId();
        const Token& kind = Next();
        if (IsWord(kind, "BITMAP")) return BitmapStatement(id, kind);
        if (IsWord(kind, "DIALOG") || IsWord(kind, "DIALOGEX"))
            return DialogStatement(id, kind, kind.text == "DIALOGEX");
        if (IsWord(kind, "VERSIONINFO")) return VersionStatement(kind);
        Error(kind, "unsupported resource type" +
                        (kind.kind == Tok::Ident ? " \"" + kind.text + "\"" : std::string()));
    }

    void BitmapStatement(int id, const Token& at) {
        while (IsWord(Peek(), "DISCARDABLE") || IsWord(Peek(), "MOVEABLE") || IsWord(Peek(), "PURE") ||
               IsWord(Peek(), "PRELOAD") || IsWord(Peek(), "LOADONCALL"))
            Next();
        const Token& nameTok = Peek();
        std::string name = String("a bitmap file name");
        for (char& c : name)
            if (c == '\\') c = '/';
        if (!bitmapIds_.insert(id).second) Error(at, "bitmap " + std::to_string(id) + " defined twice");
        fs::path path = fs::path(nameTok.file).parent_path() / name;
        std::error_code ec;
        std::ifstream in;
        if (fs::is_regular_file(path, ec))
            in.open(path, std::ios::binary);  // a folder opens, then throws on read
        if (!in.is_open() || !in) Error(nameTok, "cannot open bitmap \"" + name + "\"");
        Bitmap b;
        b.id = id;
        b.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        hlbmp::Image img;
        const std::string bad = hlbmp::Decode(b.data.data(), b.data.size(), img);
        if (!bad.empty()) Error(nameTok, "bitmap \"" + name + "\": " + bad);
        deps.insert(fs::absolute(path).lexically_normal().string());
        bitmaps.push_back(std::move(b));
    }

public:
    std::set<std::string> deps;

private:
    void DialogStatement(int id, const Token& at, bool ex) {
        while (IsWord(Peek(), "DISCARDABLE") || IsWord(Peek(), "MOVEABLE") || IsWord(Peek(), "PURE") ||
               IsWord(Peek(), "PRELOAD") || IsWord(Peek(), "LOADONCALL"))
            Next();
        if (!dialogIds_.insert(id).second) Error(at, "dialog " + std::to_string(id) + " defined twice");
        Dialog d;
        d.id = id;
        d.x = Number("x");
        Expect(",");
        d.y = Number("y");
        Expect(",");
        d.cx = Number("width");
        Expect(",");
        d.cy = Number("height");
        if (ex && Accept(",")) Number("a help identifier");
        bool hasStyle = false, hasCaption = false, hasFont = false;
        std::uint32_t style = 0;
        while (!IsBegin()) {
            const Token& opt = Next();
            if (IsWord(opt, "STYLE")) {
                style = Flags(0);
                hasStyle = true;
            } else if (IsWord(opt, "EXSTYLE")) {
                d.exStyle = Flags(0);
            } else if (IsWord(opt, "CAPTION")) {
                d.caption = String("a caption");
                hasCaption = true;
            } else if (IsWord(opt, "FONT")) {
                d.fontSize = Number("a font size");
                Expect(",");
                d.fontFace = String("a font face");
                if (ex) {
                    for (int i = 0; i < 3 && Accept(","); ++i) Number("a font attribute");
                }
                hasFont = true;
            } else if (IsWord(opt, "LANGUAGE")) {
                Number("a language");
                Expect(",");
                Number("a sub-language");
            } else if (IsWord(opt, "CHARACTERISTICS") || IsWord(opt, "VERSION")) {
                Number("a number");
            } else {
                Error(opt, "unsupported dialog statement" +
                               (opt.kind == Tok::Ident ? " \"" + opt.text + "\"" : std::string()));
            }
        }
        // The resource compiler's defaults: a pop-up with border and system menu.
        d.style = hasStyle ? style : (0x80000000u | 0x00800000u | 0x00080000u);
        if (hasCaption) d.style |= 0x00C00000u;
        if (hasFont) d.style |= 0x40u;
        ExpectBegin();
        while (!IsEnd()) {
            if (Peek().kind == Tok::End) Error(Peek(), "dialog " + std::to_string(id) + " has no END");
            d.controls.push_back(ControlStatement(ex));
        }
        Next();
        dialogs.push_back(std::move(d));
    }

    static constexpr std::uint32_t kChildVisible = 0x40000000u | 0x10000000u;
    static constexpr std::uint32_t kTabStop = 0x00010000u;
    static constexpr std::uint32_t kGroup = 0x00020000u;
    static constexpr std::uint32_t kBorder = 0x00800000u;

    void Geometry(Control& c) {
        c.x = Number("x");
        Expect(",");
        c.y = Number("y");
        Expect(",");
        c.cx = Number("width");
        Expect(",");
        c.cy = Number("height");
    }

    void Tail(Control& c, bool ex, std::uint32_t defaults, bool styleAllowed = true) {
        c.style = defaults;
        if (styleAllowed && Accept(",")) {
            c.style = Flags(defaults);
            if (Accept(",")) {
                c.exStyle = Flags(0);
                if (ex && Accept(",")) Number("a help identifier");
            }
        }
    }

    int ControlId() {
        const Token& at = Peek();
        if (at.kind == Tok::Ident && !Builtins().count(at.text))
            Error(at, "control identifier \"" + at.text + "\" is not a defined number");
        const int id = Number("a control identifier");
        if (id < -1 || id > 0xFFFF) Error(at, "control identifier out of range");
        return id;
    }

    Control ControlStatement(bool ex) {
        const Token& kw = Next();
        if (kw.kind != Tok::Ident) Error(kw, "expected a control statement");
        Control c;
        const std::string& k = kw.text;
        auto textIdGeom = [&](const char* cls) {
            c.cls = cls;
            c.text = String("the control text");
            Expect(",");
            c.id = ControlId();
            Expect(",");
            Geometry(c);
        };
        auto idGeom = [&](const char* cls) {
            c.cls = cls;
            c.id = ControlId();
            Expect(",");
            Geometry(c);
        };
        if (k == "LTEXT" || k == "RTEXT" || k == "CTEXT") {
            textIdGeom("Static");
            const std::uint32_t align = k == "LTEXT" ? 0u : k == "RTEXT" ? 2u : 1u;
            Tail(c, ex, kChildVisible | kGroup | align);
        } else if (k == "EDITTEXT") {
            idGeom("Edit");
            Tail(c, ex, kChildVisible | kBorder | kTabStop);
        } else if (k == "PUSHBUTTON" || k == "DEFPUSHBUTTON") {
            textIdGeom("Button");
            Tail(c, ex, kChildVisible | kTabStop | (k == "DEFPUSHBUTTON" ? 1u : 0u));
        } else if (k == "GROUPBOX") {
            textIdGeom("Button");
            Tail(c, ex, kChildVisible | 7u);
        } else if (k == "AUTOCHECKBOX") {
            textIdGeom("Button");
            Tail(c, ex, kChildVisible | kTabStop | 3u);
        } else if (k == "AUTORADIOBUTTON") {
            textIdGeom("Button");
            Tail(c, ex, kChildVisible | 9u);
        } else if (k == "COMBOBOX") {
            idGeom("ComboBox");
            Tail(c, ex, kChildVisible | kTabStop | 1u);
        } else if (k == "LISTBOX") {
            idGeom("ListBox");
            Tail(c, ex, kChildVisible | kBorder | 1u);
        } else if (k == "CONTROL") {
            c.text = String("the control text");
            Expect(",");
            c.id = ControlId();
            Expect(",");
            const Token& clsTok = Peek();
            const std::string cls = String("a control class");
            static const char* const kClasses[] = {"Button",   "Edit",    "Static",
                                                   "ComboBox", "ListBox", "msctls_updown32"};
            for (const char* known : kClasses) {
                std::string a = cls, b = known;
                for (char& ch : a) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                for (char& ch : b) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                if (a == b) c.cls = known;
            }
            if (c.cls.empty()) Error(clsTok, "unsupported control class \"" + cls + "\"");
            Expect(",");
            c.style = Flags(kChildVisible);
            Expect(",");
            Geometry(c);
            if (Accept(",")) {
                c.exStyle = Flags(0);
                if (ex && Accept(",")) Number("a help identifier");
            }
        } else {
            Error(kw, "unsupported control \"" + k + "\"");
        }
        return c;
    }

    void VersionNumbers(std::uint16_t (&out)[4], const Token& at) {
        for (int i = 0; i < 4; ++i) {
            if (i) Expect(",");
            const int v = Number("a version number");
            if (v < 0 || v > 0xFFFF) Error(at, "version number out of range 0..65535");
            out[i] = std::uint16_t(v);
        }
    }

    void VersionStatement(const Token& at) {
        if (version.present) Error(at, "a second VERSIONINFO");
        version.present = true;
        while (!IsBegin()) {
            const Token& opt = Next();
            if (IsWord(opt, "FILEVERSION"))
                VersionNumbers(version.fileVersion, opt);
            else if (IsWord(opt, "PRODUCTVERSION"))
                VersionNumbers(version.productVersion, opt);
            else if (IsWord(opt, "FILEFLAGSMASK"))
                version.fileFlagsMask = std::uint32_t(Number("flags"));
            else if (IsWord(opt, "FILEFLAGS"))
                version.fileFlags = std::uint32_t(Number("flags"));
            else if (IsWord(opt, "FILEOS"))
                version.fileOS = std::uint32_t(Number("a system"));
            else if (IsWord(opt, "FILETYPE"))
                version.fileType = std::uint32_t(Number("a file type"));
            else if (IsWord(opt, "FILESUBTYPE"))
                version.fileSubtype = std::uint32_t(Number("a file subtype"));
            else
                Error(opt, "unsupported VERSIONINFO statement" +
                               (opt.kind == Tok::Ident ? " \"" + opt.text + "\"" : std::string()));
        }
        ExpectBegin();
        while (!IsEnd()) {
            const Token& blk = Next();
            if (!IsWord(blk, "BLOCK")) Error(blk, "expected BLOCK in VERSIONINFO");
            const std::string name = String("a block name");
            if (name == "StringFileInfo")
                StringFileInfo();
            else if (name == "VarFileInfo")
                VarFileInfo();
            else
                Error(blk, "unsupported version block \"" + name + "\"");
        }
        Next();
    }

    void StringFileInfo() {
        ExpectBegin();
        while (!IsEnd()) {
            const Token& blk = Next();
            if (!IsWord(blk, "BLOCK")) Error(blk, "expected BLOCK in StringFileInfo");
            const Token& nameTok = Peek();
            const std::string lang = String("a translation block name");
            if (lang.size() != 8 || lang.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                Error(nameTok, "a translation block name is 8 hexadecimal digits");
            ExpectBegin();
            while (!IsEnd()) {
                const Token& v = Next();
                if (!IsWord(v, "VALUE")) Error(v, "expected VALUE");
                VersionString s;
                s.block = lang;
                s.name = String("a value name");
                Expect(",");
                s.value = String("a value text");
                version.strings.push_back(std::move(s));
            }
            Next();
        }
        Next();
    }

    void VarFileInfo() {
        ExpectBegin();
        while (!IsEnd()) {
            const Token& v = Next();
            if (!IsWord(v, "VALUE")) Error(v, "expected VALUE");
            const std::string name = String("a value name");
            if (name != "Translation") Error(v, "unsupported VarFileInfo value \"" + name + "\"");
            int n = 0;
            while (Accept(",")) {
                const int w = Number("a language or code page");
                if (w < 0 || w > 0xFFFF) Error(v, "translation word out of range");
                version.translations.push_back(std::uint16_t(w));
                ++n;
            }
            if (n == 0 || n % 2) Error(v, "Translation needs pairs of language and code page");
        }
        Next();
    }
};

// ---- output --------------------------------------------------------------

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08Xu", v);
    return buf;
}

std::string Generate(const Parser& p, const std::string& scriptName) {
    std::ostringstream o;
    o << "// Generated by rescomp from " << scriptName << ". Do not edit.\n";
    o << "#include \"restable.h\"\n\nnamespace {\n\n";
    for (const Dialog& d : p.dialogs) {
        if (d.controls.empty()) continue;
        o << "const HlResControl kControls" << d.id << "[] = {\n";
        for (const Control& c : d.controls) {
            o << "  {" << Quote(c.cls) << ", " << Quote(c.text) << ", " << c.id << ", " << Hex(c.style)
              << ", " << Hex(c.exStyle) << ", " << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy
              << "},\n";
        }
        o << "};\n\n";
    }
    if (!p.dialogs.empty()) {
        o << "const HlResDialog kDialogs[] = {\n";
        for (const Dialog& d : p.dialogs) {
            o << "  {" << d.id << ", " << Hex(d.style) << ", " << Hex(d.exStyle) << ", " << d.x << ", " << d.y
              << ", " << d.cx << ", " << d.cy << ", " << Quote(d.caption) << ", " << Quote(d.fontFace) << ", "
              << d.fontSize << ", " << d.controls.size() << ", "
              << (d.controls.empty() ? std::string("nullptr") : "kControls" + std::to_string(d.id)) << "},\n";
        }
        o << "};\n\n";
    }
    for (const Bitmap& b : p.bitmaps) {
        o << "const unsigned char kBitmap" << b.id << "[] = {";
        for (std::size_t i = 0; i < b.data.size(); ++i) {
            if (i % 24 == 0) o << "\n ";
            o << ' ' << unsigned(b.data[i]) << ',';
        }
        o << "\n};\n\n";
    }
    if (!p.bitmaps.empty()) {
        o << "const HlResBitmap kBitmaps[] = {\n";
        for (const Bitmap& b : p.bitmaps)
            o << "  {" << b.id << ", " << b.data.size() << "u, kBitmap" << b.id << "},\n";
        o << "};\n\n";
    }
    const Version& v = p.version;
    if (v.present) {
        if (!v.translations.empty()) {
            o << "const unsigned short kTranslations[] = {";
            for (std::uint16_t w : v.translations) o << ' ' << w << ',';
            o << " };\n\n";
        }
        if (!v.strings.empty()) {
            o << "const HlResString kStrings[] = {\n";
            for (const VersionString& s : v.strings)
                o << "  {" << Quote(s.block) << ", " << Quote(s.name) << ", " << Quote(s.value) << "},\n";
            o << "};\n\n";
        }
        o << "const HlResVersion kVersion = {\n";
        o << "  {" << v.fileVersion[0] << ", " << v.fileVersion[1] << ", " << v.fileVersion[2] << ", "
          << v.fileVersion[3] << "},\n";
        o << "  {" << v.productVersion[0] << ", " << v.productVersion[1] << ", " << v.productVersion[2]
          << ", " << v.productVersion[3] << "},\n";
        o << "  " << Hex(v.fileFlagsMask) << ", " << Hex(v.fileFlags) << ", " << Hex(v.fileOS) << ", "
          << Hex(v.fileType) << ", " << Hex(v.fileSubtype) << ",\n";
        o << "  " << v.translations.size() / 2 << ", "
          << (v.translations.empty() ? "nullptr" : "kTranslations") << ",\n";
        o << "  " << v.strings.size() << ", " << (v.strings.empty() ? "nullptr" : "kStrings") << ",\n";
        o << "};\n\n";
    }
    o << "const HlResourceTable kTable = {\n";
    o << "  HL_RESTABLE_MAGIC, HL_RESTABLE_VERSION, " << Quote(scriptName) << ",\n";
    o << "  " << p.dialogs.size() << ", " << (p.dialogs.empty() ? "nullptr" : "kDialogs") << ",\n";
    o << "  " << p.bitmaps.size() << ", " << (p.bitmaps.empty() ? "nullptr" : "kBitmaps") << ",\n";
    o << "  " << (v.present ? "&kVersion" : "nullptr") << ",\n";
    o << "};\n\n}  // namespace\n\n";
    o << "extern \"C\" __attribute__((visibility(\"default\"))) const HlResourceTable* hlGetResourceTable(void) {\n";
    o << "  return &kTable;\n}\n";
    return o.str();
}

std::string DepEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '#') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: rescomp SCRIPT.rc -o OUT.cpp [--depfile OUT.d]\n"
                 "Numbers are 32-bit: a literal above 0xFFFFFFFF is an error; constant expressions wrap\n"
                 "around modulo 2^32 as the Windows resource compiler's do.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script, output, depfile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (a == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (!a.empty() && a[0] != '-' && script.empty())
            script = a;
        else
            return Usage();
    }
    if (script.empty() || output.empty()) return Usage();
    try {
        Lexer lexer;
        lexer.ProcessFile(script, "", 0);
        lexer.Expand();
        Parser parser(std::move(lexer.tokens), lexer);
        parser.Run();
        const std::string text = Generate(parser, fs::path(script).filename().string());
        const std::string tmp = output + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) {
                std::fprintf(stderr, "%s: error: cannot write\n", output.c_str());
                return 1;
            }
        }
        std::error_code ec;
        fs::rename(tmp, output, ec);
        if (ec) {
            std::fprintf(stderr, "%s: error: cannot write: %s\n", output.c_str(), ec.message().c_str());
            return 1;
        }
        if (!depfile.empty()) {
            std::ofstream d(depfile, std::ios::trunc);
            d << DepEscape(output) << ':';
            std::set<std::string> all = lexer.dependencies;
            all.insert(parser.deps.begin(), parser.deps.end());
            for (const std::string& f : all) d << " \\\n  " << DepEscape(f);
            d << '\n';
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: error: %s\n", f.where.c_str(), f.what.c_str());
        std::error_code ec;
        fs::remove(output, ec);
        return 1;
    }
    return 0;
}
