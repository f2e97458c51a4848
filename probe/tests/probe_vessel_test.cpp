// The probe as a vessel: set-up, release from its carrier, thrusters, aerial, page, HUD and scenario keys.
#include <cmath>
#include <limits>
#include <set>

#include "probe_fixture.h"
#include "runtime/visuals.h"

namespace {

// The lines of a probe already set free with its aerial out: aerial state 0 at position 0, release
// code 2, autopilot off, counter run down. Each line keeps its two leading spaces and its line
// end, because one test below finds a key by "  KEY " and replaces the text up to the next line
// break.
constexpr char DeployedLines[] = "  DEPLOY 0 0.0000\n  TUGSTATE 2\n  APSTATE 0\n  DEPCOUNTER 0\n";

// Cuts one ship's block out of a saved scenario, so that two saves can be compared for the probe
// alone, whatever the carrier or the environment lines hold. The search wants a line break before
// the name and a colon after it, so "CARRY PR1" in the carrier's block does not match.
std::string Block(const std::string& scenario, const std::string& name) {
    const size_t at = scenario.find("\n" + name + ":");
    if (at == std::string::npos) return {};
    // The count is the distance from the break before the name to the break before END, taken from
    // one character further on. With breaks at 100 and 250 it copies 101 to 250, so the block ends
    // with its last line break and leaves END out.
    return scenario.substr(at + 1, scenario.find("\nEND", at) - at);
}

using ProbeVessel = ProbeWorld;

}  // namespace

// With no lines of its own in the scenario, the probe shows what its class gives it: mass, size,
// tanks, mesh and the state it falls back on when no key is read.
TEST_F(ProbeVessel, ClassSetUpWithoutThrusters) {
    LoadFree("");
    EXPECT_DOUBLE_EQ(probe->GetSize(), 25.0);
    EXPECT_DOUBLE_EQ(probe->GetEmptyMass(), 2500.0);
    VECTOR3 pmi, cs;
    probe->GetPMI(pmi);
    probe->GetCrossSections(cs);
    EXPECT_EQ(pmi.z, 63.0);
    EXPECT_EQ(cs.z, 1930.0);
    EXPECT_DOUBLE_EQ(probe->GetPropellantMaxMass(probe->ionTank), 2000.0);
    EXPECT_DOUBLE_EQ(probe->GetPropellantMass(probe->rcsTank), 300.0);
    ASSERT_EQ(probe->AttachmentCount(true), 1u);
    EXPECT_STREQ(probe->GetAttachmentId(probe->GetAttachmentHandle(true, 0)), "LUMINORA");
    EXPECT_EQ(world->visuals("PR1")->meshes.at(0).name, "lumora");
    // Not deployed: no thrusters, aerial folded.
    EXPECT_EQ(Thrusters(), 0u);
    // The group count comes from the host's physics record and the thruster count from the vessel
    // interface, so the two are checked from different sides.
    EXPECT_EQ(Groups(), 0u);
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Closed));
    // Animation state 1 is folded and 0 is fully out, the same scale as aerialPosition.
    EXPECT_EQ(Animation(), 1.0);
    // The controller as the autopilot sets it up, with the stated bank torque.
    EXPECT_NEAR(probe->controller.maxTorque().x, 910.52, 1e-9);
    EXPECT_NEAR(probe->controller.maxTorque().z, 430.56, 1e-9);
    // One degree in radians. The tolerance leaves room only for rounding in the last digits.
    EXPECT_NEAR(probe->controller.maxRate().y, 0.017453292519943278, 1e-15);
    EXPECT_EQ(probe->controller.maxLevel(), 1.0);
    // A millionth of a degree in radians; the tolerance is far smaller than the value itself, so
    // an absolute 1e-9 as used above would prove nothing here.
    EXPECT_NEAR(probe->controller.rateDeadband(), 1.7453292519943278e-08, 1e-20);
}

TEST_F(ProbeVessel, AerialAnimationComponents) {
    LoadFree("");
    const hl::VisualState& v = *world->visuals("PR1");
    ASSERT_EQ(v.animations.size(), 1u);
    ASSERT_EQ(v.animations[0].components.size(), 7u);
    struct Row {
        double s0, s1;
        MGROUP_TRANSFORM::TYPE kind;
        size_t groups;
        double angleDeg;
    };
    // Unfolding runs from state 1 down to 0, so the rows play from the bottom up. At 0.95 only the
    // last two rotations move, at 0.5 all four do, and below 0.2 only scaling and the last of the
    // shift are left.
    const Row rows[] = {
        {0, 0.2, MGROUP_TRANSFORM::SCALE, 2, 0},        {0.1, 0.2, MGROUP_TRANSFORM::SCALE, 1, 0},
        {0.1, 0.21, MGROUP_TRANSFORM::TRANSLATE, 2, 0}, {0.2, 0.9, MGROUP_TRANSFORM::ROTATE, 14, -110},
        {0.2, 0.9, MGROUP_TRANSFORM::ROTATE, 14, 110},  {0.3, 1, MGROUP_TRANSFORM::ROTATE, 10, 115},
        {0.3, 1, MGROUP_TRANSFORM::ROTATE, 3, -110}};
    for (size_t i = 0; i < 7; ++i) {
        // The animation lists indices into the components of the whole visual, so each one is
        // looked up there. The rows above must keep the order in which the components were added.
        const hl::AnimComponent& c = v.components.at(v.animations[0].components[i]);
        EXPECT_EQ(c.state0, rows[i].s0) << i;
        EXPECT_EQ(c.state1, rows[i].s1) << i;
        EXPECT_EQ(c.kind, rows[i].kind) << i;
        EXPECT_EQ(c.groups.size(), rows[i].groups) << i;
        EXPECT_NEAR(c.angle, rows[i].angleDeg * 0.017453292519943278, 1e-6) << i;
        EXPECT_EQ(c.parent, 0u) << i;
    }
}

// Seventeen thrusters fill more places than that: the attitude groups checked below hold four
// times 4 and twice 8 members, 32 in all, so attitude thrusters are shared between groups. A
// change to one thruster can therefore alter the torque of more than one group.
TEST_F(ProbeVessel, DeployedThrustersAndGroups) {
    LoadFree(DeployedLines);
    ASSERT_EQ(Thrusters(), 17u);
    EXPECT_EQ(Groups(), 7u);
    // The ion engine pushes along +z from its tank; each attitude group turns the probe its own way.
    VECTOR3 dir;
    probe->GetThrusterDir(probe->ionThruster, dir);
    EXPECT_EQ(dir.z, 1.0);
    EXPECT_EQ(probe->GetThrusterMax(probe->ionThruster), 5.0);
    EXPECT_EQ(probe->GetThrusterResource(probe->ionThruster), probe->ionTank);
    struct Turn {
        int group;
        int axis;
        double sign;
    };
    // Group index, axis (0 is x, 1 is y, 2 is z) and the sign expected about it. The last pair
    // starts with the negative turn, unlike the two before it.
    const Turn turns[] = {{0, 0, 1}, {1, 0, -1}, {2, 1, 1}, {3, 1, -1}, {4, 2, -1}, {5, 2, 1}};
    for (const Turn& t : turns) {
        VECTOR3 torque{0, 0, 0};
        std::set<THRUSTER_HANDLE> unique;
        for (THRUSTER_HANDLE th : probe->groupMembers[static_cast<size_t>(t.group)]) {
            // A group may have empty places in its fixed list; they add no torque and must not be
            // counted.
            if (!th) continue;
            unique.insert(th);
            VECTOR3 p, d;
            probe->GetThrusterRef(th, p);
            probe->GetThrusterDir(th, d);
            torque += crossp(d * probe->GetThrusterMax(th), p);  // torque = F x r in this host
            EXPECT_EQ(probe->GetThrusterResource(th), probe->rcsTank);
        }
        // Counting distinct handles catches a group that reaches its number by listing one
        // thruster twice.
        EXPECT_EQ(unique.size(), t.group < 4 ? 4u : 8u);
        const double along[3] = {torque.x, torque.y, torque.z};
        // The torque is summed from the thrusters themselves, not read from the controller, whose
        // stated z torque of 430.56 would not reach this bound.
        EXPECT_GT(along[t.axis] * t.sign, 800.0) << "group " << t.group;
        for (int a = 0; a < 3; ++a)
            if (a != t.axis) {
                // The thrusters of a group must cancel about the other two axes, or a pitch
                // command would also yaw or bank the probe.
                EXPECT_NEAR(along[a], 0.0, 1e-9) << "group " << t.group;
            }
    }
    size_t exhausts = 0;
    // A removed exhaust stays in the list with a mark, so only unmarked records count. One is
    // expected for each thruster.
    for (const hl::ExhaustRec& e : world->visuals("PR1")->exhausts) exhausts += e.deleted ? 0 : 1;
    EXPECT_EQ(exhausts, 17u);
}

// Follows one whole release: 60 s of countdown, then thrusters and aerial in the same step, then
// 10 s of unfolding. Both waiting loops also end on a time limit, so a state that never changes
// fails a check instead of hanging the test.
TEST_F(ProbeVessel, ReleaseCountdownThrustersAndAerial) {
    LoadCarried();
    world->step();
    EXPECT_EQ(probe->releaseState(), static_cast<int>(ReleaseState::OnVehicle));
    EXPECT_EQ(probe->deployCounter(), 60.0);
    Release();
    const double released = world->simTime();
    world->step();
    EXPECT_EQ(probe->releaseState(), static_cast<int>(ReleaseState::Countdown));
    while (probe->releaseState() == static_cast<int>(ReleaseState::Countdown) &&
           world->simTime() < released + 61)
        world->step();
    // Deployed in the step the counter ran out, with the whole set and the aerial starting out.
    EXPECT_NEAR(world->simTime() - released, 60.0, 0.03);
    EXPECT_EQ(probe->releaseState(), static_cast<int>(ReleaseState::Deployed));
    EXPECT_EQ(Thrusters(), 17u);
    EXPECT_EQ(Groups(), 7u);
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Deploying));
    // Below 1 already in the step that deployed the probe: the aerial starts to move at once, not
    // a step later.
    EXPECT_LT(probe->aerialPosition, 1.0);
    const double deployed = world->simTime();
    while (probe->aerialState == static_cast<int>(AerialState::Deploying) && world->simTime() < deployed + 11)
        world->step();
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Deployed));
    EXPECT_EQ(probe->aerialPosition, 0.0);
    EXPECT_EQ(Animation(), 0.0);
    // The travel from 1 to 0 takes 10 s, or 0.1 each second. The lower bound allows for rounding
    // in the summed clock, the upper one for the end falling between two steps.
    EXPECT_GE(world->simTime() - deployed, 10.0 - 1e-9);
    EXPECT_LE(world->simTime() - deployed, 10.05);
}

TEST_F(ProbeVessel, ReattachedAndReleasedAgainKeepsOneSetOfThrusters) {
    LoadCarried();
    world->step();
    Release();
    // 60 s of countdown and about one more, so the probe is taken back with its aerial barely
    // started.
    world->runFor(61);
    ASSERT_EQ(Thrusters(), 17u);
    ASSERT_EQ(probe->aerialState, static_cast<int>(AerialState::Deploying));
    Retake();
    world->step();
    // Back on the carrier the aerial is folded at once, as a not deployed probe loads.
    EXPECT_EQ(probe->releaseState(), static_cast<int>(ReleaseState::OnVehicle));
    EXPECT_EQ(probe->deployCounter(), 60.0);
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Closed));
    EXPECT_EQ(probe->aerialPosition, 1.0);
    EXPECT_EQ(Animation(), 1.0);
    Release();
    // Long enough only if the second countdown starts from 60 again, and short enough that the
    // aerial is still on its way, about 2 s into its 10.
    world->runFor(62);
    EXPECT_EQ(probe->releaseState(), static_cast<int>(ReleaseState::Deployed));
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Deploying));
    EXPECT_LT(probe->aerialPosition, 1.0);
    // Still 17, not 34: deploying a second time must not add a second set to the first.
    EXPECT_EQ(Thrusters(), 17u);
    EXPECT_EQ(Groups(), 7u);
    EXPECT_TRUE(world->faults().empty());
}

TEST_F(ProbeVessel, LoadedStateDecidesAerialAndThrusters) {
    struct Case {
        const char* lines;
        int aerial;
        double position;
        DWORD thrusters;
    };
    // The release code outranks the DEPLOY line. In the second row the aerial is given as half
    // out, but code 0 puts the probe on its vehicle, so it loads Closed at 1 with no thrusters.
    // Only code 2 lets state and position through, as in the third row.
    const Case cases[] = {
        {"  DEPLOY 0 0.0000\n  TUGSTATE 1\n  DEPCOUNTER 20\n", 1, 1.0, 0},
        {"  DEPLOY 2 0.5000\n  TUGSTATE 0\n", 1, 1.0, 0},
        {"  DEPLOY 3 0.2500\n  TUGSTATE 2\n", 3, 0.25, 17},
        {"  DEPLOY 2\n  TUGSTATE 2\n", 2, 1.0, 17},  // a state alone keeps the position
    };
    for (const Case& c : cases) {
        // Each case needs a fresh world. This destroys the old one, so `probe` must not be used
        // until the load has set it again.
        SetUp();
        LoadFree(c.lines);
        EXPECT_EQ(probe->aerialState, c.aerial) << c.lines;
        EXPECT_EQ(probe->aerialPosition, c.position) << c.lines;
        EXPECT_EQ(Animation(), c.position) << c.lines;
        EXPECT_EQ(Thrusters(), c.thrusters) << c.lines;
    }
}

TEST_F(ProbeVessel, AerialMotionCodesAndPage) {
    // 3 closes; a code outside the four counts as missing, so the aerial stays Closed where it stands.
    for (int code : {3, 4}) {
        SetUp();
        LoadFree("  DEPLOY " + std::to_string(code) + " 0.9990\n  TUGSTATE 2\n");
        world->step(2);
        // Code 3 has a thousandth of the travel left and covers it within the two steps; code 4
        // starts no motion, so its position stays exactly as loaded.
        EXPECT_EQ(probe->aerialPosition, code == 3 ? 1.0 : 0.999);
        EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Closed)) << code;
    }
    SetUp();
    LoadFree(DeployedLines);
    ASSERT_TRUE(world->openEditor("PR1"));
    ASSERT_EQ(world->editorPages(), std::vector<std::string>{"Lumora settings"});
    HWND page = world->openEditorPage("Lumora settings");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(world->control(page, 1005).text, "PR1 settings");
    EXPECT_EQ(world->control(page, 1004).text, "ver. 1.0.0.0");
    EXPECT_TRUE(world->click(page, 1002));  // folds at once, without motion
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Closed));
    EXPECT_EQ(probe->aerialPosition, 1.0);
    EXPECT_EQ(Animation(), 1.0);
    // A step follows so that a motion still running behind the click would show.
    world->step();
    EXPECT_EQ(probe->aerialPosition, 1.0);
    EXPECT_TRUE(world->click(page, 1001));
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Deployed));
    EXPECT_EQ(Animation(), 0.0);
    EXPECT_TRUE(world->editorHelp());
    const auto help = world->helpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, "html/vessels/Lumora.chm");
    EXPECT_EQ(help[0].topic, "LU_conf.htm");
    EXPECT_EQ(help[0].toc, "html/vessels/Lumora.chm::/Lumora.hhc");
    world->editorDone();
    // A page that finds no vessel changes nothing.
    world->setEditorAnswersGetVessel(false);
    ASSERT_TRUE(world->openEditor("PR1"));
    page = world->openEditorPage("Lumora settings");
    EXPECT_EQ(world->control(page, 1005).text, "Lumora probe settings");
    // The aerial was left Deployed by the earlier click on 1001, so a fold that got through
    // without a vessel would show as Closed.
    world->click(page, 1002);
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Deployed));
}

TEST_F(ProbeVessel, ThePageUnfoldsTheAerialOnlyOnADeployedProbeAndItsSaveLoadsBackTheSame) {
    struct Case {
        const char* what;
        double releaseAt;  // -1: stays on the carrier
        double runTo;
        int aerial;  // after "Deployed"
    };
    // In the last row the click comes less than a second after deployment, while the aerial is
    // still unfolding, so the page has to finish the motion as well as set the state.
    const Case cases[] = {{"on the carrier", -1, 1, static_cast<int>(AerialState::Closed)},
                          {"counting down", 0.5, 30, static_cast<int>(AerialState::Closed)},
                          {"deployed", 0.5, 61, static_cast<int>(AerialState::Deployed)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LoadCarried();
        world->step();
        // Only the sign of releaseAt is used: the release comes right after the first step.
        if (c.releaseAt >= 0) Release();
        world->runUntil(c.runTo);
        ASSERT_TRUE(world->openEditor("PR1"));
        HWND page = world->openEditorPage("Lumora settings");
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(world->click(page, 1001));
        world->editorDone();
        EXPECT_EQ(probe->aerialState, c.aerial);
        EXPECT_EQ(probe->aerialPosition, c.aerial == static_cast<int>(AerialState::Deployed) ? 0.0 : 1.0);
        const std::string saved = world->saveScenario();
        world = std::make_unique<hl::HostWorld>();
        Load(saved);
        EXPECT_EQ(Block(world->saveScenario(), "PR1"), Block(saved, "PR1"));
    }
}

TEST_F(ProbeVessel, EveryKeyRoundTripsInEveryState) {
    struct Case {
        const char* what;
        double releaseAt;  // -1: stays on the carrier
        double runTo;
        bool autopilot;
        double retakeAt = -1;  // taken on the carrier again, then saved a step later
    };
    // 65.17 falls about 5 s into the unfolding, at a position that is not a round number, so the
    // rounding of the saved line is exercised too.
    const Case cases[] = {{"on the carrier", -1, 1, false},
                          {"counting down", 0.5, 30.3, false},
                          {"unfolding", 0.5, 65.17, false},
                          {"deployed, autopilot on", 0.5, 80, true},
                          {"taken again while unfolding", 0.5, 65.17, false, 65.17},
                          {"taken again deployed", 0.5, 80, false, 80}};
    for (const Case& c : cases) {
        SetUp();
        LoadCarried();
        world->step();
        if (c.releaseAt >= 0) Release();
        world->runUntil(c.runTo);
        if (c.retakeAt >= 0) {
            Retake();
            world->step();
        }
        if (c.autopilot) {
            // The carrier has the focus after loading, and keys go to the focused vessel. Without
            // this the autopilot key would not reach the probe.
            world->setFocus("PR1");
            ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
            ASSERT_EQ(probe->autopilotOn, 1);
        }
        const std::string first = world->saveScenario();
        // Values are copied out because the next lines destroy the world that `probe` points into.
        const struct {
            int release, aerial, autopilot;
            double position, counter;
            bool thrusters;
        } before{probe->releaseState(), probe->aerialState,     probe->autopilotOn,
                 probe->aerialPosition, probe->deployCounter(), probe->ionGroup != nullptr};
        world = std::make_unique<hl::HostWorld>();
        Load(first);
        EXPECT_EQ(probe->releaseState(), before.release) << c.what;
        EXPECT_EQ(probe->aerialState, before.aerial) << c.what;
        // The position is saved with four decimals, so it can come back half a unit of the last
        // one off: 0.48317 is written as 0.4832, a difference of 0.00003.
        EXPECT_NEAR(probe->aerialPosition, before.position, 5e-5) << c.what;
        EXPECT_NEAR(probe->deployCounter(), before.counter, 1e-6) << c.what;
        EXPECT_EQ(probe->autopilotOn, before.autopilot) << c.what;
        // A probe taken again keeps its set in flight; loaded on the carrier it has none until it deploys.
        const bool deployed = before.release == static_cast<int>(ReleaseState::Deployed);
        EXPECT_EQ(Thrusters(), before.thrusters && deployed ? 17u : 0u) << c.what;
        EXPECT_EQ(Block(world->saveScenario(), "PR1"), Block(first, "PR1")) << c.what;
    }
}

TEST_F(ProbeVessel, UnreadableLinesAreRefusedAndLoseNothing) {
    LoadFree("  DEPLOY x\n  TUGSTATE two\n  DEPCOUNTER nan\n  APSTATE\n  DEPCOUNTER 1e999\n  TUGSTATE 1\n");
    EXPECT_EQ(probe->releaseState(), 1);
    EXPECT_EQ(probe->deployCounter(), 60.0);
    EXPECT_EQ(probe->autopilotOn, 0);
    // The last TUGSTATE line is the one that reads, which leaves five refusals: two words, a nan,
    // a key without a value, and 1e999, which no double can hold.
    EXPECT_EQ(world->eventsOf("scenario-refused").size(), 5u);
    SetUp();
    LoadFree("  TUGSTATE 99999999999\n  DEPCOUNTER -1e300\n");
    EXPECT_EQ(probe->releaseState(), 0);      // no release code: counts as missing
    EXPECT_EQ(probe->deployCounter(), 60.0);  // beyond any clock: counts as missing
    SetUp();
    LoadFree("  DEPCOUNTER -1e12\n");
    // Negative but still accepted, and kept to the last bit: the counter is limited by size, not
    // by sign.
    EXPECT_EQ(probe->deployCounter(), -1e12);
}

TEST_F(ProbeVessel, HeadUpDisplayLinesPerState) {
    struct Case {
        std::string lines;
        std::vector<std::string> texts;
    };
    // Seconds are cut, not rounded, so 42.9 shows 42. Counters past the range of an int show its
    // nearest end, since converting them directly would be undefined.
    const Case cases[] = {
        {"  TUGSTATE 0\n", {"Satellite status: on vehicle"}},
        {"  TUGSTATE 1\n  DEPCOUNTER 42.9\n", {"Satellite status: free flight", "Countdown to deploy 42 s"}},
        {"  TUGSTATE 1\n  DEPCOUNTER 1e12\n",
         {"Satellite status: free flight", "Countdown to deploy 2147483647 s"}},
        {"  TUGSTATE 1\n  DEPCOUNTER -1e12\n",
         {"Satellite status: free flight", "Countdown to deploy -2147483648 s"}},
        {DeployedLines, {"Satellite status: free flight", "To locate Earth press E-key"}},
    };
    for (const Case& c : cases) {
        SetUp();
        LoadFree(c.lines);
        auto texts = world->drawHud("PR1", 1024, 768).texts();
        std::vector<std::string> own(texts.begin(), texts.begin() + static_cast<long>(c.texts.size()));
        EXPECT_EQ(own, c.texts) << c.lines;
        // The fuel heading must come straight after the expected lines, which proves that the
        // state adds no further line of its own.
        EXPECT_EQ(texts.at(c.texts.size()), "Fuel tanks status") << c.lines;
    }
    // A counter that is not a number shows 0.
    SetUp();
    LoadFree("  TUGSTATE 1\n");
    // Set directly in the field, because a nan in the scenario line is refused on loading and
    // would never get this far.
    probe->release.deployCounter = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(world->drawHud("PR1", 1024, 768).texts().at(1), "Countdown to deploy 0 s");
}

TEST_F(ProbeVessel, HeadUpDisplayLayoutAndDimmedHint) {
    LoadFree(DeployedLines);
    const auto img = world->drawHud("PR1", 1024, 768);
    // left 8, top 153, width 310, step 10; the fuel box mirrored to x = 706.
    std::map<std::string, hl::HostWorld::DrawCall> at;
    for (const auto& c : img.calls)
        if (c.op == "text") at[c.text] = c;
    // One step in from the box corner: 8 + 10 = 18 across and 153 + 10 = 163 down. The other rows
    // are whole steps too, the hint at 153 + 20 * 10 = 353.
    EXPECT_EQ(at["Satellite status: free flight"].x, 18);
    EXPECT_EQ(at["Satellite status: free flight"].y, 163);
    EXPECT_EQ(at["To locate Earth press E-key"].y, 353);
    EXPECT_EQ(at["To locate Earth press E-key"].colour, RGB(0, 150, 0));
    EXPECT_EQ(at["Satellite status: free flight"].colour, RGB(0, 255, 0));
    // The mirrored box starts at 1024 - 8 - 310 = 706, and its text again one step further in.
    EXPECT_EQ(at["Fuel tanks status"].x, 716);
    EXPECT_EQ(at["Fuel tanks status"].y, 163);
    EXPECT_EQ(at["RCS: 300.0 kg"].y, 203);
    EXPECT_EQ(at["Ion engine: 2000.0 kg"].y, 303);
    EXPECT_EQ(at["Ion engine: 2000.0 kg"].colour, RGB(0, 255, 0));  // restored after the hint
    EXPECT_EQ(img.objectsBefore, img.objectsAfter);
    // While the ion engine burns the hint goes, at any level above 0.
    for (double level : {0.5, 1e-9, std::numeric_limits<double>::denorm_min()}) {
        // The smallest positive double is among the levels, so a comparison with a small threshold
        // instead of 0 would fail here.
        probe->SetThrusterGroupLevel(probe->ionGroup, level);
        ASSERT_EQ(probe->IonLevel(), level);
        const auto burning = world->drawHud("PR1", 1024, 768).texts();
        EXPECT_EQ(std::count(burning.begin(), burning.end(), "To locate Earth press E-key"), 0) << level;
        // And E does nothing then.
        EXPECT_EQ(world->pressKey(OAPI_KEY_E), 1);
        EXPECT_EQ(probe->autopilotOn, 0) << level;
    }
    probe->SetThrusterGroupLevel(probe->ionGroup, 0.0);
    const auto idle = world->drawHud("PR1", 1024, 768).texts();
    EXPECT_EQ(std::count(idle.begin(), idle.end(), "To locate Earth press E-key"), 1);
}

TEST_F(ProbeVessel, AerialPositionsOutsideTheirTravelAreClampedAndSavedWhole) {
    struct Case {
        const char* deploy;
        double loaded;
        int stateAfter;  // after 11 s
    };
    const Case cases[] = {
        {"2 -6.9", 0.0, 0},   // deploying from beyond the end stop: at it, Deployed one step later
        {"2 1e308", 1.0, 0},  // from folded: unfolds in 10 s as any deployment
        {"3 -1e308", 0.0, 1},
        {"0 5", 1.0, 0},  // a usable number, clamped; the state stays as loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deploy);
        SetUp();
        LoadFree(std::string("  DEPLOY ") + c.deploy + "\n  TUGSTATE 2\n");
        EXPECT_EQ(probe->aerialPosition, c.loaded);
        EXPECT_EQ(Animation(), c.loaded);
        const std::string deploy = Block(world->saveScenario(), "PR1");
        // The first character of the case is its state digit. The save must hold that state with
        // the clamped position, so "2 -6.9" is written as "2 0.0000".
        EXPECT_NE(
            deploy.find(std::string("  DEPLOY ") + c.deploy[0] + (c.loaded == 0 ? " 0.0000\n" : " 1.0000\n")),
            std::string::npos)
            << deploy;
        // A second more than the full travel, so any motion has reached its stop whatever position
        // it started from.
        world->runFor(11);
        EXPECT_EQ(probe->aerialState, c.stateAfter);
        EXPECT_GE(probe->aerialPosition, 0.0);
        EXPECT_LE(probe->aerialPosition, 1.0);
    }
}

// The two parts of a DEPLOY line are judged apart. A moving state keeps the position the probe
// had, here the folded 1, while Deployed brings its own 0.
TEST_F(ProbeVessel, AStateWithAPositionThatCannotBeUsedIsTakenAndOnlyThePositionIsReported) {
    LoadFree("  DEPLOY 2 nan\n  TUGSTATE 2\n");
    EXPECT_EQ(probe->aerialState, static_cast<int>(AerialState::Deploying));
    EXPECT_EQ(probe->aerialPosition, 1.0);
    const auto refused = world->eventsOf("scenario-refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text,
              "PR1: aerial position in scenario line \"DEPLOY 2 nan\" not usable, kept as it was");
    // In an end state a position that cannot be used is the state's own.
    SetUp();
    LoadFree("  DEPLOY 0 inf\n  TUGSTATE 2\n");
    EXPECT_EQ(probe->aerialPosition, 0.0);
}

TEST_F(ProbeVessel, BadValuesOfEveryKeyLeaveSoundStatesAndASaveThatIsAFixedPoint) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Bad input of different kinds: codes out of range, integers one past either end of an int,
    // huge numbers, words, nothing at all. 0.30000000000000004 is a valid number that needs 17
    // digits to be written exactly.
    const Case cases[] = {{"DEPLOY", "7 0.5"},
                          {"DEPLOY", "-2147483649 0.5"},
                          {"DEPLOY", "2 1e308"},
                          {"DEPLOY", "0 -1e308"},
                          {"DEPLOY", "text"},
                          {"DEPLOY", ""},
                          {"TUGSTATE", "3"},
                          {"TUGSTATE", "-1"},
                          {"TUGSTATE", "nan"},
                          {"APSTATE", "2"},
                          {"APSTATE", "2147483648"},
                          {"APSTATE", "-inf"},
                          {"DEPCOUNTER", "1e308"},
                          {"DEPCOUNTER", "-1e308"},
                          {"DEPCOUNTER", "x"},
                          {"DEPCOUNTER", "0.30000000000000004"},
                          {"APCONTROL", "0 0 0 0 0 -0.5 0 0 0 0 0 0"},
                          {"APCONTROL", "0 0 0 0 0 0 0 0 0 nan 0 0"},
                          {"APCONTROL", "0 0 0 0 0 0 20 0 0 0 0 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        SetUp();
        std::string lines = DeployedLines;
        // A key already among the deployed lines is replaced in place, so it occurs once;
        // APCONTROL is not there and is added at the end.
        const size_t at = lines.find(std::string("  ") + c.key + " ");
        if (at == std::string::npos)
            lines += std::string("  ") + c.key + " " + c.value + "\n";
        else
            lines.replace(at, lines.find('\n', at) - at, std::string("  ") + c.key + " " + c.value);
        LoadFree(lines);
        // The loaded values have to pass through the steps as well, since a bad one may do harm
        // only once the controller or the aerial uses it.
        world->runFor(1);
        EXPECT_TRUE(world->faults().empty());
        EXPECT_GE(probe->aerialState, 0);
        EXPECT_LE(probe->aerialState, 3);
        EXPECT_GE(probe->aerialPosition, 0.0);
        EXPECT_LE(probe->aerialPosition, 1.0);
        EXPECT_GE(probe->releaseState(), 0);
        EXPECT_LE(probe->releaseState(), 2);
        EXPECT_TRUE(probe->autopilotOn == 0 || probe->autopilotOn == 1);
        EXPECT_TRUE(std::isfinite(probe->deployCounter()));
        for (double l : probe->controller.levels()) {
            EXPECT_GE(l, 0.0);
            EXPECT_LE(l, 1.0);
        }
        const std::string saved = world->saveScenario();
        // The whole save is searched, so neither word may turn up in any ship's block.
        EXPECT_EQ(saved.find("nan"), std::string::npos);
        EXPECT_EQ(saved.find("inf"), std::string::npos);
        world = std::make_unique<hl::HostWorld>();
        Load(saved);
        // The first save may differ from the bad input, because it holds what the probe made of
        // it. From then on loading and saving must change nothing.
        EXPECT_EQ(Block(world->saveScenario(), "PR1"), Block(saved, "PR1"));
    }
}
