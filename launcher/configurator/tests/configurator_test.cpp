// The configurator on the stand-in's Launchpad: its item, dialog 101, the family file and the meshes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/configurator/configurator.h"
#include "runtime/visuals.h"
#include "tests/support/full_disk.h"

namespace fs = std::filesystem;

namespace {

// The path is relative to the world's root and uses forward slashes. It names the same file as
// configurator::ConfigFile, which the module gives with backslashes below the configuration
// folder.
constexpr char ConfigPath[] = "Config/Vessels/Talvek/TALVEK project.cfg";
// The item's name has a capital C in "Configuration", while the dialog and message caption is
// "Talvek configuration". The two are compared separately and are not interchangeable.
constexpr char ItemName[] = "Talvek Configuration";

std::string Mesh(const char* name) { return std::string("Meshes/") + name; }

class Configurator : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        // The world goes first because it may still be running on nextRoot.
        world.reset();
        // remove_all does not follow symbolic links, so the Modules link goes while the folder it
        // points to stays.
        if (!nextRoot.empty()) fs::remove_all(nextRoot);
    }

    // The old world is reset before the new one is built. A plain assignment would construct the
    // new world while the old one still existed. An empty buildRoot takes the default constructor.
    void Start(const std::string& buildRoot = "") {
        world.reset();
        world = buildRoot.empty() ? std::make_unique<hl::HostWorld>()
                                  : std::make_unique<hl::HostWorld>(buildRoot);
        // This file makes the host load the plug-in, so it has to be in place before Load.
        world->writeFile("Config/hostlayer.cfg", "Plugins = TalvekConfigurator\n");
    }
    // The plug-in loads with the scenario, as the host loads its plug-ins at start.
    void Load(const std::string& ships = "") {
        // The ships text goes in between the section's two markers, so it must consist of whole
        // lines, each with its newline. An ASSERT that fails here ends only this helper; the test
        // that called it runs on.
        ASSERT_TRUE(world->loadScenario(
            "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n"))
            << world->lastError();
    }
    // Opens the item; `act` plays the user in its modal dialog after the state at opening is read.
    void Open(const std::function<void(HWND)>& act = {}) {
        ASSERT_TRUE(world->openLaunchpadItem(
            ItemName, {[&](HWND dlg) {
                opened = dlg;
                caption = world->dialogCaption(dlg);
                // One test may open the dialog several times, so the result of the previous
                // opening has to be dropped.
                checked.clear();
                // Buttons are collected in the order High, Medium, Low. An empty list means that
                // no button was checked.
                for (int id : {configurator::HighButton, configurator::MediumButton, configurator::LowButton})
                    if (world->control(dlg, id).check == BST_CHECKED) checked.push_back(id);
                // The snapshot is complete before the user acts, so `checked` still shows the
                // state at opening after a test has chosen another button.
                if (act) act(dlg);
            }}));
    }
    // With button 0 the radio buttons stay as the opening left them and only OK is pressed. If
    // checking a button fails, the ASSERT leaves the lambda and OK is not clicked.
    void Ok(int button = 0) {
        Open([&](HWND dlg) {
            if (button) {
                ASSERT_TRUE(world->check(dlg, button));
            }
            ASSERT_TRUE(world->click(dlg, IDOK));
        });
    }
    std::string Config() const { return world->readFile(ConfigPath); }
    std::string Read(const char* mesh) const { return world->readFile(Mesh(mesh)); }
    std::vector<std::string> Texts(const char* kind) const {
        std::vector<std::string> out;
        for (const auto& e : world->eventsOf(kind)) out.push_back(e.text);
        return out;
    }

    std::unique_ptr<hl::HostWorld> world;
    // Stays empty except in the test that builds a second root; TearDown deletes the folder it
    // names.
    fs::path nextRoot;
    HWND opened = nullptr;
    std::string caption;
    std::vector<int> checked;
};

}  // namespace

TEST_F(Configurator, RegistersUnderVesselConfigurationWithItsTexts) {
    Load();
    const auto items = world->launchpadItems();
    // The list gives each item as parent/name, so this checks the place in the tree as well as the
    // name.
    EXPECT_NE(std::find(items.begin(), items.end(), "Vessel configuration/Talvek Configuration"),
              items.end());
    LaunchpadItem* parent = oapiFindLaunchpadItem("Vessel configuration");
    LaunchpadItem* item = oapiFindLaunchpadItem(ItemName, parent);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->Description(),
                 "Global configuration for the HLLV Talvek \r\n(TALVEK project by Verdane).");
    Open();
    EXPECT_EQ(caption, "Talvek configuration");
}

TEST_F(Configurator, ExitModuleUnregistersTheItem) {
    Load();
    // The module's exit function is called directly, while the world is still alive to be asked
    // about its items.
    ExitModule(nullptr);
    const auto items = world->launchpadItems();
    EXPECT_EQ(std::find(items.begin(), items.end(), "Vessel configuration/Talvek Configuration"),
              items.end());
    EXPECT_FALSE(world->openLaunchpadItem(ItemName));
}

TEST_F(Configurator, DialogChecksTheStoredQuality) {
    struct Case {
        const char* file;  // nullptr: no file
        std::vector<int> checked;
    };
    // Quality 7 matches none of the three buttons and leaves all of them unchecked. Without a
    // stored quality the item's initial value 1 shows, which is High.
    const Case cases[] = {
        {"MESHQUALITY = 1\nEditorCreate = FALSE\n", {configurator::HighButton}},
        {"MESHQUALITY = 0\n", {configurator::MediumButton}},
        {"MESHQUALITY = 2\n", {configurator::LowButton}},
        {"MESHQUALITY = 7\n", {}},
        {"EditorCreate = FALSE\n", {configurator::HighButton}},  // the item's own default
        {nullptr, {configurator::HighButton}},
    };
    for (const Case& c : cases) {
        // Each case needs a new run, because the item remembers the last quality it read. In a
        // shared run the fifth case would start from the 7 of the fourth instead of the default.
        Start();
        if (c.file)
            world->writeFile(ConfigPath, c.file);
        else
            fs::remove(fs::path(world->root()) / ConfigPath);
        Load();
        Open();
        EXPECT_EQ(checked, c.checked) << (c.file ? c.file : "no file");
    }
}

TEST_F(Configurator, OkWritesExactlyTheTwoItemsAndCopiesTheMatchingMeshes) {
    struct Case {
        int button;
        const char* file;
        const char* mesh1;
        const char* mesh2;
    };
    const Case cases[] = {
        {configurator::HighButton, "MESHQUALITY = 1\nEditorCreate = FALSE\n", "TalvekStart1.msh.H",
         "TalvekStart2.msh.H"},
        {configurator::MediumButton, "MESHQUALITY = 0\nEditorCreate = FALSE\n", "TalvekStart1.msh.M",
         "TalvekStart2.msh.H"},
        {configurator::LowButton, "MESHQUALITY = 2\nEditorCreate = FALSE\n", "TalvekStart1.msh.L",
         "TalvekStart2.msh.L"},
    };
    for (const Case& c : cases) {
        Start();
        // The old content differs from the expected one in two ways besides the quality:
        // EditorCreate is TRUE and there is a third item. The exact comparison below therefore
        // shows that the file is replaced and not merged.
        world->writeFile(ConfigPath, "MESHQUALITY = 2\nEditorCreate = TRUE\nOTHER = 5\n");
        // Neither text is that of a source mesh, so a target that was not copied cannot pass for
        // one that was.
        world->writeFile(Mesh("TalvekStart1.msh"), "old 1\n");
        world->writeFile(Mesh("TalvekStart2.msh"), "old 2\n");
        Load();
        Ok(c.button);
        EXPECT_EQ(Config(), c.file);
        EXPECT_EQ(Read("TalvekStart1.msh"), Read(c.mesh1)) << c.mesh1;
        EXPECT_EQ(Read("TalvekStart2.msh"), Read(c.mesh2)) << c.mesh2;
        EXPECT_TRUE(Texts("messagebox").empty());
        // OK has also closed the dialog.
        EXPECT_EQ(world->findDialog("TalvekConfigurator", configurator::DialogId), nullptr);
    }
}

TEST_F(Configurator, UnknownStoredQualityWithNoButtonCheckedWritesMedium) {
    world->writeFile(ConfigPath, "MESHQUALITY = 7\n");
    Load();
    // The stored 7 leaves every button unchecked and Ok() checks none, so the quality written is 0
    // and the meshes are those of Medium: .M for the first, .H for the second.
    Ok();
    EXPECT_EQ(Config(), "MESHQUALITY = 0\nEditorCreate = FALSE\n");
    EXPECT_EQ(Read("TalvekStart1.msh"), Read("TalvekStart1.msh.M"));
    EXPECT_EQ(Read("TalvekStart2.msh"), Read("TalvekStart2.msh.H"));
}

TEST_F(Configurator, CancelAndClosingChangeNothing) {
    const std::string before = "MESHQUALITY = 1\nEditorCreate = FALSE\nOTHER = 5\n";
    // Here `caption` selects the way out, false for the Cancel button and true for the close
    // button. It hides the fixture's member of that name, which Open goes on filling.
    for (bool caption : {false, true}) {
        Start();
        world->writeFile(ConfigPath, before);
        Load();
        const std::string mesh1 = Read("TalvekStart1.msh");
        Open([&](HWND dlg) {
            // Low differs from the stored High, so there is a choice to be discarded.
            world->check(dlg, configurator::LowButton);
            if (caption)
                world->pressClose(dlg);
            else
                world->click(dlg, IDCANCEL);
        });
        EXPECT_EQ(world->findDialog("TalvekConfigurator", configurator::DialogId), nullptr);
        EXPECT_EQ(Config(), before);
        EXPECT_EQ(Read("TalvekStart1.msh"), mesh1);
        // Equal contents would also result from rewriting the same data; the empty event lists
        // show that nothing was copied or written at all.
        EXPECT_TRUE(Texts("copy").empty());
        EXPECT_TRUE(Texts("config-write").empty());
    }
}

TEST_F(Configurator, MissingSourceLeavesItsTargetSilently) {
    fs::remove(fs::path(world->root()) / Mesh("TalvekStart1.msh.L"));
    const std::string mesh1 = Read("TalvekStart1.msh");
    Load();
    Ok(configurator::LowButton);
    // The choice is stored although one of its meshes has no source, and the second mesh is still
    // copied.
    EXPECT_EQ(Config(), "MESHQUALITY = 2\nEditorCreate = FALSE\n");
    EXPECT_EQ(Read("TalvekStart1.msh"), mesh1);
    EXPECT_EQ(Read("TalvekStart2.msh"), Read("TalvekStart2.msh.L"));
    EXPECT_EQ(Texts("copy"),
              std::vector<std::string>{"Meshes\\TalvekStart2.msh.L -> Meshes\\TalvekStart2.msh"});
    EXPECT_TRUE(Texts("messagebox").empty());
}

TEST_F(Configurator, UnwritableConfigurationFileIsReportedAndNothingIsCopied) {
    const std::string before = "MESHQUALITY = 1\nEditorCreate = FALSE\n";
    world->writeFile(ConfigPath, before);
    world->refuseWrite(ConfigPath);
    Load();
    const std::string mesh1 = Read("TalvekStart1.msh"), mesh2 = Read("TalvekStart2.msh");
    Ok(configurator::LowButton);
    const auto boxes = Texts("messagebox");
    // An ASSERT, because the next lines index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Talvek configuration: "), std::string::npos);
    EXPECT_NE(boxes[0].find("TALVEK project.cfg cannot be written"), std::string::npos) << boxes[0];
    EXPECT_EQ(Config(), before);
    EXPECT_TRUE(Texts("copy").empty());
    EXPECT_EQ(Read("TalvekStart1.msh"), mesh1);
    EXPECT_EQ(Read("TalvekStart2.msh"), mesh2);
    // The dialog reopens on what the file still says.
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::HighButton});
}

TEST_F(Configurator, FailedWriteOfTheFileKeepsItAndCopiesNoMesh) {
    // The file opens, and its items are lost at the close (a full disk): the old file stays whole, the
    // failure is reported as an unwritable file is, and the meshes stay as they were.
    const std::string before = "MESHQUALITY = 1\nEditorCreate = FALSE\nOTHER = 5\n";
    world->writeFile(ConfigPath, before);
    Load();
    const std::string mesh1 = Read("TalvekStart1.msh"), mesh2 = Read("TalvekStart2.msh");
    {
        // The full disk lasts only for this block, so loading happens before it and the second OK
        // further down can write again.
        runtest::FullDisk full;
        ASSERT_TRUE(full.ok());
        Ok(configurator::LowButton);
    }
    EXPECT_EQ(Config(), before);
    const auto boxes = Texts("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("TALVEK project.cfg cannot be written"), std::string::npos) << boxes[0];
    EXPECT_TRUE(Texts("copy").empty());
    EXPECT_EQ(Read("TalvekStart1.msh"), mesh1);
    EXPECT_EQ(Read("TalvekStart2.msh"), mesh2);
    ASSERT_EQ(world->faults().size(), 1u);
    EXPECT_EQ(world->faults()[0].kind, "file-write");
    // Nothing changed: the next opening shows what the file still says, and a later OK writes it.
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::HighButton});
    // The failed OK left the item usable: the same choice now reaches the file and the meshes.
    Ok(configurator::LowButton);
    EXPECT_EQ(Config(), "MESHQUALITY = 2\nEditorCreate = FALSE\n");
    EXPECT_EQ(Read("TalvekStart1.msh"), Read("TalvekStart1.msh.L"));
}

TEST_F(Configurator, FileWithoutTheItemKeepsTheLastChoice) {
    // The dialog starts from the file's quality; when the file lacks the item, from the last value this
    // run knew: the one read before, or the one chosen with OK. High (the item's default) only at first.
    world->writeFile(ConfigPath, "MESHQUALITY = 2\n");
    Load();
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::LowButton});
    // The first opening read 2. This file has no MESHQUALITY, so the next one must still show Low.
    world->writeFile(ConfigPath, "EditorCreate = FALSE\n");
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::LowButton});
    Ok(configurator::MediumButton);
    // OK has just stored MESHQUALITY = 0. Without removing the item again, Medium would come from
    // the file and not from the item's memory.
    world->writeFile(ConfigPath, "EditorCreate = FALSE\n");
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::MediumButton});
    fs::remove(fs::path(world->root()) / ConfigPath);
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::MediumButton});
}

TEST_F(Configurator, MeshThatCannotBeReplacedIsReported) {
    // Only the first target refuses the copy, so the test can tell whether the second is still
    // attempted.
    world->refuseWrite(Mesh("TalvekStart1.msh"));
    const std::string mesh1 = Read("TalvekStart1.msh");
    Load();
    Ok(configurator::LowButton);
    const auto boxes = Texts("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Meshes\\TalvekStart1.msh could not be replaced by Meshes\\TalvekStart1.msh.L"),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(Read("TalvekStart1.msh"), mesh1);
    EXPECT_EQ(Read("TalvekStart2.msh"), Read("TalvekStart2.msh.L"));  // the other one is still done
}

TEST_F(Configurator, NextLaunchLoadsTheChosenQuality) {
    Load();
    Ok(configurator::LowButton);
    // What the configurator left in this root is the root of the next run.
    nextRoot = fs::temp_directory_path() / ("configurator-next-" + std::to_string(::getpid()));
    // The process id keeps test processes running at the same time apart. Ids are reused, so a
    // folder left by an earlier process is cleared first.
    fs::remove_all(nextRoot);
    fs::create_directories(nextRoot);
    // The copy has to be made before Start, which destroys the world that owns the source root.
    for (const char* d : {"Config", "Meshes", "Scenarios"})
        fs::copy(fs::path(world->root()) / d, nextRoot / d, fs::copy_options::recursive);
    // The modules are linked and not copied. The canonical path is absolute, as a relative target
    // would be resolved from nextRoot and miss the folder.
    fs::create_directory_symlink(fs::canonical(fs::path(world->root()) / "Modules"), nextRoot / "Modules");
    Start(nextRoot.string());
    ASSERT_TRUE(world->loadScenarioFile("CorePad.scn")) << world->lastError();
    // A pad block is named TalvekZ_ followed by its core's name, so this is the one belonging to
    // the core L1.
    const hl::VisualState* pad = world->visuals("TalvekZ_L1");
    ASSERT_NE(pad, nullptr);
    ASSERT_FALSE(pad->meshes.empty());
    EXPECT_EQ(pad->meshes[0].name, "talvek\\talvekz_le");
    EXPECT_EQ(Read("TalvekStart1.msh"), Read("TalvekStart1.msh.L"));
    EXPECT_EQ(Read("TalvekStart2.msh"), Read("TalvekStart2.msh.L"));
    // The dialog of the next run starts from the stored choice.
    Open();
    EXPECT_EQ(checked, std::vector<int>{configurator::LowButton});
}
