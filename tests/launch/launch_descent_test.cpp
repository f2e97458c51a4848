// The four boosters of the default launch flown to the ground: trusses, chute stages with their drag, aiming
// and swing, probe, gear and soft-landing motors; the same without recovery; and descents saved and resumed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "host/src/runtime/visuals.h"
#include "launch_fixture.h"
#include "launcher/boosters/booster.h"

namespace launchtest {
namespace {

std::string BoosterName(int i) { return "TalvekA" + std::to_string(i) + "_L1"; }

// A moment of the descent.
struct Mark {
    double time = -1;  // simulated; -1: never
    double height = 0, vertical = 0, mach = 0;
    bool seen() const { return time >= 0; }
};

// What one booster did on its way down, read after every step.
struct Descent {
    Mark stage[6];  // entries of chute stages 1..5
    Mark landing, probe, probeOut, gear, gearOut, ignition, cut, landed;
    double coreTrussDone = -1, pairTrussDone = -1, split = -1;
    VECTOR3 touchdown{0, 0, 0};
    bool touchedDown = false;
    double touchdownTime = -1;
    std::string dragFault;                    // first step whose drag factors did not match the stage
    double swingMin = 1, swingMax = 0;        // minus-side swing in Stage4
    double yawStateMin = 1, yawStateMax = 0;  // stage-2 canopy yaw once open
    int finalStatus = -1, finalStage = -1, finalGear = -1;
    double finalAltitude = 0;
    WORD chuteVis = 0, gearVis = 0;
    bool separationHidden = false, splitHidden = false;
};

// A scenario text saved during the descent, with what the saved booster showed then.
struct Save {
    std::string what;
    std::string text;
    double time = 0;
    int stage = 0, chuteState = 0, status = 0, gearState = 0, probeState = 0;
    std::vector<double> anims;  // every animation state of the booster
    WORD chuteVis = 0, gearVis = 0;
};

struct DescentFlight {
    Descent boosters[5];  // 1..4
    std::vector<Save> saves;
    std::vector<Event> events;
    std::vector<std::string> faults;
    int groundImpacts = 0;
    bool allDown = false;
    bool removed = false;  // booster 1 gone once its automatic removal was switched on
    double end = 0;
};

using SaveWhen = std::function<bool(const StrapOnBooster&, double simTime, const Descent&)>;

std::vector<double> AnimStates(const hl::VisualState* v) {
    std::vector<double> s;
    if (v)
        for (const hl::Animation& a : v->animations) s.push_back(a.state);
    return s;
}

// Reads one booster after a step; stageBefore is its chute stage during the step's pre-step.
void Watch(hl::HostWorld& w, const std::string& name, StrapOnBooster& b, int stageBefore, Descent& d) {
    const double t = w.simTime();
    auto mark = [&](Mark& m) {
        if (m.seen()) return;
        m.time = t;
        m.height = b.heightAboveGround;
        m.vertical = b.horizonAirspeed.y;
        m.mach = b.machNumber;
    };
    if (b.chuteStage >= 1 && b.chuteStage <= 5) mark(d.stage[b.chuteStage]);
    if (b.mainStatus >= BoosterMainStatus::Landing && b.mainStatus != BoosterMainStatus::Landed)
        mark(d.landing);
    if (b.probeState != BoosterMechanismState::Stowed) mark(d.probe);
    if (b.probeState == BoosterMechanismState::Deployed) mark(d.probeOut);
    if (b.gearState != BoosterMechanismState::Stowed) mark(d.gear);
    if (b.gearState == BoosterMechanismState::Deployed) mark(d.gearOut);
    if (b.softLandingMotors[0] && b.GetThrusterLevel(b.softLandingMotors[0]) > 0 && !d.ignition.seen())
        mark(d.ignition);
    if (b.softLandingFired == 1) mark(d.cut);
    if (b.mainStatus == BoosterMainStatus::Landed) mark(d.landed);
    if (b.coreTruss == TrussState::Done && d.coreTrussDone < 0) d.coreTrussDone = t;
    if (b.pairTruss == TrussState::Done && d.pairTrussDone < 0) d.pairTrussDone = t;
    if (b.mainStatus >= BoosterMainStatus::SingleFlight && d.split < 0) d.split = t;

    // Drag factors of the stage that the pre-step saw, as the host reads them: body, then stages 1..4.
    const hl::HostWorld::PhysView p = w.phys(name);
    if (d.dragFault.empty() && p.dragLevels.size() == 5 && b.mainStatus >= BoosterMainStatus::Chutes) {
        const auto& l = p.dragLevels;
        bool ok = true;
        if (stageBefore == ChuteStage::None)
            ok = l[0] == 1 && l[1] == 0 && l[2] == 0 && l[3] == 0 && l[4] == 0;
        if (stageBefore >= 1 && stageBefore <= 4) {
            ok = l[0] == (stageBefore == 3 ? 1.0 : 0.0) && l[stageBefore] > 0 && l[stageBefore] <= 1;
            for (int k = 1; k <= 4; ++k)
                if (k != stageBefore) ok = ok && l[k] == 0;
            if (stageBefore == 4) ok = ok && l[4] == 1;
        }
        if (stageBefore == ChuteStage::Released)
            ok = l[0] == 0 && l[1] == 0 && l[2] == 0 && l[3] == 0 && l[4] == 0;
        if (!ok) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "t %.2f stage %d: %g %g %g %g %g", t, stageBefore, l[0], l[1],
                          l[2], l[3], l[4]);
            d.dragFault = buf;
        }
    }
    const hl::VisualState* vis = w.visuals(name);
    if (vis && b.chuteStage == ChuteStage::Stage4 && b.chuteState == BoosterMechanismState::Deployed) {
        const double s = vis->animations[b.chuteAnims[ChuteAnim::MinusSwing]].state;
        d.swingMin = std::min(d.swingMin, s);
        d.swingMax = std::max(d.swingMax, s);
    }
    if (vis && b.chuteStage == ChuteStage::Stage2 && b.chuteState == BoosterMechanismState::Deployed) {
        const double s = vis->animations[b.chuteAnims[ChuteAnim::Stage2Yaw]].state;
        d.yawStateMin = std::min(d.yawStateMin, s);
        d.yawStateMax = std::max(d.yawStateMax, s);
    }
    if (p.touchedDown && b.mainStatus == BoosterMainStatus::Landed && !d.touchedDown) {
        d.touchedDown = true;
        d.touchdown = p.touchdownVel;
        d.touchdownTime = t;
    }
    d.finalStatus = b.mainStatus;
    d.finalStage = b.chuteStage;
    d.finalGear = b.gearState;
    d.finalAltitude = b.GetAltitude();
    if (vis) {
        d.chuteVis = vis->meshes[b.chuteMesh].visibility;
        d.gearVis = vis->meshes[b.gearMesh].visibility;
        if (b.separationTrussAnim >= 0)
            d.separationHidden = vis->animations[b.separationTrussAnim].state == 1.0;
        if (b.splitTrussAnim >= 0) d.splitHidden = vis->animations[b.splitTrussAnim].state == 1.0;
    }
}

// Flies the descent of the boosters in f until all four stand (or maxSeconds pass), saving the scenario
// whenever a save condition on booster 1 first holds.
void FlyDown(Flight& f, DescentFlight& out, const std::vector<std::pair<std::string, SaveWhen>>& saves,
             double maxSeconds, bool removal = false) {
    std::vector<bool> saved(saves.size(), false);
    const double end = f.world().simTime() + maxSeconds;
    while (f.world().simTime() < end) {
        int before[5] = {};
        for (int i = 1; i <= 4; ++i)
            if (auto* b = f.world().vesselAs<StrapOnBooster>(BoosterName(i))) before[i] = b->chuteStage;
        f.step();
        bool down = true;
        for (int i = 1; i <= 4; ++i) {
            auto* b = f.world().vesselAs<StrapOnBooster>(BoosterName(i));
            if (!b) {
                down = false;
                continue;
            }
            Watch(f.world(), BoosterName(i), *b, before[i], out.boosters[i]);
            down = down && b->mainStatus == BoosterMainStatus::Landed && b->GroundContact();
        }
        if (auto* b = f.world().vesselAs<StrapOnBooster>(BoosterName(1)))
            for (size_t k = 0; k < saves.size(); ++k) {
                if (saved[k] || !saves[k].second(*b, f.world().simTime(), out.boosters[1])) continue;
                saved[k] = true;
                Save s;
                s.what = saves[k].first;
                s.text = f.world().saveScenario();
                s.time = f.world().simTime();
                s.stage = b->chuteStage;
                s.chuteState = b->chuteState;
                s.status = b->mainStatus;
                s.gearState = b->gearState;
                s.probeState = b->probeState;
                const hl::VisualState* vis = f.world().visuals(BoosterName(1));
                s.anims = AnimStates(vis);
                s.chuteVis = vis->meshes[b->chuteMesh].visibility;
                s.gearVis = vis->meshes[b->gearMesh].visibility;
                out.saves.push_back(std::move(s));
            }
        // Stand a few seconds more, so that a late cut-off or settling shows.
        if (down && !out.allDown) {
            out.allDown = true;
            f.until([] { return false; }, 3);
            break;
        }
    }
    if (removal && out.allDown) {
        auto* b = f.world().vesselAs<StrapOnBooster>(BoosterName(1));
        static_cast<LauncherElement*>(b)->SetFlag(static_cast<int>(ElementParam::AutoDelete), true);
        f.until([&] { return f.world().iface(BoosterName(1)) == nullptr; }, 35);
        out.removed = f.world().iface(BoosterName(1)) == nullptr;
    }
    out.end = f.world().simTime();
    out.events = f.events();
    out.groundImpacts = f.count("ground impact");
    for (const hl::LogEntry& e : f.world().faults()) out.faults.push_back(e.kind + " " + e.text);
}

void StartLaunch(Flight& f) {
    ASSERT_TRUE(f.loaded()) << f.error();
    f.until([] { return false; }, 1.0);
    f.press(OAPI_KEY_S);
}

std::vector<std::pair<std::string, SaveWhen>> SaveMoments() {
    auto after = [](int stage, double delay) {
        return [=](const StrapOnBooster&, double t, const Descent& d) {
            return d.stage[stage].seen() && t >= d.stage[stage].time + delay;
        };
    };
    return {
        {"Stage1", after(1, 2)},
        {"Stage2", after(2, 2)},
        {"Stage3Opening", after(3, 0.5)},
        {"Stage4Opening", after(4, 0.1)},
        {"GearDeploying",
         [](const StrapOnBooster& b, double, const Descent&) {
             return b.gearState == BoosterMechanismState::Deploying && b.gearPosition > 0.5;
         }},
        {"AfterTouchdown", [](const StrapOnBooster&, double t,
                              const Descent& d) { return d.landed.seen() && t >= d.landed.time + 1; }},
    };
}

const DescentFlight& Reference() {
    static const DescentFlight ref = [] {
        DescentFlight out;
        Flight f("Launch.scn");
        StartLaunch(f);
        FlyDown(f, out, SaveMoments(), 1400, true);
        return out;
    }();
    return ref;
}

// The figures of a flown descent, for the README.
void Print(const DescentFlight& r) {
    const Descent& d = r.boosters[1];
    if (d.stage[1].seen())
        std::printf(
            "booster 1: chutes 1 at %.1f s (%.0f m), 2 at %.1f s (%.0f m, Mach %.2f), 3 at %.1f s (%.0f m), "
            "4 at %.1f s (%.0f m), probe %.1f s, gear %.1f s (%.0f m), ignition %.1f s (%.1f m, %.1f m/s), "
            "release %.1f s (%.1f m), cut-off %.1f s (%.2f m), landed %.1f s\n",
            d.stage[1].time, d.stage[1].height, d.stage[2].time, d.stage[2].height, d.stage[2].mach,
            d.stage[3].time, d.stage[3].height, d.stage[4].time, d.stage[4].height, d.probe.time, d.gear.time,
            d.gear.height, d.ignition.time, d.ignition.height, d.ignition.vertical, d.stage[5].time,
            d.stage[5].height, d.cut.time, d.cut.height, d.landed.time);
    for (int i = 1; i <= 4; ++i)
        std::printf("booster %d: touchdown at %.1f s, vertical %.2f m/s, horizontal %.2f m/s\n", i,
                    r.boosters[i].touchdownTime, r.boosters[i].touchdown.y,
                    std::hypot(r.boosters[i].touchdown.x, r.boosters[i].touchdown.z));
}

void EachBoosterComesDownOnItsGear(const DescentFlight& r) {
    Print(r);
    ASSERT_TRUE(r.allDown);
    EXPECT_EQ(r.groundImpacts, 0);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(BoosterName(i));
        const Descent& d = r.boosters[i];
        // Trusses: the core truss moves for 1.25 s from separation; the outer boosters' pair truss from the
        // split.
        EXPECT_TRUE(d.separationHidden);
        EXPECT_TRUE(d.splitHidden);
        EXPECT_GT(d.coreTrussDone, 0);
        if (i >= 3) {
            EXPECT_NEAR(d.pairTrussDone - d.split, 1.25, 2 * kStep);
        } else {
            EXPECT_LT(d.pairTrussDone, 0);
        }
        // The chute stages at their conditions, each at least 10 s after the one before.
        for (int s = 1; s <= 5; ++s) ASSERT_TRUE(d.stage[s].seen()) << s;
        EXPECT_LT(d.stage[1].height, 58000);
        EXPECT_LT(d.stage[1].vertical, 0);
        EXPECT_LT(d.stage[2].mach, 3);
        EXPECT_LT(d.stage[3].height, 5000);
        EXPECT_LT(d.stage[4].height, 3500);
        for (int s = 2; s <= 4; ++s) EXPECT_GT(d.stage[s].time - d.stage[s - 1].time, 10) << s;
        EXPECT_EQ(d.landing.time, d.stage[4].time);
        EXPECT_TRUE(d.dragFault.empty()) << d.dragFault;
        // Canopies aimed into the airflow (the open stage-2 canopy's yaw follows the air) and swinging in
        // Stage4.
        EXPECT_LT(d.yawStateMin, d.yawStateMax);
        EXPECT_LT(d.swingMin, 0.45);
        EXPECT_GT(d.swingMax, 0.55);
        // Probe 25 s into the landing, out 4.5 s later; then the gear for 3.33 s; the motor fires below its
        // ignition height, the canopies go below a third of it, the cut-off comes at the ground.
        EXPECT_NEAR(d.probe.time - d.landing.time, 25, 2 * kStep);
        EXPECT_NEAR(d.probeOut.time - d.probe.time, 4.5, 0.1);
        EXPECT_NEAR(d.gear.time - d.probeOut.time, 0, 2 * kStep);
        EXPECT_NEAR(d.gearOut.time - d.gear.time, 3.35, 0.05);
        ASSERT_TRUE(d.ignition.seen());
        EXPECT_LE(d.ignition.height, StrapOnBooster::IgnitionHeight(-d.ignition.vertical) + 1);
        EXPECT_GT(d.stage[5].time, d.ignition.time);
        EXPECT_LT(d.stage[5].height, d.ignition.height / 3 + 0.5);
        ASSERT_TRUE(d.cut.seen());
        EXPECT_GE(d.cut.time, d.ignition.time);
        EXPECT_LE(d.cut.time, d.landed.time);
        // Standing on the gear-down points, chutes shown released, gear out.
        EXPECT_EQ(d.finalStatus, BoosterMainStatus::Landed);
        EXPECT_EQ(d.finalStage, ChuteStage::Released);
        EXPECT_EQ(d.finalGear, BoosterMechanismState::Deployed);
        EXPECT_NEAR(d.finalAltitude, 4.598, 1e-3);
        EXPECT_EQ(d.chuteVis, MESHVIS_EXTERNAL);
        EXPECT_EQ(d.gearVis, MESHVIS_EXTERNAL);
        // The touchdown this physics gives: the main motor stops the fall from the canopies' 13 to 14 m/s
        // above the ground, the lateral motors then drain the tank at the cut-off and the booster drops the
        // rest of the way with its canopies released.
        ASSERT_TRUE(d.touchedDown);
        EXPECT_LT(d.touchdown.y, 0);
        EXPECT_GT(d.touchdown.y, -std::sqrt(2 * 9.81 * d.cut.height) - 1);
        EXPECT_LT(std::hypot(d.touchdown.x, d.touchdown.z), 2);
    }
    // With automatic removal on, a landed booster leaves after its 30 s.
    EXPECT_TRUE(r.removed);
}

std::string LaunchText() {
    std::ifstream in(std::string(HL_BUILD_ROOT) + "/Scenarios/Launch.scn");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without recovery the boosters fall ballistically on their bodies: no chute, no probe, no gear, no motors.
TEST(BoosterDescent, WithoutRecoveryTheBoostersFallOnTheirBodies) {
    std::string text = LaunchText();
    const size_t at = text.find("REUSABLE_BOOSTERS 1");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "REUSABLE_BOOSTERS 0");
    DescentFlight r;
    Flight f(text, false);
    StartLaunch(f);
    FlyDown(f, r, {}, 1000);
    Print(r);
    ASSERT_TRUE(r.allDown);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(BoosterName(i));
        const Descent& d = r.boosters[i];
        for (int s = 1; s <= 5; ++s) EXPECT_FALSE(d.stage[s].seen()) << s;
        EXPECT_FALSE(d.probe.seen());
        EXPECT_FALSE(d.gear.seen());
        EXPECT_FALSE(d.ignition.seen());
        EXPECT_FALSE(d.cut.seen());
        EXPECT_EQ(d.chuteVis, MESHVIS_COCKPIT);
        EXPECT_EQ(d.gearVis, MESHVIS_COCKPIT);
        EXPECT_NEAR(d.finalAltitude, 2.6, 1e-3);  // on the stowed points
        ASSERT_TRUE(d.touchedDown);
        EXPECT_LT(d.touchdown.y, -100);
        // A fall of minutes, not the quarter of an hour under the canopies.
        EXPECT_LT(d.touchdownTime - d.split, 400);
    }
}

// Whether a save carries an animation's state: all but the landing swing, which restarts at neutral, the
// aim of a canopy that the next open stage hides (that of an airflow no longer known), and the engine gimbal,
// whose state is not saved.
bool Carried(int id, const StrapOnBooster& b, const Save& save) {
    using A = ChuteAnim;
    const bool open = save.chuteState == BoosterMechanismState::Deployed;
    const bool hidden1 = save.stage > 2 || (save.stage == 2 && open);
    const bool hidden2 = save.stage > 3 || (save.stage == 3 && open);
    for (int a : {A::MinusSwing, A::PlusSwing})
        if (id == b.chuteAnims[a]) return false;
    for (int a : {A::Stage1Pitch, A::Stage1Yaw})
        if (hidden1 && id == b.chuteAnims[a]) return false;
    for (int a : {A::Stage2Pitch, A::Stage2Yaw})
        if (hidden2 && id == b.chuteAnims[a]) return false;
    return id != b.gimbalAnimPitch && id != b.gimbalAnimYaw;
}

void Resume(const DescentFlight& ref, const Save* save) {
    Flight f(save->text, false);
    ASSERT_TRUE(f.loaded()) << f.error();
    auto* b = f.world().vesselAs<StrapOnBooster>(BoosterName(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mainStatus, save->status);
    EXPECT_EQ(b->chuteStage, save->stage);
    EXPECT_EQ(b->chuteState, save->chuteState);
    EXPECT_EQ(b->gearState, save->gearState);
    EXPECT_EQ(b->probeState, save->probeState);
    const hl::VisualState* vis = f.world().visuals(BoosterName(1));
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->meshes[b->chuteMesh].visibility, save->chuteVis);
    EXPECT_EQ(vis->meshes[b->gearMesh].visibility, save->gearVis);
    // Saved to four decimals; the main canopies' aim carries a swing offset of up to 0.002.
    ASSERT_EQ(vis->animations.size(), save->anims.size());
    for (int id = 0; id < static_cast<int>(save->anims.size()); ++id)
        if (Carried(id, *b, *save)) {
            EXPECT_NEAR(vis->animations[id].state, save->anims[id], 0.0025) << "animation " << id;
        }

    // The clock of the loaded flight starts at 0 again.
    DescentFlight r;
    FlyDown(f, r, {}, 1400);
    ASSERT_TRUE(r.allDown);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(BoosterName(i));
        const Descent& a = ref.boosters[i];
        const Descent& d = r.boosters[i];
        // Stages entered after the save come at the same times.
        for (int s = 1; s <= 5; ++s)
            if (a.stage[s].time > save->time) {
                EXPECT_NEAR(d.stage[s].time + save->time, a.stage[s].time, 0.1) << s;
            }
        if (a.landed.time > save->time) {
            EXPECT_NEAR(d.landed.time + save->time, a.landed.time, 0.2);
            ASSERT_TRUE(d.touchedDown);
            EXPECT_NEAR(d.touchdown.y, a.touchdown.y, 0.5);
        }
        EXPECT_EQ(d.finalStatus, BoosterMainStatus::Landed);
        EXPECT_EQ(d.finalStage, a.finalStage);
        EXPECT_EQ(d.finalGear, a.finalGear);
        EXPECT_NEAR(d.finalAltitude, a.finalAltitude, 1e-3);
        EXPECT_EQ(d.chuteVis, a.chuteVis);
        EXPECT_EQ(d.gearVis, a.gearVis);
    }
}

// Saved at each chute stage, while the gear comes out and after the touchdown. Sanitised builds, several
// times slower, resume two of them.
void ResumeFromSaves(const DescentFlight& ref) {
    const char* const all[] = {"Stage1",        "Stage2",        "Stage3Opening",
                               "Stage4Opening", "GearDeploying", "AfterTouchdown"};
    for (const char* what : all) {
        if (kSanitised && std::string(what) != "Stage3Opening" && std::string(what) != "GearDeploying")
            continue;
        SCOPED_TRACE(std::string("resumed from ") + what);
        const Save* save = nullptr;
        for (const Save& s : ref.saves)
            if (s.what == what) save = &s;
        ASSERT_NE(save, nullptr);
        Resume(ref, save);
    }
}

// The default launch flown once: each booster's descent, then the same descent resumed from its saves.
TEST(BoosterDescent, EachBoosterComesDownOnItsGearAndResumesFromSaves) {
    const DescentFlight& r = Reference();
    EachBoosterComesDownOnItsGear(r);
    ResumeFromSaves(r);
}

}  // namespace
}  // namespace launchtest
