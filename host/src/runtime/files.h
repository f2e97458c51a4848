#pragma once
// The objects behind FILEHANDLE: configuration files, a vessel's scenario block being read, and a
// scenario being written.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hl/types.h"
#include "runtime/paths.h"

namespace hl {

struct ConfigItem {
    std::string name;
    std::string value;  // trimmed, comment removed
    int line = 0;
};

// Takes the lines of a scenario being written one at a time, as they would stand in the file (without the
// indentation), instead of keeping the text: a watch of a vessel's own state lines that costs no text
// building or parsing. The host's default lines are not written to it.
class ScenarioLineReader {
public:
    virtual void line(std::string_view text) = 0;

protected:
    ~ScenarioLineReader() = default;
};

struct FileObj {
    enum Kind { Config, ScenarioRead, ScenarioWrite } kind = Config;

    // Config: the items of a file read, or the new file of a file written (put in place at the close).
    std::string path;
    std::string name;  // as the module gave it, for the log
    FileAccessMode mode = FILE_IN;
    std::vector<ConfigItem> items;
    NewFile out;

    // ScenarioRead: the lines of one vessel block (leading blanks removed, no empty or comment lines).
    std::vector<std::pair<int, std::string>> lines;
    size_t pos = 0;
    std::vector<char> buf;

    // ScenarioWrite: the text is appended to sink, or each line handed to reader (its buffer reused).
    std::string* sink = nullptr;
    ScenarioLineReader* reader = nullptr;
    std::string lineBuf;
};

FILEHANDLE RegisterFile(std::unique_ptr<FileObj> f);
FileObj* FindFile(FILEHANDLE f, FileObj::Kind kind);
void ReleaseFile(FILEHANDLE f);
void ReleaseAllFiles();
// True for a scenario writer that hands its lines to a reader.
bool IsLineReader(FILEHANDLE f);

// "NAME = value" lines; text after ";" ignored; lines without "=" are skipped.
std::vector<ConfigItem> ParseConfigText(std::string_view text);
const ConfigItem* FindItem(const std::vector<ConfigItem>& items, std::string_view name);

// Number parsing for the host's own files: the whole text must be the number(s).
bool ParseDouble(std::string_view s, double& v);
bool ParseInt(std::string_view s, long long& v);
bool ParseUnsigned(std::string_view s, uint64_t& v);  // the whole 64-bit range
// Splits at blanks and tabs.
std::vector<std::string_view> SplitWords(std::string_view s);
bool ParseDoubles(std::string_view s, double* out, size_t n);  // exactly n numbers
std::string_view Trim(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);
// Outside text quoted in a message: at most `max` bytes, then "...".
std::string Clip(std::string_view s, size_t max = 80);

}  // namespace hl
