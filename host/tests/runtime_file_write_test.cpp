// Files written through the host's file calls: the items go to a new file that the close puts in place
// only when every write succeeded; a full disk keeps the old file whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hl/hostapi.h"
#include "hl/hostworld.h"
#include "tests/support/full_disk.h"

namespace fs = std::filesystem;

namespace {

using runtest::FullDisk;

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FileWriteFaults(const hl::HostWorld& world) {
    std::vector<std::string> out;
    for (const auto& f : world.faults())
        if (f.kind == "file-write") out.push_back(f.text);
    return out;
}

TEST(FileWrite, FailedWriteKeepsTheOldFileAndLogsAFault) {
    hl::HostWorld world;
    world.writeFile("Config/a.cfg", "X = 1\nY = 2\n");
    const auto before = Entries(fs::path(world.root()) / "Config");
    FILEHANDLE f = oapiOpenFile("a.cfg", FILE_OUT, CONFIG);
    ASSERT_NE(f, nullptr);
    {
        FullDisk full;
        ASSERT_TRUE(full.ok());
        oapiWriteItem_int(f, "X", 3);
        oapiWriteItem_string(f, "Label", std::string(100000, 'x').c_str());  // past any buffer
        oapiCloseFile(f, FILE_OUT);
    }
    EXPECT_EQ(world.readFile("Config/a.cfg"), "X = 1\nY = 2\n");
    EXPECT_EQ(Entries(fs::path(world.root()) / "Config"), before);  // the new file removed
    EXPECT_EQ(FileWriteFaults(world), std::vector<std::string>{"a.cfg not written, the old file kept"});
}

TEST(FileWrite, OldFileStaysUntilTheCloseAndAppendKeepsIt) {
    hl::HostWorld world;
    world.writeFile("Config/a.cfg", "X = 1\n");
    FILEHANDLE f = oapiOpenFile("a.cfg", FILE_OUT, CONFIG);
    ASSERT_NE(f, nullptr);
    oapiWriteItem_int(f, "X", 2);
    // Readers see the whole old file while the new one is written.
    FILEHANDLE r = oapiOpenFile("a.cfg", FILE_IN, CONFIG);
    int x = 0;
    EXPECT_TRUE(oapiReadItem_int(r, "X", x));
    EXPECT_EQ(x, 1);
    oapiCloseFile(r, FILE_IN);
    oapiCloseFile(f, FILE_OUT);
    EXPECT_EQ(world.readFile("Config/a.cfg"), "X = 2\n");
    // Append: the old text, then the new items.
    FILEHANDLE a = oapiOpenFile("a.cfg", FILE_APP, CONFIG);
    oapiWriteItem_bool(a, "B", true);
    oapiCloseFile(a, FILE_APP);
    EXPECT_EQ(world.readFile("Config/a.cfg"), "X = 2\nB = TRUE\n");
}

TEST(FileWrite, FailedCopyKeepsTheOldTarget) {
    hl::HostWorld world;
    world.writeFile("Meshes/src.msh", std::string(100000, 'n'));
    world.writeFile("Meshes/dst.msh", "old\n");
    const auto before = Entries(fs::path(world.root()) / "Meshes");
    {
        FullDisk full;
        ASSERT_TRUE(full.ok());
        EXPECT_FALSE(CopyFileA("Meshes\\src.msh", "Meshes\\dst.msh", FALSE));
    }
    EXPECT_EQ(world.readFile("Meshes/dst.msh"), "old\n");
    EXPECT_EQ(Entries(fs::path(world.root()) / "Meshes"), before);
    EXPECT_TRUE(CopyFileA("Meshes\\src.msh", "Meshes\\dst.msh", FALSE));
    EXPECT_EQ(world.readFile("Meshes/dst.msh"), std::string(100000, 'n'));
}

}  // namespace
