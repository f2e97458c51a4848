// Page protocol: the page record, bounded version and title lines, help records, number reading.
#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <string>

#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

namespace {

TEST(EditorPageRecord, LabelHoldsThirtyOneCharactersAndTheTerminator) {
    const std::string exact(31, 'L');
    ScenarioEditorPage page;
    // The fill leaves no zero byte in the record, so the terminator found at label[31] must have
    // been written by the call.
    std::memset(&page, 0x5A, sizeof page);
    FillEditorPage(page, exact.c_str(), nullptr, 300, nullptr);
    EXPECT_EQ(std::string(page.label), exact);
    EXPECT_EQ(page.label[31], '\0');
    EXPECT_EQ(page.dialogId, 300);

    const std::string longer(40, 'M');
    FillEditorPage(page, longer.c_str(), nullptr, 2000, nullptr);
    EXPECT_EQ(std::string(page.label), std::string(31, 'M'));

    // The same record held 31 letters before. The bytes after "Short" must all be zero, so the
    // call has to clear the whole field and not merely end the new text.
    FillEditorPage(page, "Short", nullptr, 200, nullptr);
    for (std::size_t i = 5; i < sizeof page.label; ++i) EXPECT_EQ(page.label[i], '\0') << i;
}

TEST(PageLines, VersionAndTitleAreCutToTheirFields) {
    // ModuleVersion is shared by the whole test program, so it is set back to zeros after the
    // check. 65535 is the largest WORD and gives the widest text a part can have.
    ModuleVersion[0] = 3;
    ModuleVersion[1] = 2;
    ModuleVersion[2] = 65535;
    ModuleVersion[3] = 1;
    char version[PageVersionSize];
    FormatVersionLine(version);
    EXPECT_STREQ(version, "ver. 3.2.65535.1");
    for (WORD& n : ModuleVersion) n = 0;

    char title[PageTitleSize];
    FormatPageTitle(title, "Tug-1");
    EXPECT_STREQ(title, "Tug-1 settings");

    const std::string name(255, 'N');
    // Eight extra bytes follow the title field to catch a write past its end. The cast is needed
    // because the function takes a reference to an array of exactly PageTitleSize characters.
    char guarded[PageTitleSize + 8];
    std::memset(guarded, 'G', sizeof guarded);
    FormatPageTitle(*reinterpret_cast<char(*)[PageTitleSize]>(guarded), name.c_str());
    EXPECT_EQ(std::strlen(guarded), 127u);
    EXPECT_EQ(std::string(guarded), std::string(127, 'N'));
    for (std::size_t i = PageTitleSize; i < sizeof guarded; ++i) EXPECT_EQ(guarded[i], 'G');
}

// The table of contents is the help file's path, then "::/", the file's base name and ".hhc". The
// directory and the letter case are kept as given, and the base name comes from the path, as
// TALVEKproject shows.
TEST(PageHelp, ContentsNameTheFilesOwnTableOfContents) {
    struct Case {
        const char* file;
        const char* toc;
    } cases[] = {
        {helpfiles::Stowmaster, "Html/Vessels/Stowmaster.chm::/Stowmaster.hhc"},
        {helpfiles::Talvek, "html/vessels/TALVEKproject.chm::/TALVEKproject.hhc"},
        {helpfiles::Haulcraft, "html/vessels/Haulcraft.chm::/Haulcraft.hhc"},
        {helpfiles::Zor2, "html/vessels/Zor2.chm::/Zor2.hhc"},
        {helpfiles::Lumora, "html/vessels/Lumora.chm::/Lumora.hhc"},
    };
    for (const auto& k : cases) {
        PageHelp help(k.file);
        EXPECT_STREQ(help.context().helpfile, k.file);
        EXPECT_STREQ(help.context().toc, k.toc);
        EXPECT_STREQ(help.context().index, "");
    }
}

// Parsing stops at the first character that cannot continue a decimal number, and with no number
// at all the result is 0. An exponent sign without digits is dropped, so "7e" gives 7. The nan,
// inf and 0x10 rows set this apart from strtod, which accepts the words and reads the last as 16.
TEST(ParseDecimal, ReadsTheLeadingDecimalNumberOnly) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12.5", 12.5},
        {"  -3", -3.0},
        {"+.5x", 0.5},
        {"7e2", 700.0},
        {"7e", 7.0},
        {"4.5.6", 4.5},
        {"abc", 0.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"0x10", 0.0},
        {"-", 0.0},
        {"1,5", 1.0},
        // Too large for a double: the largest one, which every setter's range clamps.
        {"1e999", std::numeric_limits<double>::max()},
        {"-9e400", -std::numeric_limits<double>::max()},
    };
    for (const auto& k : cases) EXPECT_EQ(ParseDecimal(k.text), k.value) << k.text;
}

}  // namespace
