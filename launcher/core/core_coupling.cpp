// Post-creation: the core finds or creates its pad block and boosters, attaches them and finds its tower.
#include <cstdio>
#include <string>

#include "core_stage.h"
#include "scenario_text.h"

namespace {

// The status record new children are created from: the core's own, with every thruster level reset.
VESSELSTATUS2 ChildStatus(const VESSEL& core) {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.flag = VS_THRUSTRESET;
    core.GetStatusEx(&vs);
    return vs;
}

// prefix followed by the core's name, cut to the name field.
void ComposeName(char (&out)[core::NameSize], const char* prefix, const char* coreName) {
    std::string name = prefix;
    name += coreName;
    CopyText(out, sizeof out, name.c_str());
}

}  // namespace

void CoreStage::clbkPostCreation() {
    CopyText(vesselName, sizeof vesselName, GetName());
    if (Code(stageStatus) < Code(StageStatus::BoostersAttached)) CreatePadBlock();
    if (Code(stageStatus) < Code(StageStatus::CoreOnly)) CreateBoosters();
    // The boosters' thrust acts through forces the post-step adds for the next integration; a loaded flight
    // has had no post-step yet, so its first step would fly without them.
    if (boosterForcesLoaded)
        AddLoadedBoosterForces();
    else if (Code(stageStatus) < Code(StageStatus::CoreOnly) && boostersStatus != BoostersStatus::Off)
        ApplyBoosterForces();
    if (towerName[0]) {
        OBJHANDLE h = oapiGetVesselByName(towerName);
        hTower = IsElementVessel(h, ElementClass::Tower) ? h : nullptr;
    }
}

// Attaches a child by its first to-parent attachment.
static void AttachByFirstParentPoint(const VESSEL& core, OBJHANDLE child, ATTACHMENTHANDLE own) {
    VESSEL* v = oapiGetVesselInterface(child);
    if (!v) return;
    if (ATTACHMENTHANDLE a = v->GetAttachmentHandle(true, 0)) core.AttachChild(child, own, a);
}

void CoreStage::CreatePadBlock() {
    char name[core::NameSize];
    ComposeName(name, "TalvekZ_", vesselName);
    OBJHANDLE h = oapiGetVesselByName(name);
    if (h) {
        // A vessel of another class under the pad block's name counts as absent; its name stays taken.
        hPadBlock = IsElementVessel(h, ElementClass::PadBlock) ? h : nullptr;
    } else {
        VESSELSTATUS2 vs = ChildStatus(*this);
        hPadBlock = oapiCreateVesselEx(name, kPadBlockClass, &vs);
        if (LauncherElement* pad = PadBlockElement())
            pad->SetValue(ElementCode(ElementParam::GroundElevation), groundElevation);
    }
    if (hPadBlock) AttachByFirstParentPoint(*this, hPadBlock, padBlockAttachment);
}

void CoreStage::CreateBoosters() {
    for (int i = 0; i < core::BoosterCount; ++i) {
        char name[core::NameSize];
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "TalvekA%d_", i + 1);
        ComposeName(name, prefix, vesselName);
        OBJHANDLE h = oapiGetVesselByName(name);
        if (h) {
            // A booster the core has let go flies on its own (or is carried by its partner): it counts as
            // absent and keeps its place.
            LauncherElement* b = GetLauncherElement(h, ElementClass::Booster);
            hBoosters[i] = b && !IsReleasedBooster(*b) ? h : nullptr;
        } else {
            VESSELSTATUS2 vs = ChildStatus(*this);
            hBoosters[i] = oapiCreateVesselEx(name, kBoosterClass, &vs);
            ConfigureBooster(i + 1);
        }
        if (hBoosters[i]) AttachByFirstParentPoint(*this, hBoosters[i], boosterAttachments[i]);
    }
}

void CoreStage::ConfigureBooster(int number) {
    if (number < 1 || number > core::BoosterCount) return;
    LauncherElement* b = BoosterElement(number - 1);
    if (!b) return;
    b->SetVector(ElementCode(ElementParam::Configure), _V(0.0, number, autoDelete ? 1.0 : 0.0));
    b->SetText(ElementCode(ElementParam::CoreName), vesselName);
    // No element handles an int fill; new boosters are full from their class set-up.
    b->SetInt(ElementCode(ElementParam::TankFill), 1);
    b->SetFlag(ElementCode(ElementParam::Reusable), reusableBoosters);
}

LauncherElement* CoreStage::PadBlockElement() const {
    return GetLauncherElement(hPadBlock, ElementClass::PadBlock);
}

LauncherElement* CoreStage::BoosterElement(int index) const {
    if (index < 0 || index >= core::BoosterCount) return nullptr;
    return GetLauncherElement(hBoosters[index], ElementClass::Booster);
}

LauncherElement* CoreStage::TowerElement() const { return GetLauncherElement(hTower, ElementClass::Tower); }

// ---------------------------------------------------------------------------------------------------------------

CoreStowmaster::CoreStowmaster(OBJHANDLE carrier) : Stowmaster(carrier) {}
CoreStowmaster::~CoreStowmaster() = default;

void CoreStowmaster::OnPayloadsChanged() {
    VESSEL* v = GetCarrierInterface();
    if (!v) return;
    // This object is embedded in the core whose interface this is.
    CoreStage* core = static_cast<CoreStage*>(v);
    core->UpdatePayloadStatus();
    core->ApplyStageConfig();
}

void CoreStowmaster::UpdatePMI() {}
void CoreStowmaster::UpdateCrossSections() {}
