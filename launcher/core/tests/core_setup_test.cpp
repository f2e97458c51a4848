// The core stage's class set-up and the configuration it re-applies, checked in the host stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core_fixture.h"
#include "runtime/visuals.h"

using coretest::CoreBlock;
using coretest::CoreWorld;

namespace {

// The host reports mesh names in lower case, so expected names are lowered before comparing. The
// lambda takes unsigned char because tolower is undefined for negative values other than EOF,
// which a plain char could produce.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

void ExpectVec(const VECTOR3& a, const VECTOR3& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

VECTOR3 PMI(const VESSEL* v) {
    VECTOR3 p;
    v->GetPMI(p);
    return p;
}

VECTOR3 CrossSections(const VESSEL* v) {
    VECTOR3 c;
    v->GetCrossSections(c);
    return c;
}

// Components of one animation, in creation order.
std::vector<const hl::AnimComponent*> Components(const hl::VisualState& vs, int anim) {
    // The pointers refer to entries inside the visual state, so use them before the world is
    // changed or destroyed. The lookups with at() throw on an unknown id instead of adding an
    // empty entry.
    std::vector<const hl::AnimComponent*> out;
    for (uint64_t id : vs.animations.at(anim).components) out.push_back(&vs.components.at(id));
    return out;
}

}  // namespace

TEST_F(CoreWorld, EnginesTankGroupsAndExhausts) {
    Load(CoreBlock());
    CoreStage* core = Core();
    ASSERT_NE(core, nullptr);
    EXPECT_DOUBLE_EQ(core->GetSize(), 40.0);
    EXPECT_DOUBLE_EQ(core->GetPropellantMaxMass(core->coreTank), 710000.0);
    // Without a PRPLEVEL line in the block the tank starts full.
    EXPECT_DOUBLE_EQ(core->GetPropellantMass(core->coreTank), 710000.0);
    ASSERT_EQ(core->GetThrusterCount(), 4u);
    for (int i = 0; i < 4; ++i) {
        THRUSTER_HANDLE th = core->engines[i];
        VECTOR3 ref;
        core->GetThrusterRef(th, ref);
        ExpectVec(ref, core::EnginePositions[i]);
        EXPECT_DOUBLE_EQ(core->GetThrusterMax0(th), 1962031.0);
        EXPECT_DOUBLE_EQ(core->GetThrusterIsp0(th), 4443.93);
        EXPECT_EQ(core->GetThrusterResource(th), core->coreTank);
        // Each engine sits alone in its own group and also in the main group, so it can be driven
        // singly or together with the others.
        EXPECT_EQ(core->GetGroupThrusterCount(core->engineGroups[i]), 1u);
        EXPECT_EQ(core->GetGroupThruster(core->engineGroups[i], 0), th);
    }
    EXPECT_EQ(core->GetGroupThrusterCount(THGROUP_MAIN), 4u);

    const hl::VisualState* vs = world->visuals("L1");
    ASSERT_NE(vs, nullptr);
    ASSERT_EQ(vs->exhausts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Exhausts must be added in engine order, because index i is compared with engine i.
        EXPECT_EQ(vs->exhausts[i].thruster, core->engines[i]);
        EXPECT_DOUBLE_EQ(vs->exhausts[i].length, 70.0);
        EXPECT_DOUBLE_EQ(vs->exhausts[i].width, 1.8);
        EXPECT_DOUBLE_EQ(vs->exhausts[i].lofs, 4.1);
        EXPECT_EQ(vs->exhausts[i].tex, core->exhaustTexture);
    }
    EXPECT_NE(core->exhaustTexture, nullptr);

    ASSERT_EQ(vs->streams.size(), 1u);
    const hl::StreamRec& dump = vs->streams[0];
    ExpectVec(dump.pos, _V(0, 2.657, -26.52));
    ExpectVec(dump.dir, _V(0, 0, -1));
    // The stream keeps the address of dumpLevel, not a copy of its value. Changing the field
    // changes the stream without another call, and the field must stay at that address as long as
    // the stream exists.
    EXPECT_EQ(dump.level, &core->dumpLevel);
    EXPECT_DOUBLE_EQ(dump.spec.srcsize, 0.2);
    EXPECT_DOUBLE_EQ(dump.spec.srcrate, 50);
    EXPECT_DOUBLE_EQ(dump.spec.v0, 30);
    EXPECT_DOUBLE_EQ(dump.spec.lifetime, 0.01);
    EXPECT_EQ(dump.spec.levelmap, PARTICLESTREAMSPEC::LVL_SQRT);
    EXPECT_EQ(dump.spec.atmsmap, PARTICLESTREAMSPEC::ATM_PLOG);
    EXPECT_EQ(dump.spec.ltype, PARTICLESTREAMSPEC::EMISSIVE);
}

TEST_F(CoreWorld, ChildAttachmentsForPadBlockAndBoosters) {
    // Stage 3 keeps children from being created, so only the attachment points themselves are
    // examined: one for the pad block and four for the boosters.
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    ASSERT_EQ(core->AttachmentCount(false), 5u);
    VECTOR3 pos, dir, rot;
    core->GetAttachmentParams(core->padBlockAttachment, pos, dir, rot);
    EXPECT_STREQ(core->GetAttachmentId(core->padBlockAttachment), "ZBLOCK");
    ExpectVec(pos, _V(0, 0, -28));
    ExpectVec(dir, _V(0, 0, 1));
    ExpectVec(rot, _V(0, 1, 0));
    for (int i = 0; i < 4; ++i) {
        core->GetAttachmentParams(core->boosterAttachments[i], pos, dir, rot);
        EXPECT_STREQ(core->GetAttachmentId(core->boosterAttachments[i]), "ABLOCK");
        ExpectVec(pos, core::BoosterPoints[i]);
        ExpectVec(dir, _V(0, 0, -1));
        // The looser tolerance leaves room for rounding in the rotation vectors, which the default
        // of 1e-9 would not.
        ExpectVec(rot, core::BoosterAttachRotations[i], 1e-6);
    }
}

// A class file of the family naming another module of it: the vessel of that class is made by the core
// module, makes its own children of its own class and so on. The host refuses the creation that recurses, and
// the launch loads with a record of it.
struct MisplacedModuleCase {
    const char* file;
    const char* recursingClass;  // as the core names it
};

class CoreMisplacedModuleTest : public CoreWorld,
                                public ::testing::WithParamInterface<MisplacedModuleCase> {};

// The class file is replaced before loading, so the first child created already runs the core
// module. The limit on vessels is 1 + 5 * 6 = 31: the core, its five children, and at most five
// more made by each child before creation is refused. Fewer are allowed, since only one of the two
// child classes is misplaced in each run.
TEST_P(CoreMisplacedModuleTest, CreationThatRecursesIsRefusedWithAFault) {
    world->writeFile(GetParam().file, "Module = TalvekC\nEmptyMass = 40000\n");
    Load(CoreBlock());
    std::vector<hl::LogEntry> refused;
    // Other kinds of fault may be recorded as well; only refused creations count here.
    for (const hl::LogEntry& f : world->faults())
        if (f.kind == "create-recursion") refused.push_back(f);
    ASSERT_FALSE(refused.empty());
    EXPECT_NE(refused.front().text.find(GetParam().recursingClass), std::string::npos)
        << refused.front().text;
    EXPECT_NE(refused.front().text.find("same class"), std::string::npos) << refused.front().text;
    // The core, its pad block and boosters, and what each misplaced child made once before the refusal.
    EXPECT_LE(world->vesselNames().size(), 1u + 5u * 6u);
    ASSERT_NE(Core(), nullptr);
    // Beyond loading, the crowded world must also step, save and load again from its own text.
    world->step(5);
    const std::string saved = world->saveScenario();
    world.reset();
    world = std::make_unique<hl::HostWorld>();
    // A new world does not carry over files written to the old one, so the misplaced class file is
    // written again to repeat the same condition.
    world->writeFile(GetParam().file, "Module = TalvekC\nEmptyMass = 40000\n");
    EXPECT_TRUE(world->loadScenario(saved)) << world->lastError();
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoreMisplacedModuleTest,
    ::testing::Values(MisplacedModuleCase{"Config/Vessels/Talvek/TalvekA.cfg", "Talvek\\TalvekA"},
                      MisplacedModuleCase{"Config/Vessels/Talvek/TalvekZ.cfg", "Talvek\\TalvekZ"}));

// One row per quality setting: the mesh suffix it selects and the group numbers that go with that
// mesh. The numbers belong to the suffix, so a changed mesh needs its row changed too.
struct MeshQualityCase {
    const char* config;  // family configuration file text, or null for no file
    const char* suffix;
    UINT hatchGroup;
    size_t nozzleGroups;  // per engine
    UINT engine1FirstGroup;
};

class CoreMeshQualityTest : public CoreWorld, public ::testing::WithParamInterface<MeshQualityCase> {};

TEST_P(CoreMeshQualityTest, MeshesAndAnimationGroups) {
    const MeshQualityCase& c = GetParam();
    // A null config still writes a family file, but one without a MESHQUALITY line. The last row
    // therefore tests the default, which gives the same result as MESHQUALITY = 1.
    if (c.config)
        SetMeshQuality(c.config);
    else
        world->writeFile("Config/Vessels/Talvek/TALVEK project.cfg", "EditorCreate = FALSE\n");
    Load(CoreBlock());
    const hl::VisualState* vs = world->visuals("L1");
    ASSERT_NE(vs, nullptr);
    // Two meshes for the core itself and a nose and tail mesh for each of five adapters: 2 + 5 * 2
    // = 12.
    ASSERT_EQ(vs->meshes.size(), 12u);
    EXPECT_EQ(vs->meshes[0].name, Lower(std::string("Talvek\\TalvekC_f") + c.suffix));
    EXPECT_EQ(vs->meshes[1].name, Lower(std::string("Talvek\\TalvekC_e") + c.suffix));
    // Adapter meshes follow the two core meshes in pairs, so adapter 4 has its meshes at indices
    // 10 and 11.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vs->meshes[2 + 2 * i].name, "talvek\\talvekc_plct");
        EXPECT_EQ(vs->meshes[3 + 2 * i].name, "talvek\\talvekc_plcb");
        ExpectVec(vs->meshes[2 + 2 * i].ofs, _V(0, 0, -21.128));
    }

    CoreStage* core = Core();
    // The hatch has 1 component, the nozzles 8 (pitch and yaw for four engines) and the adapters
    // 10 (nose and tail for five), together 19.
    EXPECT_EQ(core->animationComponentCount, 19);
    auto hatch = Components(*vs, core->hatchAnimation);
    ASSERT_EQ(hatch.size(), 1u);
    EXPECT_EQ(hatch[0]->groups, std::vector<UINT>{c.hatchGroup});
    // The hatch turns only while the animation state runs from 0.2 to 0.8; below and above that it
    // rests in an end position. At state 0.5 it is halfway, at 22.5 of its 45 degrees.
    EXPECT_DOUBLE_EQ(hatch[0]->state0, 0.2);
    EXPECT_DOUBLE_EQ(hatch[0]->state1, 0.8);
    EXPECT_NEAR(hatch[0]->angle, 45 * RAD, 1e-6);

    for (int e = 0; e < 4; ++e) {
        // The nozzle array holds the pitch animations at 0 to 3 and the yaw animations at 4 to 7,
        // so engine 2 uses entries 2 and 6.
        auto pitch = Components(*vs, core->nozzleAnimations[e]);
        auto yaw = Components(*vs, core->nozzleAnimations[4 + e]);
        ASSERT_EQ(pitch.size(), 1u);
        ASSERT_EQ(yaw.size(), 1u);
        // The pitch component moves no groups of its own. It is the parent of the yaw component,
        // which holds the nozzle's groups, so they take both rotations without being listed twice.
        EXPECT_TRUE(pitch[0]->groups.empty());
        EXPECT_EQ(pitch[0]->mesh, 1u);
        ExpectVec(pitch[0]->axis, _V(1, 0, 0));
        EXPECT_EQ(yaw[0]->groups.size(), c.nozzleGroups);
        ExpectVec(yaw[0]->axis, _V(0, 1, 0));
        EXPECT_EQ(yaw[0]->parent, pitch[0]->id);
        EXPECT_NEAR(yaw[0]->angle, 14 * RAD, 1e-6);
        ExpectVec(yaw[0]->ref, core::EnginePositions[e]);
    }
    EXPECT_EQ(Components(*vs, core->nozzleAnimations[4])[0]->groups.front(), c.engine1FirstGroup);
}

// The row with 7 shows that a value beyond 2 is treated like 2. The row with null shows the
// default.
INSTANTIATE_TEST_SUITE_P(Qualities, CoreMeshQualityTest,
                         ::testing::Values(MeshQualityCase{"MESHQUALITY = 0\n", "_L", 110, 3, 2},
                                           MeshQualityCase{"MESHQUALITY = 1\n", "_H", 90, 44, 132},
                                           MeshQualityCase{"MESHQUALITY = 2\n", "_LE", 21, 1, 1},
                                           MeshQualityCase{"MESHQUALITY = 7\n", "_LE", 21, 1, 1},
                                           MeshQualityCase{nullptr, "_H", 90, 44, 132}));

TEST_F(CoreWorld, AdaptersFollowTheirRecords) {
    Load(CoreBlock("  PL_ARMS -0.5140 -21.1280\n  PL_ARMS 20 0\n"));
    CoreStage* core = Core();
    const hl::VisualState* vs = world->visuals("L1");
    auto state = [&](int anim) { return vs->animations.at(anim).state; };
    // The state is the distance from the rear limit divided by the full travel from -21.128 to 20,
    // which is 41.128. A nose at -0.514 gives 20.614 / 41.128, about 0.501; a tail at -21.128
    // gives 0 and a nose at 20 gives 1.
    EXPECT_NEAR(state(core->adapters[0].noseAnimation), 20.614 / 41.128, 1e-9);
    EXPECT_NEAR(state(core->adapters[0].tailAnimation), 0.0, 1e-12);
    EXPECT_NEAR(state(core->adapters[1].noseAnimation), 1.0, 1e-12);
    EXPECT_EQ(vs->meshes[core->adapters[0].noseMesh].visibility, MESHVIS_EXTERNAL);
    EXPECT_EQ(vs->meshes[core->adapters[1].tailMesh].visibility, MESHVIS_EXTERNAL);
    // Adapters without a PL_ARMS line are not removed. Their meshes are switched to virtual
    // cockpit visibility, which hides them from outside views and leaves the mesh indices of the
    // others unchanged.
    EXPECT_EQ(vs->meshes[core->adapters[2].noseMesh].visibility, MESHVIS_VC);
    EXPECT_EQ(vs->meshes[core->adapters[4].tailMesh].visibility, MESHVIS_VC);

    auto nose = Components(*vs, core->adapters[0].noseAnimation);
    ASSERT_EQ(nose.size(), 1u);
    EXPECT_EQ(nose[0]->kind, MGROUP_TRANSFORM::TRANSLATE);
    EXPECT_EQ(nose[0]->groups.size(), 7u);
    ExpectVec(nose[0]->shift, _V(0, 0, 41.128));
    EXPECT_EQ(Components(*vs, core->adapters[0].tailAnimation)[0]->groups.size(), 11u);
}

TEST_F(CoreWorld, InertiaAndCrossSectionsByStageAndPayload) {
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    struct Case {
        StageStatus stage;
        PayloadStatus payload;
        VECTOR3 cs, pmi;
    };
    // The payload status None selects the smaller set of values; Aboard, Unset and Separating
    // select the set with payload. Stage code 0 with an unset payload gives the same numbers as
    // attached boosters with a payload aboard.
    const Case cases[] = {
        {StageStatus::OnPad, PayloadStatus::None, {451.6, 672.27, 96}, {208.85, 219.09, 19.95}},
        {StageStatus::BoostersAttached,
         PayloadStatus::Aboard,
         {720.12, 672.72, 131.38},
         {214.49, 203.57, 35.05}},
        {static_cast<StageStatus>(0),
         PayloadStatus::Unset,
         {720.12, 672.72, 131.38},
         {214.49, 203.57, 35.05}},
        {StageStatus::CoreOnly, PayloadStatus::None, {399.87, 388.87, 48.14}, {209, 209, 7.62}},
        {StageStatus::CoreOnly, PayloadStatus::Separating, {665.73, 400.08, 83.21}, {216.18, 189.39, 33.67}},
    };
    for (const Case& c : cases) {
        // The fields are written directly, because ApplyStageConfig works only from the current
        // stage and payload status and does not need the transition that led there.
        core->stageStatus = c.stage;
        core->payloadStatus = c.payload;
        core->ApplyStageConfig();
        ExpectVec(CrossSections(core), c.cs);
        ExpectVec(PMI(core), c.pmi);
    }
    // Any other stage code leaves everything as it was.
    core->stageStatus = static_cast<StageStatus>(9);
    // The payload status is changed as well, yet the values of the last table row (core only,
    // payload separating) must remain.
    core->payloadStatus = PayloadStatus::Aboard;
    core->ApplyStageConfig();
    ExpectVec(PMI(core), _V(216.18, 189.39, 33.67));
}

TEST_F(CoreWorld, CoreOnItsPadStandsAtItsGroundElevation) {
    Load(CoreBlock());
    world->runFor(2.0);
    CoreStage* core = Core();
    EXPECT_TRUE(core->GroundContact());
    EXPECT_NEAR(core->GetAltitude(), 33.68, 1e-3);
    // A second run shows that the height is steady, not just passed through while settling.
    world->runFor(2.0);
    EXPECT_NEAR(core->GetAltitude(), 33.68, 1e-3);

    // The altitude is checked before the next step, so the setter must move the resting vessel at
    // once. The expected height is 28 + 10 = 38, where 28 is the distance of the pad block's
    // attachment point behind the core's origin. The earlier 33.68 corresponds to an elevation of
    // 5.68.
    EXPECT_TRUE(core->SetGroundElevation(10.0));
    EXPECT_NEAR(core->GetAltitude(), 38.0, 1e-3);
    world->runFor(1.0);
    EXPECT_NEAR(core->GetAltitude(), 38.0, 1e-3);
}

TEST_F(CoreWorld, EmptyMassCountsAttachedPadBlockAndBoosters) {
    // The recorder classes have known empty masses, 10000000 for the pad block and 40000 for a
    // booster, which makes the sums below exact.
    UseRecorderChildren();
    Load(CoreBlock());
    CoreStage* core = Core();
    world->step();
    EXPECT_NEAR(core->GetEmptyMass(), 72767.8 + 1e7 + 4 * 40000, 1e-6);
    // Nothing is detached here; the stage status alone decides what is counted. The sum falls from
    // 10232767.8 to 232767.8 without the pad block and to 72767.8 for the core alone.
    core->stageStatus = StageStatus::BoostersAttached;
    core->UpdateEmptyMass();
    EXPECT_NEAR(core->GetEmptyMass(), 72767.8 + 4 * 40000, 1e-6);
    core->stageStatus = StageStatus::CoreOnly;
    core->UpdateEmptyMass();
    EXPECT_NEAR(core->GetEmptyMass(), 72767.8, 1e-6);
}

TEST_F(CoreWorld, LoadedStateIsApplied) {
    // Main status 4 is flight, so the loaded nozzle positions are kept and the gimbal trims are
    // set.
    Load(CoreBlock("  MAINSTATUS 4\n  STAGESTATUS 3\n  PITCH_PROC 0.1 0.2 0.3 0.4\n"));
    CoreStage* core = Core();
    EXPECT_DOUBLE_EQ(core->coreTrim, core::CoreGimbalTrim);
    EXPECT_DOUBLE_EQ(core->boosterTrim, core::BoosterGimbalTrim);
    EXPECT_DOUBLE_EQ(core->nozzleStates[2], 0.3);

    world.reset();
    world = std::make_unique<hl::HostWorld>();
    Load(CoreBlock("  PITCH_PROC 0.1 0.2 0.3 0.4\n"));
    core = Core();
    EXPECT_EQ(core->coreTrim, 0.0);
    // Without a MAINSTATUS line the core loads as not yet in flight. The parked positions then
    // replace the PITCH_PROC values from the block, in the fields and in the animations alike. The
    // first four are pitch, the last four yaw.
    const double parked[8] = {0.3, 0.35, 0.32, 0.4, 0.65, 0.35, 0.65, 0.35};
    const hl::VisualState* vs = world->visuals("L1");
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(core->nozzleStates[i], parked[i]);
        EXPECT_DOUBLE_EQ(vs->animations.at(core->nozzleAnimations[i]).state, parked[i]);
    }
    EXPECT_DOUBLE_EQ(vs->animations.at(core->hatchAnimation).state, 1.0);
}
