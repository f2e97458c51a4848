// The configurator flown by hostrun from a script, on a copy of the root.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/hostrun.h"

namespace fs = std::filesystem;

namespace {

using runtest::ReadText;

// Gives each test a private root in the temporary folder and runs hostrun on it as a separate
// process. Run returns the exit code; results are read afterwards from the output folder and the
// captured streams.
class ConfiguratorRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("configurator-run-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same process number may have left.
        fs::remove_all(dir);
        // A root of our own stands for the shipped one, so that a fault cannot touch the build's.
        shipped = dir / "shipped";
        // Also creates dir itself, which Run needs for its script and stream files.
        fs::create_directories(shipped);
        // Modules is only linked, with a canonical target so that the link resolves from its new
        // place. Everything else is copied in full, because tests delete and replace files in it.
        for (const auto& e : fs::directory_iterator(HL_BUILD_ROOT))
            if (e.path().filename() == "Modules")
                fs::create_directory_symlink(fs::canonical(e.path()), shipped / "Modules");
            else
                fs::copy(e.path(), shipped / e.path().filename(), fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& script, const std::string& extra = "") {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before hostrun starts.
        std::ofstream(dir / "s.script") << script;
        return runtest::RunHostrun("Default.scn --time 0 --root " + shipped.string() + " --out " +
                                   (dir / "out").string() + " --script " + (dir / "s.script").string() + " " +
                                   extra + " >" + (dir / "stdout").string() + " 2>" +
                                   (dir / "stderr").string());
    }
    // A path in the root that --copy-root makes below the output folder; the tests compare it with
    // the same path under shipped.
    fs::path Copy(const std::string& rel) const { return dir / "out" / "root" / rel; }

    fs::path dir, shipped;
};

constexpr char Cfg[] = "Config/Vessels/Talvek/TALVEK project.cfg";
// Opens the item, checks 1001 (MediumButton) and clicks 1, which is IDOK.
constexpr char MediumScript[] =
    "0 launchpad Talvek Configuration\n"
    "0 dlg TalvekConfigurator:101 check 1001\n"
    "0 dlg TalvekConfigurator:101 click 1\n";

}  // namespace

// Covers both sides of --copy-root: the copy gets the Medium settings while the root it was made
// from keeps its text.
TEST_F(ConfiguratorRun, ScriptedOkChangesTheCopyOnly) {
    const std::string before = ReadText(shipped / Cfg);
    const std::string mesh1 = ReadText(shipped / "Meshes/TalvekStart1.msh");
    ASSERT_EQ(Run(MediumScript, "--plugin TalvekConfigurator --copy-root"), 0) << ReadText(dir / "stderr");
    EXPECT_EQ(ReadText(Copy(Cfg)), "MESHQUALITY = 0\nEditorCreate = FALSE\n");
    EXPECT_EQ(ReadText(Copy("Meshes/TalvekStart1.msh")), ReadText(shipped / "Meshes/TalvekStart1.msh.M"));
    // Medium has no variant of its own for the second mesh, hence the .H source here.
    EXPECT_EQ(ReadText(Copy("Meshes/TalvekStart2.msh")), ReadText(shipped / "Meshes/TalvekStart2.msh.H"));
    EXPECT_EQ(ReadText(shipped / Cfg), before);
    EXPECT_EQ(ReadText(shipped / "Meshes/TalvekStart1.msh"), mesh1);
    const std::string events = ReadText(dir / "out" / "events.log");
    EXPECT_NE(events.find("dialog-open TalvekConfigurator:101"), std::string::npos) << events;
    EXPECT_NE(events.find("dialog-close TalvekConfigurator:101"), std::string::npos);

    // A second run replaces its own earlier copy.
    ASSERT_EQ(Run("0 launchpad Talvek Configuration\n0 dlg TalvekConfigurator:101 click 2\n",
                  "--plugin TalvekConfigurator --copy-root"),
              0);
    // Clicking 2 is IDCANCEL, which writes nothing, so the file must read as shipped and not as
    // the first run left it.
    EXPECT_EQ(ReadText(Copy(Cfg)), before);
}

TEST_F(ConfiguratorRun, PluginsLineLoadsItAndAFolderInPlaceOfTheFileIsReported) {
    // Run gets no --plugin here, so this line alone has to load the configurator.
    std::ofstream(shipped / "Config/hostlayer.cfg") << "Plugins = TalvekConfigurator\n";
    // A folder where the file must be written stops the write for every user, the superuser included.
    fs::remove(shipped / Cfg);
    fs::create_directory(shipped / Cfg);
    // The refused write shows up as a message box, not as a failing exit code.
    ASSERT_EQ(Run(MediumScript, "--copy-root"), 0) << ReadText(dir / "stderr");
    const std::string events = ReadText(dir / "out" / "events.log");
    EXPECT_NE(events.find("messagebox Talvek configuration: "), std::string::npos) << events;
    // No copy event means ApplySettings returned before it reached CopyMeshes.
    EXPECT_EQ(events.find(" copy "), std::string::npos) << events;
    EXPECT_EQ(ReadText(Copy("Meshes/TalvekStart1.msh")), ReadText(shipped / "Meshes/TalvekStart1.msh"));
}

// The counterpart of the rerun above: a root folder that hostrun did not create ends the run with
// 1 and keeps its contents.
TEST_F(ConfiguratorRun, CopyRootRefusesAFolderItDidNotMake) {
    fs::create_directories(dir / "out" / "root");
    std::ofstream(dir / "out" / "root" / "keep.txt") << "mine\n";
    EXPECT_EQ(Run(MediumScript, "--plugin TalvekConfigurator --copy-root"), 1);
    EXPECT_EQ(ReadText(dir / "out" / "root" / "keep.txt"), "mine\n");
}
