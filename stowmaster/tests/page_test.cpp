// The Stowmaster page driven as a person would, in the host's scenario editor.
#include "flight_fixture.h"

#include <cmath>

using namespace stowtest;

namespace {

enum {
    Title = 208,
    Version = 207,
    VesselList = 305,
    Slot = 1023,
    SlotSpin = 1024,
    PosX = 1025,
    PosXFine = 1026,
    PosXCoarse = 1027,
    PosY = 1028,
    PosZ = 1031,
    AngX = 1014,
    AngY = 1017,
    AngZ = 1020,
    AngZFine = 1021,
    AngZCoarse = 1022,
};

const char* const None = "none (select this item to detach vessel)";
const double EarthRadius = 6371010;
const double EarthMass = 5.973698968e24;
// Poses read through global coordinates about 1 AU out carry their rounding.
const double GlobalTol = 1e-4;

// E carries C, C carries P1 in slot 1, D carries Q; P2 and P3 fly free; F carries nothing.
std::string PageScenario() {
    return ScenarioText(
        "earth", "C",
        {{"E",
          "StowTestCarrier",
          {"STATUS Orbiting Earth", "RPOS 6771010 0 0", "RVEL 0 0 7672.6",
           "PL_DESCRIPTION C 0 0 30 0 0 -1 0 1 0"}},
         {"C",
          "StowTestCarrier",
          {"STATUS Orbiting Earth", "RPOS 6771010 0 100", "RVEL 0 0 7672.6",
           "PL_DESCRIPTION P1 0 4 0 0 0 -1 0 1 0"}},
         {"P1", "Payload", {"STATUS Orbiting Earth", "RPOS 6771010 50 0", "RVEL 0 0 7672.6"}},
         {"D",
          "StowTestCarrier",
          {"STATUS Orbiting Earth", "RPOS 6771010 -50 0", "RVEL 0 0 7672.6", "PL_DESCRIPTION Q 0 4 0"}},
         {"Q", "Payload", {"STATUS Orbiting Earth", "RPOS 6771010 -80 0", "RVEL 0 0 7672.6"}},
         {"P2", "Payload", {"STATUS Orbiting Earth", "RPOS 6771110 0 0", "RVEL 0 0 7672.6"}},
         {"P3", "Payload", {"STATUS Orbiting Earth", "RPOS 6771210 0 0", "RVEL 0 0 7672.6"}},
         {"F", "StowTestCarrier", {"STATUS Orbiting Earth", "RPOS 6771310 0 0", "RVEL 0 0 7672.6"}}});
}

class PageTest : public FlightTest {
protected:
    HWND OpenPage(const std::string& vessel) {
        EXPECT_TRUE(world->openEditor(vessel));
        HWND page = world->openEditorPage(StowmasterPageLabel);
        EXPECT_NE(page, nullptr);
        return page;
    }
    std::string Text(int id) const { return world->control(page, id).text; }
    std::vector<std::string> Items() const { return world->control(page, VesselList).items; }
    int Selection() const { return world->control(page, VesselList).selection; }
    bool Enabled(int id) const { return world->control(page, id).enabled; }
    size_t Beeps() const { return world->beeps().size(); }
    // Picks a vessel in the list by its name.
    bool Choose(const std::string& name) {
        const std::vector<std::string> items = Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == name) return world->selectItem(page, VesselList, static_cast<int>(i));
        ADD_FAILURE() << name << " is not offered";
        return false;
    }
    void ExpectOnReleaseOrbit(const std::string& name) {
        SCOPED_TRACE(name);
        OBJHANDLE earth = oapiGetGbodyByName("Earth");
        VECTOR3 pos, vel;
        world->iface(name)->GetRelativePos(earth, pos);
        world->iface(name)->GetRelativeVel(earth, vel);
        const double r = 1.1 * EarthRadius;
        ExpectNear(pos, _V(r, 0, 0), 1e-3);
        ExpectNear(vel, _V(0, 0, std::sqrt(GGRAV * EarthMass / r)), 1e-6);
    }

    HWND page = nullptr;
};

}  // namespace

TEST_F(PageTest, ShowsTheCarrierAndOffersOnlyFreeVessels) {
    Load(PageScenario());
    world->step();
    page = OpenPage("C");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(Title), "Stowmaster (C)");
    EXPECT_EQ(Text(Version), "ver. 1.0.0.3");
    EXPECT_EQ(Text(Slot), "1");
    // Not offered: the carrier, its own carrier E, and Q, which hangs on D.
    EXPECT_EQ(Items(), (std::vector<std::string>{None, "P1", "D", "P2", "P3", "F"}));
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Text(PosX), "0.00");
    EXPECT_EQ(Text(PosY), "4.00");
    EXPECT_EQ(Text(AngY), "0");
    EXPECT_TRUE(Enabled(PosX) && Enabled(AngZ) && Enabled(PosXCoarse));

    // Slot 2 is empty: P1 sits in another slot and is not offered there.
    ASSERT_TRUE(world->typeText(page, Slot, "2"));
    EXPECT_EQ(Items(), (std::vector<std::string>{None, "D", "P2", "P3", "F"}));
    EXPECT_EQ(Selection(), 0);
    EXPECT_FALSE(Enabled(PosX) || Enabled(AngX) || Enabled(PosXFine));

    EXPECT_TRUE(world->editorHelp());
    ASSERT_FALSE(world->helpRequests().empty());
    EXPECT_EQ(world->helpRequests().back().file, "Html/Vessels/Stowmaster.chm");
    EXPECT_EQ(world->helpRequests().back().topic, "SWuser_conf.htm");
    EXPECT_EQ(world->helpRequests().back().toc, "Html/Vessels/Stowmaster.chm::/Stowmaster.hhc");
}

TEST_F(PageTest, LongestCarrierNameFitsTheTitle) {
    const std::string name(255, 'c');
    Load(ScenarioText("empty", name, {{name, "StowTestCarrier", {FreeAt(0, 0, 0)}}}));
    world->step();
    page = OpenPage(name);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(Title), "Stowmaster (" + name + ")");
}

TEST_F(PageTest, AssignsPlacesTurnsAndReleases) {
    Load(PageScenario());
    world->step();
    TestCarrier* c = Carrier();
    page = OpenPage("C");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world->typeText(page, Slot, "2"));

    // Assign: P2 hangs at the carrier's attach point with the default orientation.
    ASSERT_TRUE(Choose("P2"));
    EXPECT_EQ(c->stow.GetSlot(1).vessel, world->vessel("P2"));
    EXPECT_EQ(Items()[Selection()], "P2");
    EXPECT_EQ(Text(PosZ), "5.00");
    ExpectNear(PositionIn("C", "P2"), _V(0, 0, 5), GlobalTol);
    ExpectNear(AxesIn("C", "P2"), identity3(), 1e-9);
    world->step();
    EXPECT_DOUBLE_EQ(c->GetEmptyMass(), 5000 + 2 * 22000);

    // Place: out of range is clamped with a beep; then typed and stepped with the arrows.
    size_t beeps = Beeps();
    ASSERT_TRUE(world->typeText(page, PosX, "1500"));
    EXPECT_EQ(Text(PosX), "999.99");
    EXPECT_EQ(Beeps(), beeps + 1);
    ASSERT_TRUE(world->typeText(page, PosX, "2"));
    ASSERT_TRUE(world->spin(page, PosXCoarse, true));
    EXPECT_EQ(Text(PosX), "3.00");
    ASSERT_TRUE(world->spin(page, PosXFine, false));
    EXPECT_EQ(Text(PosX), "2.90");
    ExpectNear(PositionIn("C", "P2"), _V(2.9, 0, 5), GlobalTol);
    beeps = Beeps();
    ASSERT_TRUE(world->typeText(page, PosX, "2.905"));
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(Text(PosX), "2.90");
    ExpectNear(c->stow.GetSlot(1).position, _V(2.9, 0, 5), 1e-12);

    // Turn: 270 is shown as -90; the payload turns about its own origin.
    ASSERT_TRUE(world->typeText(page, AngY, "270"));
    EXPECT_EQ(Text(AngY), "-90");
    ASSERT_TRUE(world->spin(page, AngZCoarse, true));
    ASSERT_TRUE(world->spin(page, AngZFine, false));
    EXPECT_EQ(Text(AngZ), "9");
    ExpectNear(AxesIn("C", "P2"), RotationFromAngles(_V(0, -90, 9) * RAD), 1e-9);
    ExpectNear(PositionIn("C", "P2"), _V(2.9, 0, 5), GlobalTol);

    // The same vessel again: a beep and nothing changes.
    beeps = Beeps();
    ASSERT_TRUE(Choose("P2"));
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(c->stow.GetSlot(1).vessel, world->vessel("P2"));

    // Another vessel: the old one goes to orbit first.
    ASSERT_TRUE(Choose("P3"));
    EXPECT_EQ(c->stow.GetSlot(1).vessel, world->vessel("P3"));
    ExpectOnReleaseOrbit("P2");

    // "none" releases to the circular orbit 0.1 radii above Earth, which it keeps.
    ASSERT_TRUE(world->selectItem(page, VesselList, 0));
    EXPECT_EQ(c->stow.GetSlot(1).vessel, nullptr);
    EXPECT_FALSE(Enabled(PosX));
    ExpectOnReleaseOrbit("P3");
    world->runFor(600);
    VECTOR3 pos;
    world->iface("P3")->GetRelativePos(oapiGetGbodyByName("Earth"), pos);
    EXPECT_NEAR(length(pos), 1.1 * EarthRadius, 1.0);

    // The saved block has the payload left aboard only.
    EXPECT_EQ(BlockLines(world->saveScenario(), "C", {"PL_DESCRIPTION"}).size(), 1u);
}

// Typed texts that are not decimal numbers never store a position that is not finite: the page reads the
// decimal prefix only, a number too large is clamped with a beep, and the payload stays aboard through a
// reload.
TEST_F(PageTest, TypedNonNumbersKeepThePayloadAboard) {
    Load(PageScenario());
    world->step();
    TestCarrier* c = Carrier();
    page = OpenPage("C");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(c->stow.GetSlot(0).vessel, world->vessel("P1"));
    const struct {
        int field;
        const char* typed;
        const char* shown;
        bool beep;  // nothing changed, or clamped
    } cases[] = {
        {PosX, "nan", "0.00", true},     {PosY, "inf", "0.00", false},      {PosZ, "0x10", "0.00", true},
        {PosX, "1e999", "999.99", true}, {PosY, "-1e999", "-999.99", true},
    };
    for (const auto& t : cases) {
        const size_t beeps = Beeps();
        ASSERT_TRUE(world->typeText(page, t.field, t.typed));
        EXPECT_EQ(Text(t.field), t.shown) << t.typed;
        EXPECT_EQ(Beeps(), beeps + (t.beep ? 1 : 0)) << t.typed;
        const VECTOR3 p = c->stow.GetSlot(0).position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << t.typed;
    }
    EXPECT_TRUE(world->eventsOf("bad-input").empty());
    ExpectNear(c->stow.GetSlot(0).position, _V(999.99, -999.99, 0), 1e-9);

    const VECTOR3 placed = PositionIn("C", "P1");
    const std::string saved = world->saveScenario();
    NewWorld();
    Load(saved);
    world->step();
    EXPECT_EQ(Carrier()->stow.GetSlot(0).vessel, world->vessel("P1"));
    ExpectNear(PositionIn("C", "P1"), placed, 0.01);
}

TEST_F(PageTest, SlotFieldBoundsAndAFarSlotAtOnce) {
    Load(PageScenario());
    world->step();
    TestCarrier* c = Carrier();
    page = OpenPage("C");
    ASSERT_NE(page, nullptr);

    size_t beeps = Beeps();
    ASSERT_TRUE(world->typeText(page, Slot, "8"));
    EXPECT_EQ(Text(Slot), "5");
    EXPECT_EQ(Beeps(), beeps + 1);
    // Slot 5 can be filled at once.
    EXPECT_EQ(c->stow.GetRecordsInUse(), 5);
    ASSERT_TRUE(Choose("P3"));
    EXPECT_EQ(c->stow.GetSlot(4).vessel, world->vessel("P3"));

    beeps = Beeps();
    ASSERT_TRUE(world->typeText(page, Slot, ""));
    EXPECT_EQ(Text(Slot), "1");
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(Items()[Selection()], "P1");
    ASSERT_TRUE(world->spin(page, SlotSpin, true));
    EXPECT_EQ(Text(Slot), "2");

    // The empty records in between are not saved.
    const std::vector<std::string> lines = BlockLines(world->saveScenario(), "C", {"PL_DESCRIPTION"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("PL_DESCRIPTION P1 ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("PL_DESCRIPTION P3 ", 0), 0u);
}

TEST_F(PageTest, EmptyCarrierGetsAnUnsavedRecord) {
    Load(PageScenario());
    world->step();
    page = OpenPage("F");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Carrier("F")->stow.GetRecordsInUse(), 1);
    EXPECT_EQ(Selection(), 0);
    EXPECT_TRUE(BlockLines(world->saveScenario(), "F", {"PL_DESCRIPTION"}).empty());
}

TEST_F(PageTest, IgnoresVesselsThatAreNotTheModulesOwn) {
    Load(PageScenario());
    world->step();
    page = OpenPage("C");
    ASSERT_NE(page, nullptr);
    const std::string before = Text(Title);
    // Another module's vessel handed to the page: nothing happens.
    EXPECT_EQ(StowmasterPageProc<&FindTestCarrier>(page, WM_INITDIALOG, 0,
                                                   reinterpret_cast<LPARAM>(world->vessel("P1"))),
              0);
    EXPECT_EQ(Text(Title), before);
    // No answer from the editor: typed input reaches no component.
    world->setEditorAnswersGetVessel(false);
    const size_t beeps = Beeps();
    world->typeText(page, Slot, "9");
    EXPECT_EQ(Beeps(), beeps);
    EXPECT_EQ(Carrier()->stow.GetRecordsInUse(), 1);
}

TEST_F(FlightTest, FailedAssignOverAnOccupiedSlotStillNotifies) {
    Load(PageScenario());
    world->step();
    TestCarrier* c = Carrier();
    const int notices = c->stow.changeNotices;
    // E carries C, so it cannot hang below C; P1 has already gone to orbit.
    EXPECT_FALSE(c->stow.AssignVessel("E", 0));
    EXPECT_EQ(c->stow.GetSlot(0).vessel, nullptr);
    world->step();
    EXPECT_EQ(c->stow.changeNotices, notices + 1);
    EXPECT_DOUBLE_EQ(c->GetEmptyMass(), 5000);
}

// A payload placed beyond the fields' seven characters: opening the page and showing its slot is not typing,
// so the payload stays where it is and nothing beeps.
TEST_F(PageTest, FillingTheFieldsDoesNotMoveAPayloadTheyCannotShowWhole) {
    std::string text = PageScenario();
    const std::string placed = "PL_DESCRIPTION P1 0 4 0 0 0 -1 0 1 0";
    text.replace(text.find(placed), placed.size(), "PL_DESCRIPTION P1 -1500 4 -1234.567 0 0 -1 0 1 0");
    Load(text);
    world->step();
    TestCarrier* c = Carrier();
    page = OpenPage("C");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(PosX), "-1500.0");
    EXPECT_EQ(Text(PosZ), "-1234.5");
    ASSERT_TRUE(world->typeText(page, Slot, "1"));
    EXPECT_EQ(Beeps(), 0u);
    ExpectNear(c->stow.GetSlot(0).position, _V(-1500, 4, -1234.567), 0);
}
