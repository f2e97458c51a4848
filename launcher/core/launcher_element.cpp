/*
 * Gives the launcher's vessels do-nothing defaults for the coded operations, so that a derived
 * class overrides just the ones it answers. The free functions check a vessel's class name before
 * a handle is treated as a LauncherElement, and choose meshes by the configured quality.
 */
#include "launcher_element.h"

#include <strings.h>

LauncherElement::LauncherElement(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), autoDelete(false), meshQuality(static_cast<int>(MeshQuality::High)) {
    // meshQuality already holds High here, and keeps it when the configuration gives no value.
    ReadFamilyMeshQuality(meshQuality);
}

LauncherElement::~LauncherElement() = default;

void LauncherElement::Command(int) {}
void LauncherElement::SetText(int, const char*) {}
void LauncherElement::SetVector(int, VECTOR3) {}
void LauncherElement::SetFlag(int, bool) {}
void LauncherElement::SetInt(int, int) {}
void LauncherElement::SetValue(int, double) {}
double LauncherElement::GetValue(int) { return 0.0; }
void LauncherElement::OnBeforeDelete() {}

bool LauncherElement::CheckAutoDelete(double dt) {
    // The callback makes a virtual call, so a derived vessel's own OnBeforeDelete runs.
    return removal.Step(this, autoDelete, dt, [this] { OnBeforeDelete(); });
}

static const char* ExpectedClass(ElementClass cls) {
    switch (cls) {
    case ElementClass::PadBlock:
        return kPadBlockClass;
    case ElementClass::Booster:
        return kBoosterClass;
    case ElementClass::Tower:
        return kTowerClass;
    }
    return "";
}

static const char* SkipOneBackslash(const char* s) { return (s[0] == '\\') ? s + 1 : s; }

bool IsElementClass(const char* className, ElementClass cls) {
    if (!className) return false;
    // Both names lose a leading backslash, so "talvek\talveka" matches the booster's
    // "\Talvek\TalvekA".
    return strcasecmp(SkipOneBackslash(className), SkipOneBackslash(ExpectedClass(cls))) == 0;
}

bool IsElementVessel(OBJHANDLE hVessel, ElementClass cls) {
    if (!hVessel) return false;
    VESSEL* v = oapiGetVesselInterface(hVessel);
    return v && IsElementClass(v->GetClassName(), cls);
}

bool IsReleasedBooster(LauncherElement& booster) {
    // The flag travels as a double, 1 or 0, hence the threshold halfway; the base GetValue returns
    // 0, which reads as not released.
    return booster.GetValue(ElementCode(ElementParam::Released)) >= 0.5;
}

LauncherElement* GetLauncherElement(OBJHANDLE hVessel, ElementClass cls) {
    if (!hVessel) return nullptr;
    VESSEL* v = oapiGetVesselInterface(hVessel);
    if (!v || !IsElementClass(v->GetClassName(), cls)) return nullptr;
    // The class name comes from a class file, which can load any module: the object must be one of ours too.
    return dynamic_cast<LauncherElement*>(v);
}

void ReadFamilyMeshQuality(int& value) {
    FILEHANDLE f = oapiOpenFile(kFamilyConfigFile, FILE_IN, CONFIG);
    int q = value;
    if (oapiReadItem_int(f, "MESHQUALITY", q)) value = q;
    oapiCloseFile(f, FILE_IN);
}

const char* CoreMeshSuffix(int meshQuality) {
    switch (meshQuality) {
    case static_cast<int>(MeshQuality::Medium):
        return "_L";
    case static_cast<int>(MeshQuality::High):
        return "_H";
    // Low, which is 2, ends here together with numbers outside the enum: a MESHQUALITY of 7 still
    // gives a usable ending.
    default:
        return "_LE";
    }
}
