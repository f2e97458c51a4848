// The launch-pad block in the host stand-in: set-up, element commands, mast, smoke, elevation, scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/padblock/padblock.h"
#include "runtime/visuals.h"
#include "tests/support/refused_fields.h"

namespace {

// Builds a scenario with the pad block as its only vessel, named Z. Each line passed in has to end
// with a line break, because END follows directly.
std::string Scenario(const std::string& lines,
                     const std::string& status = "  STATUS Landed Earth\n  POS 20 10\n  HEADING 0\n") {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship Z\nEND_FOCUS\nBEGIN_SHIPS\n"
           "Z:\\Talvek\\TalvekZ\n" +
           status + lines + "END\nEND_SHIPS\n";
}

// The world owns the vessel and pad only points into it. Replacing the world leaves pad stale
// until Load or the test fetches it again.
class PadBlockTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<hl::HostWorld>(); }
    void Load(const std::string& lines = "", const std::string& config = "") {
        // The config has to exist before the scenario loads, because the mesh and the mast
        // components are chosen while the vessel is being created.
        if (!config.empty()) world->writeFile("Config/Vessels/Talvek/TALVEK project.cfg", config);
        ASSERT_TRUE(world->loadScenario(Scenario(lines))) << world->lastError();
        pad = world->vesselAs<LaunchPadBlock>("Z");
        ASSERT_NE(pad, nullptr);
    }
    const hl::VisualState& Visuals() const { return *world->visuals("Z"); }
    // The host keeps the records of deleted streams and only flags them. What remains is in order
    // of creation, corner by corner, and the index checks in the tests count on that.
    std::vector<const hl::StreamRec*> LiveStreams() const {
        std::vector<const hl::StreamRec*> out;
        for (const hl::StreamRec& s : Visuals().streams)
            if (!s.deleted) out.push_back(&s);
        return out;
    }
    // Reads the state held by the host, so a test can tell whether SetAnimation was called and not
    // just whether mastPosition changed.
    double MastAnimation() const { return Visuals().animations.at(pad->mastAnim).state; }
    // Calls the callback directly without advancing the world, so only the mast and the smoke
    // timers move and no physics runs.
    void Steps(int n, double dt) {
        for (int i = 0; i < n; ++i) pad->clbkPostStep(0, dt, 0);
    }

    std::unique_ptr<hl::HostWorld> world;
    LaunchPadBlock* pad = nullptr;
};

}  // namespace

TEST_F(PadBlockTest, SetUpAttachmentMeshAndStreams) {
    Load();
    EXPECT_DOUBLE_EQ(pad->GetSize(), 150.0);
    EXPECT_DOUBLE_EQ(pad->GetEmptyMass(), 1e7);
    EXPECT_FALSE(pad->GetEnableFocus());
    ASSERT_EQ(pad->AttachmentCount(true), 1u);
    ATTACHMENTHANDLE a = pad->GetAttachmentHandle(true, 0);
    EXPECT_STREQ(pad->GetAttachmentId(a), "ZBLOCK");
    VECTOR3 pos, dir, rot;
    pad->GetAttachmentParams(a, pos, dir, rot);
    EXPECT_DOUBLE_EQ(dir.y, -1.0);
    EXPECT_DOUBLE_EQ(rot.z, -1.0);
    ASSERT_EQ(Visuals().meshes.size(), 1u);
    // The host records the mesh name in lower case and without the leading backslash that LoadMesh
    // writes. With no config file the quality is High.
    EXPECT_EQ(Visuals().meshes[0].name, "talvek\\talvekz_h");

    auto streams = LiveStreams();
    ASSERT_EQ(streams.size(), 12u);
    // Three streams per corner, set 1 first; the first corner is (+x, +z).
    EXPECT_DOUBLE_EQ(streams[0]->pos.x, 1.8);
    EXPECT_DOUBLE_EQ(streams[0]->pos.z, 1.8);
    // Half the default elevation: -5.68 / 2 = -2.84.
    EXPECT_DOUBLE_EQ(streams[0]->pos.y, -2.84);
    // Compares addresses, not values: the stream has to watch the member itself to follow later
    // changes.
    EXPECT_EQ(streams[0]->level, &pad->coreSmokeLevel);
    EXPECT_DOUBLE_EQ(streams[1]->pos.x, 5.8);
    EXPECT_EQ(streams[1]->level, &pad->boosterSmokeLevel);
    // Index 2 is the glow, the third stream of the first corner and the only kind with a texture.
    EXPECT_DOUBLE_EQ(streams[2]->spec.srcsize, 10.0);
    EXPECT_EQ(streams[2]->spec.ltype, PARTICLESTREAMSPEC::EMISSIVE);
    EXPECT_NE(streams[2]->spec.tex, nullptr);
    EXPECT_EQ(streams[0]->spec.ltype, PARTICLESTREAMSPEC::DIFFUSE);
    // Index 3 opens the second corner and index 9 the fourth; both are core streams, hence the
    // 1.8.
    EXPECT_DOUBLE_EQ(streams[3]->pos.x, -1.8);
    EXPECT_DOUBLE_EQ(streams[9]->pos.z, -1.8);
    EXPECT_DOUBLE_EQ(streams[9]->pos.x, -1.8);
}

TEST_F(PadBlockTest, MastComponentsAndMeshByQuality) {
    struct Case {
        const char* config;
        const char* mesh;
        size_t components;
    };
    // The setting is not in order of detail: 1 selects High, 0 Medium and 2 Low. A value outside
    // these, here 7, ends up with the Low mesh and its four components. High has 6 + 16 = 22, the
    // full size of the table.
    const Case cases[] = {{"MESHQUALITY = 1\n", "talvek\\talvekz_h", 22},
                          {"MESHQUALITY = 0\n", "talvek\\talvekz_l", 6},
                          {"MESHQUALITY = 2\n", "talvek\\talvekz_le", 4},
                          {"MESHQUALITY = 7\n", "talvek\\talvekz_le", 4}};
    for (const Case& c : cases) {
        // Each case needs a fresh world, since the quality takes effect only when the vessel is
        // created.
        world = std::make_unique<hl::HostWorld>();
        Load("", c.config);
        EXPECT_EQ(Visuals().meshes[0].name, c.mesh) << c.config;
        EXPECT_EQ(Visuals().animations.at(pad->mastAnim).components.size(), c.components) << c.config;
        EXPECT_EQ(static_cast<size_t>(pad->mastComponentCount), c.components) << c.config;
    }
}

TEST_F(PadBlockTest, ToggleMastReversesItsMotion) {
    Load();
    pad->Command(ElementCode(ElementCommand::ToggleMast));
    EXPECT_EQ(pad->mastState, MastState::Opening);
    // Each step adds 0.3 * 0.02 = 0.006, so 50 steps make 0.3.
    Steps(50, 0.02);  // 1 s: 0.3 of the way
    EXPECT_NEAR(pad->mastPosition, 0.3, 1e-9);
    EXPECT_NEAR(MastAnimation(), 0.3, 1e-9);
    pad->Command(ElementCode(ElementCommand::ToggleMast));
    EXPECT_EQ(pad->mastState, MastState::Closing);
    Steps(50, 0.02);
    EXPECT_NEAR(pad->mastPosition, 0.0, 1e-9);
    EXPECT_EQ(pad->mastState, MastState::Closing);  // closed at the start of the next step
    Steps(1, 0.02);
    EXPECT_EQ(pad->mastState, MastState::Closed);

    pad->Command(ElementCode(ElementCommand::ToggleMast));
    // Four seconds are enough for the whole way: step 167 clamps the position to exactly 1.0 and
    // step 168 sets Open. The clamp is why the position can be compared without a tolerance.
    Steps(200, 0.02);
    EXPECT_EQ(pad->mastState, MastState::Open);
    EXPECT_DOUBLE_EQ(pad->mastPosition, 1.0);
    pad->Command(ElementCode(ElementCommand::ToggleMast));
    EXPECT_EQ(pad->mastState, MastState::Closing);
}

TEST_F(PadBlockTest, SmokeTimersAndLevels) {
    Load();
    pad->Command(ElementCode(ElementCommand::CoreIgnition));
    // The command starts the timer only; the level is still 0 until a step runs.
    EXPECT_EQ(pad->coreSmokeTimer, 0.0);
    Steps(1, 0.02);
    EXPECT_EQ(pad->coreSmokeLevel, 1.0);
    EXPECT_EQ(pad->boosterSmokeLevel, 0.0);
    // Set by hand to skip the wait: 14.99 + 0.02 = 15.01 is past the 15 s limit, so the next step
    // ends the smoke.
    pad->coreSmokeTimer = 14.99;
    Steps(1, 0.02);
    EXPECT_EQ(pad->coreSmokeLevel, 0.0);
    EXPECT_EQ(pad->coreSmokeTimer, -1.0);

    pad->Command(ElementCode(ElementCommand::BoosterIgnition));
    Steps(300, 0.02);  // 6 s
    EXPECT_EQ(pad->boosterSmokeLevel, 1.0);
    pad->Command(ElementCode(ElementCommand::BoosterIgnition));  // restarts the timer
    // Twelve seconds after the first ignition the smoke is still on, which holds only if the
    // second command set the timer back to 0; the set lasts 7 s.
    Steps(300, 0.02);
    EXPECT_EQ(pad->boosterSmokeLevel, 1.0);
    // 6 s + 1.2 s = 7.2 s since the restart, just past the limit.
    Steps(60, 0.02);
    EXPECT_EQ(pad->boosterSmokeLevel, 0.0);
    EXPECT_EQ(pad->boosterSmokeTimer, -1.0);
}

TEST_F(PadBlockTest, OtherCodesAreIgnored) {
    Load();
    // None of these codes may reach one of the three handled cases; -1 stands for a value below
    // the range.
    for (int code : {0, 1, 3, 4, 5, 6, 7, 8, 11, -1}) pad->Command(code);
    EXPECT_EQ(pad->mastState, MastState::Closed);
    EXPECT_EQ(pad->coreSmokeTimer, -1.0);
    EXPECT_EQ(pad->boosterSmokeTimer, -1.0);
    pad->SetValue(ElementCode(ElementParam::Throttle), 3.0);
    EXPECT_DOUBLE_EQ(pad->groundElevation, 5.68);
    // The pad block does not override GetValue, so this answer comes from the base class.
    EXPECT_EQ(pad->GetValue(ElementCode(ElementParam::MaxThrust)), 0.0);
}

TEST_F(PadBlockTest, GroundElevationRebuildsTouchdownAndStreams) {
    Load();
    pad->SetValue(ElementCode(ElementParam::GroundElevation), 10.0);
    EXPECT_DOUBLE_EQ(pad->groundElevation, 10.0);
    auto streams = LiveStreams();
    ASSERT_EQ(streams.size(), 12u);
    // -10 / 2 = -5 for all twelve, so no stream of the old height is left alive.
    for (const hl::StreamRec* s : streams) EXPECT_DOUBLE_EQ(s->pos.y, -5.0);
    EXPECT_EQ(Visuals().streams.size(), 36u);  // the class set-up's, the load's, and these
    // Runs the host itself, as the vessel has to settle on its new touchdown points before its
    // altitude means anything.
    world->runFor(1.0);
    EXPECT_NEAR(pad->GetAltitude(), 10.0, 1e-3);  // standing on its lowered touchdown points
}

TEST_F(PadBlockTest, ScenarioKeysRoundTrip) {
    // The key in lower case checks that key matching ignores case. State 3 with position 0.5 is a
    // mast halfway through opening.
    Load("  ferm 3 0.5\n  G_ELEVATION 12\n  TIMER_C 4.5\n  TIMER_A 2.25\n");
    EXPECT_EQ(pad->mastState, MastState::Opening);
    EXPECT_DOUBLE_EQ(pad->mastPosition, 0.5);
    // The animation must show the loaded position before any step has run.
    EXPECT_DOUBLE_EQ(MastAnimation(), 0.5);
    EXPECT_DOUBLE_EQ(pad->groundElevation, 12.0);
    // -12 / 2 = -6: the streams were rebuilt after the elevation had been read.
    EXPECT_DOUBLE_EQ(LiveStreams()[0]->pos.y, -6.0);
    Steps(1, 0.1);
    // 0.5 + 0.3 * 0.1 = 0.53.
    EXPECT_NEAR(pad->mastPosition, 0.53, 1e-12);

    const std::string saved = world->saveScenario();
    EXPECT_NE(saved.find("FERM 3 0.5300"), std::string::npos) << saved;
    world = std::make_unique<hl::HostWorld>();
    // The saved text is a complete scenario, so it is loaded directly and not through Load, which
    // would wrap it in another one. The vessel must then be fetched again.
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    pad = world->vesselAs<LaunchPadBlock>("Z");
    EXPECT_EQ(pad->mastState, MastState::Opening);
    EXPECT_DOUBLE_EQ(pad->mastPosition, 0.53);
    EXPECT_DOUBLE_EQ(pad->groundElevation, 12.0);
    // The single step of 0.1 s took the timers from 4.5 to 4.6 and from 2.25 to 2.35.
    EXPECT_NEAR(pad->coreSmokeTimer, 4.6, 1e-9);
    EXPECT_NEAR(pad->boosterSmokeTimer, 2.35, 1e-9);
}

// Numbers that are not finite count as missing; the touchdown points and streams stay finite.
TEST_F(PadBlockTest, NonFiniteLoadedValuesKeepTheField) {
    // The code 1 is usable and makes the mast Open; only the position behind it counts as missing
    // and stays at 0.
    Load("  FERM 1 nan\n  G_ELEVATION nan\n  TIMER_C inf\n  TIMER_A -inf\n");
    EXPECT_DOUBLE_EQ(pad->groundElevation, padblock::DefaultGroundElevation);
    EXPECT_EQ(pad->coreSmokeTimer, -1.0);
    EXPECT_EQ(pad->boosterSmokeTimer, -1.0);
    EXPECT_TRUE(std::isfinite(pad->mastPosition));
    Steps(10, 0.1);
    // gtest evaluates the streamed message only on failure, so element 0 is read only when the
    // list has one.
    EXPECT_TRUE(world->eventsOf("bad-input").empty()) << world->eventsOf("bad-input")[0].text;
}

// A mast code outside its four counts as missing, the elevation is clamped into the core's range, and a
// key without its number keeps the field.
TEST_F(PadBlockTest, LoadedValuesAreBoundedAndMissingNumbersKeepTheField) {
    // The refused code 9 leaves the mast Closed while 0.2 is still taken. TIMER_C without a number
    // covers the missing value.
    Load("  FERM 9 0.2\n  G_ELEVATION 80\n  TIMER_C\n");
    EXPECT_EQ(pad->mastState, MastState::Closed);
    EXPECT_DOUBLE_EQ(pad->groundElevation, 52.0);
    EXPECT_EQ(pad->coreSmokeTimer, -1.0);
    // A Closed mast does not move, so the loaded 0.2 has to survive the steps unchanged.
    Steps(10, 0.1);
    EXPECT_DOUBLE_EQ(pad->mastPosition, 0.2);

    world = std::make_unique<hl::HostWorld>();
    // The same with a code below the range, which must not be taken as a state either.
    Load("  FERM -2 0.4\n");
    EXPECT_EQ(pad->mastState, MastState::Closed);
    Steps(10, 0.1);
    EXPECT_DOUBLE_EQ(pad->mastPosition, 0.4);
}

// The scenario names only the core; the pad block is found under a name made from the core's, and
// its elevation of 8 comes from the core's own line.
TEST_F(PadBlockTest, StandsOnTheGroundAfterTheCoreReleasesIt) {
    const std::string scn =
        "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship L1\nEND_FOCUS\nBEGIN_SHIPS\n"
        "L1:Talvek\\TalvekC\n  STATUS Landed Earth\n  POS 20 10\n  HEADING 0\n  G_ELEVATION 8\nEND\nEND_SHIPS\n";
    ASSERT_TRUE(world->loadScenario(scn)) << world->lastError();
    VESSEL* core = world->iface("L1");
    pad = world->vesselAs<LaunchPadBlock>("TalvekZ_L1");
    ASSERT_NE(pad, nullptr);
    EXPECT_DOUBLE_EQ(pad->groundElevation, 8.0);
    EXPECT_FALSE(pad->GroundContact());  // attached children are passive
    // Until this call the block is carried by the core and has no ground contact of its own.
    ASSERT_TRUE(core->DetachChild(core->GetAttachmentHandle(false, 0), 0.0));
    world->runFor(2.0);
    EXPECT_TRUE(pad->GroundContact());
    // The altitude equals the elevation, so the block rests on the touchdown points set from the
    // core's value.
    EXPECT_NEAR(pad->GetAltitude(), 8.0, 1e-3);
}

namespace {

// Written out again here so that the expected angles do not depend on the conversion under test.
constexpr double Deg = 0.017453292519943278;

// One stream set as seen at the (+x, +z) corner; the test applies the signs of the other corners
// to x and z. levelIsCore selects which level field the stream must watch.
struct StreamRow {
    double x, z, size, speed, spread, life, growth;
    PARTICLESTREAMSPEC::LTYPE light;
    bool levelIsCore, texture;
};

}  // namespace

// The twelve smoke streams against the table: corners (+x, +z), (-x, +z), (+x, -z), (-x, -z), three sets
// each.
TEST_F(PadBlockTest, SmokeStreamsAsTabled) {
    // An elevation other than the default shows that the height is derived: every y becomes -8 / 2
    // = -4.
    Load("  G_ELEVATION 8\n");
    const StreamRow sets[3] = {
        {1.8, 1.8, 5, 80, 0.3, 2, 100, PARTICLESTREAMSPEC::DIFFUSE, true, false},
        {5.8, 1.5, 5, 80, 0.3, 2, 100, PARTICLESTREAMSPEC::DIFFUSE, false, false},
        {5.8, 1.5, 10, 0, 0.1, 2, 40, PARTICLESTREAMSPEC::EMISSIVE, false, true},
    };
    const double signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    const auto streams = LiveStreams();
    ASSERT_EQ(streams.size(), 12u);
    for (int corner = 0; corner < 4; ++corner) {
        for (int set = 0; set < 3; ++set) {
            SCOPED_TRACE(::testing::Message() << "corner " << corner << " set " << set + 1);
            // Streams come in order of creation, so corner 2, set 1 is index 7: a booster stream
            // at x = 5.8, z = -1.5.
            const hl::StreamRec& s = *streams[corner * 3 + set];
            const StreamRow& r = sets[set];
            EXPECT_DOUBLE_EQ(s.pos.x, signs[corner][0] * r.x);
            EXPECT_DOUBLE_EQ(s.pos.y, -4.0);
            EXPECT_DOUBLE_EQ(s.pos.z, signs[corner][1] * r.z);
            EXPECT_EQ(s.dir.x, 0.0);
            EXPECT_EQ(s.dir.y, -1.0);
            EXPECT_EQ(s.dir.z, 0.0);
            EXPECT_EQ(s.level, r.levelIsCore ? &pad->coreSmokeLevel : &pad->boosterSmokeLevel);
            // Fatal, because the checks below read the spec and mean nothing without one.
            ASSERT_TRUE(s.hasSpec);
            EXPECT_EQ(s.spec.srcsize, r.size);
            EXPECT_EQ(s.spec.srcrate, 1.0);
            EXPECT_EQ(s.spec.v0, r.speed);
            EXPECT_EQ(s.spec.srcspread, r.spread);
            EXPECT_EQ(s.spec.lifetime, r.life);
            EXPECT_EQ(s.spec.growthrate, r.growth);
            EXPECT_EQ(s.spec.atmslowdown, 3.0);
            EXPECT_EQ(s.spec.ltype, r.light);
            EXPECT_EQ(s.spec.levelmap, PARTICLESTREAMSPEC::LVL_FLAT);
            EXPECT_EQ(s.spec.lmin, 1.0);
            EXPECT_EQ(s.spec.lmax, 1.0);
            EXPECT_EQ(s.spec.atmsmap, PARTICLESTREAMSPEC::ATM_FLAT);
            EXPECT_EQ(s.spec.amin, 1.0);
            EXPECT_EQ(s.spec.amax, 1.0);
            // Only the presence of a texture is compared; which one it is stays open.
            EXPECT_EQ(s.spec.tex != nullptr, r.texture);
        }
    }
}

namespace {

// One expected component with its group list for each quality. axisOrShift is the axis of a
// rotation or the shift of a translation, and ref and angleDeg count for rotations only.
struct MastRow {
    MGROUP_TRANSFORM::TYPE kind;
    double state0, state1;
    int parent;  // row number from 1, 0: none
    std::vector<UINT> high, medium, low;
    VECTOR3 ref, axisOrShift;
    double angleDeg;
};

// Both ends are included: Range(10, 15) gives six groups.
std::vector<UINT> Range(UINT from, UINT to) {
    std::vector<UINT> out;
    for (UINT g = from; g <= to; ++g) out.push_back(g);
    return out;
}

}  // namespace

// The service mast's components against the table, in each mesh quality: kinds, state ranges, parents, mesh
// groups, reference points, axes or shifts and angles; in High the sixteen single-group rotations as well.
TEST_F(PadBlockTest, MastComponentsAsTabled) {
    const auto R = MGROUP_TRANSFORM::ROTATE;
    const auto T = MGROUP_TRANSFORM::TRANSLATE;
    // Rows stand in the order in which DefineMastAnimation adds the components, since they are
    // matched by position. Rows two and three are children of row one, and the last two have no
    // Low groups because Low ends after four.
    const std::vector<MastRow> rows = {
        {R, 0.1, 0.3, 0, {10, 11, 13}, {12, 13, 15}, {3, 4, 6}, {0, 1.22, -4.5}, {1, 0, 0}, -10},
        {R, 0.25, 0.3, 1, {14, 15}, {16, 17}, {7, 8}, {0, 5.545, -3.555}, {1, 0, 0}, 245},
        {T, 0, 0.1, 1, {12}, {14}, {5}, {0, 0, 0}, {0, -0.76, 0}, 0},
        {R, 0.5, 1, 0, Range(10, 15), Range(12, 17), Range(3, 8), {0, 1.22, -4.5}, {1, 0, 0}, -20},
        {T, 0, 0.15, 0, Range(3, 9), Range(2, 8), {}, {0, 0, 0}, {0, -0.15, 0}, 0},
        {R, 0.3, 0.5, 0, Range(418, 422), {9, 10, 114, 115, 116}, {}, {0, 4.589, 4.598}, {1, 0, 0}, -90},
    };
    struct Flap {
        UINT group;
        VECTOR3 ref, axis;
        double angleDeg;
    };
    // Magnitudes of the eight axis components; the signs are in the rows, where the mirrored pairs
    // can be seen side by side.
    const double a = 0.49451843, b = 0.86916714, c = 0.23958419, d = 0.97087559, e = 0.86951217,
                 f = 0.49391152, g = 0.9707081, h = 0.24026193;
    // The order has to match HighComponents, because the test pairs rows and components by index.
    const std::vector<Flap> flaps = {
        {406, {7.152, 1.19, 3.588}, {-a, 0, b}, 130},   {414, {-7.152, 1.19, 3.588}, {a, 0, b}, -130},
        {403, {7.658, 1.19, -2.32}, {-c, 0, -d}, -130}, {410, {-7.658, 1.19, -2.32}, {c, 0, -d}, 130},
        {417, {-3.191, 1.19, 2.297}, {a, 0, b}, 93},    {409, {3.191, 1.19, 2.297}, {-a, 0, b}, -93},
        {413, {-3.708, 1.19, -1.293}, {c, 0, -d}, -93}, {405, {3.708, 1.19, -1.293}, {-c, 0, -d}, 93},
        {408, {4.54, 1.19, 4.973}, {-e, 0, -f}, 93},    {416, {-4.54, 1.19, 4.973}, {e, 0, -f}, -93},
        {407, {6.449, 1.19, 1.365}, {-e, 0, -f}, -93},  {415, {-6.449, 1.19, 1.365}, {e, 0, -f}, 93},
        {404, {6.716, 1.19, 0.482}, {-g, 0, h}, 93},    {412, {-6.716, 1.19, 0.482}, {g, 0, h}, -93},
        {402, {5.618, 1.19, -3.449}, {-g, 0, h}, -93},  {411, {-5.618, 1.19, -3.449}, {g, 0, h}, 93},
    };
    const struct {
        const char* config;
        // An index of this test's own, which differs from the number written in the config.
        int quality;  // 0 High, 1 Medium, 2 Low
    } qualities[] = {{"MESHQUALITY = 1\n", 0}, {"MESHQUALITY = 0\n", 1}, {"MESHQUALITY = 2\n", 2}};
    for (const auto& q : qualities) {
        SCOPED_TRACE(q.config);
        world = std::make_unique<hl::HostWorld>();
        Load("", q.config);
        const hl::VisualState& v = Visuals();
        // The ids are in order of creation; they lead to the component records and also serve to
        // name parents.
        const std::vector<uint64_t>& ids = v.animations.at(pad->mastAnim).components;
        const size_t basic = q.quality == 2 ? 4 : 6;
        // Fatal, as the loops below index into ids. High expects 6 + 16 = 22, Medium 6 and Low 4.
        ASSERT_EQ(ids.size(), basic + (q.quality == 0 ? flaps.size() : 0));
        for (size_t i = 0; i < basic; ++i) {
            SCOPED_TRACE(i + 1);
            const MastRow& r = rows[i];
            const hl::AnimComponent& k = v.components.at(ids[i]);
            EXPECT_EQ(k.kind, r.kind);
            EXPECT_EQ(k.mesh, 0u);
            EXPECT_DOUBLE_EQ(k.state0, r.state0);
            EXPECT_DOUBLE_EQ(k.state1, r.state1);
            // Turns the row number into the host's id: parent 1 is ids[0]. A component without a
            // parent has id 0.
            EXPECT_EQ(k.parent, r.parent ? ids[r.parent - 1] : 0u);
            EXPECT_EQ(k.groups, q.quality == 0 ? r.high : q.quality == 1 ? r.medium : r.low);
            if (r.kind == R) {
                EXPECT_NEAR(k.ref.x, r.ref.x, 1e-6);
                EXPECT_NEAR(k.ref.y, r.ref.y, 1e-6);
                EXPECT_NEAR(k.ref.z, r.ref.z, 1e-6);
                EXPECT_NEAR(k.axis.x, r.axisOrShift.x, 1e-6);
                EXPECT_NEAR(k.axis.y, r.axisOrShift.y, 1e-6);
                EXPECT_NEAR(k.axis.z, r.axisOrShift.z, 1e-6);
                // A tolerance is needed because the angle went through a float: 245 degrees is
                // about 4.276, where neighbouring floats lie some 4.8e-7 apart.
                EXPECT_NEAR(k.angle, r.angleDeg * Deg, 1e-6);
            } else {
                EXPECT_NEAR(k.shift.x, r.axisOrShift.x, 1e-6);
                EXPECT_NEAR(k.shift.y, r.axisOrShift.y, 1e-6);
                EXPECT_NEAR(k.shift.z, r.axisOrShift.z, 1e-6);
            }
        }
        // Medium and Low have no single-group rotations to compare.
        if (q.quality != 0) continue;
        for (size_t i = 0; i < flaps.size(); ++i) {
            const Flap& fl = flaps[i];
            SCOPED_TRACE(fl.group);
            // The sixteen follow directly after the six basic components.
            const hl::AnimComponent& k = v.components.at(ids[basic + i]);
            EXPECT_EQ(k.kind, R);
            EXPECT_DOUBLE_EQ(k.state0, 0.1);
            EXPECT_DOUBLE_EQ(k.state1, 0.25);
            EXPECT_EQ(k.parent, 0u);
            EXPECT_EQ(k.groups, std::vector<UINT>{fl.group});
            EXPECT_NEAR(k.ref.x, fl.ref.x, 1e-6);
            EXPECT_NEAR(k.ref.y, fl.ref.y, 1e-6);
            EXPECT_NEAR(k.ref.z, fl.ref.z, 1e-6);
            EXPECT_NEAR(k.axis.x, fl.axis.x, 1e-6);
            EXPECT_NEAR(k.axis.z, fl.axis.z, 1e-6);
            EXPECT_EQ(k.axis.y, 0.0);
            EXPECT_NEAR(k.angle, fl.angleDeg * Deg, 1e-6);
        }
    }
}

namespace {

// Returns the lines between the header of vessel Z and its END, without leading spaces, so that
// two saves can be compared by the block's own data alone.
std::vector<std::string> PadLines(const std::string& scenario) {
    std::vector<std::string> out;
    std::istringstream in(scenario);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // On a blank line find_first_not_of returns npos, and substr would throw for it; the min
        // turns it into the line's length and gives an empty string.
        const std::string t = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        // The header line itself is not collected, and END counts only once the block has been
        // entered.
        if (t.rfind("Z:", 0) == 0)
            inside = true;
        else if (inside && t == "END")
            break;
        else if (inside)
            out.push_back(t);
    }
    return out;
}

}  // namespace

// Each key loaded with values no use of it can take: the mast position is clamped into 0..1 and the elevation
// into the core's range, a mast code outside its four and a timer outside idle..its duration count as
// missing. Each value refused is reported once by its field; one clamped into its range, or usable, is not.
// The pad block then steps without a fault and its save is a fixed point.
TEST_F(PadBlockTest, LoadedValuesOutOfRangeAreBoundedAndSaveAsTheyLoad) {
    // One scenario line, the fields expected after loading it, and the names of the refused fields
    // in the order they are reported.
    struct Case {
        const char* line;
        int state;
        double position, elevation, coreTimer, boosterTimer;
        std::vector<std::string> refused;
    };
    // The limits themselves are accepted (15, 7 and -1) while values just past them are refused.
    // "FERM 4 0.5" loses only its code, but in "FERM x 0.5" the reader cannot get past the x, so
    // the position is refused as well. -2147483649 is one below the smallest 32-bit int, and the
    // 1.5 behind it is clamped to 1.
    const Case cases[] = {
        {"FERM 2 -1e308", 2, 0.0, 5.68, -1, -1, {}},
        {"FERM 3 1e308", 3, 1.0, 5.68, -1, -1, {}},
        {"FERM 4 0.5", 0, 0.5, 5.68, -1, -1, {"mast state"}},
        {"FERM -2147483649 1.5", 0, 1.0, 5.68, -1, -1, {"mast state"}},
        {"FERM 1 nan", 1, 0.0, 5.68, -1, -1, {"mast position"}},
        {"FERM x 0.5", 0, 0.0, 5.68, -1, -1, {"mast state", "mast position"}},
        {"G_ELEVATION 1e308", 0, 0.0, 52.0, -1, -1, {}},
        {"G_ELEVATION -1e308", 0, 0.0, 0.1, -1, -1, {}},
        {"G_ELEVATION 0.05", 0, 0.0, 0.1, -1, -1, {}},
        {"G_ELEVATION inf", 0, 0.0, 5.68, -1, -1, {"ground elevation"}},
        {"TIMER_C 15", 0, 0.0, 5.68, 15, -1, {}},
        {"TIMER_C 15.01", 0, 0.0, 5.68, -1, -1, {"core smoke timer"}},
        {"TIMER_C -1.01", 0, 0.0, 5.68, -1, -1, {"core smoke timer"}},
        {"TIMER_C", 0, 0.0, 5.68, -1, -1, {"core smoke timer"}},
        {"TIMER_A 7", 0, 0.0, 5.68, -1, 7, {}},
        {"TIMER_A -1", 0, 0.0, 5.68, -1, -1, {}},
        {"TIMER_A 7.01", 0, 0.0, 5.68, -1, -1, {"booster smoke timer"}},
        {"TIMER_A 1e308", 0, 0.0, 5.68, -1, -1, {"booster smoke timer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        world = std::make_unique<hl::HostWorld>();
        Load(std::string("  ") + c.line + "\n");
        EXPECT_EQ(static_cast<int>(pad->mastState), c.state);
        EXPECT_EQ(pad->mastPosition, c.position);
        // The clamped position must reach the animation too, not just the field.
        EXPECT_EQ(MastAnimation(), c.position);
        EXPECT_EQ(pad->groundElevation, c.elevation);
        EXPECT_EQ(pad->coreSmokeTimer, c.coreTimer);
        EXPECT_EQ(pad->boosterSmokeTimer, c.boosterTimer);
        EXPECT_EQ(scntest::RefusedFields(*world, "Z"), c.refused);
        // Each report has to quote the scenario line; for cases with nothing refused the loop has
        // no entries.
        for (const hl::LogEntry& e : world->eventsOf("scenario-refused"))
            EXPECT_NE(
                e.text.find(std::string("in scenario line \"") + c.line + "\" not usable, kept as it was"),
                std::string::npos)
                << e.text;
        // Steps the host rather than the callback alone, so a fault raised anywhere in the step is
        // recorded.
        world->step(5);
        EXPECT_TRUE(world->faults().empty()) << world->faults()[0].text;

        const std::string first = world->saveScenario();
        // The saved text is a separate string and outlives the old world. pad is stale from here
        // on and is not used again before the next Load.
        world = std::make_unique<hl::HostWorld>();
        ASSERT_TRUE(world->loadScenario(first)) << world->lastError();
        EXPECT_TRUE(world->eventsOf("scenario-refused").empty());
        // No step runs between this load and the second save, so the block's lines must come out
        // identical.
        EXPECT_EQ(PadLines(world->saveScenario()), PadLines(first));
    }
}

TEST_F(PadBlockTest, MastLineIsWrittenWhole) {
    Load();
    // Written straight into the field, since a load would clamp it. Printed with four decimals it
    // takes 315 characters: a sign, 309 digits, the point and 4 decimals.
    pad->mastPosition = -1e308;
    const std::vector<std::string> lines = PadLines(world->saveScenario());
    const auto ferm = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("FERM ", 0) == 0; });
    ASSERT_NE(ferm, lines.end());
    char* end = nullptr;
    // Parsing starts after "FERM " and end is left behind the state, where strtod goes on with the
    // position. A line cut short would give a different number.
    EXPECT_EQ(std::strtol(ferm->c_str() + 5, &end, 10), 0);
    EXPECT_EQ(std::strtod(end, nullptr), -1e308);
}
