// Common base of the launcher's vessels: the coded operations through which the core stage, the boosters,
// the pad block and the launch tower talk to each other, the automatic removal after ground contact and the
// mesh quality from the family configuration file.
#pragma once

#include "hl/hostapi.h"
#include "toolkit/auto_removal.h"

// Codes of LauncherElement::Command.
enum class ElementCommand : int {
    TowerAbortA = 0,
    TowerAbortB = 1,
    ToggleMast = 2,
    Separated = 3,
    LiftOff = 4,
    PairSplit = 5,
    DumpOn = 6,
    TowerPrestartEnd = 7,
    TowerReady = 8,
    CoreIgnition = 9,
    BoosterIgnition = 10,
};

// Codes of SetText, SetVector, SetFlag, SetInt, SetValue and GetValue (one numbering).
enum class ElementParam : int {
    GroundElevation = 0,
    Configure = 1,
    Throttle = 2,
    ThrustDirection = 3,
    CoreName = 4,
    MaxThrust = 5,
    PropellantReserve = 6,
    TankFill = 7,
    Reusable = 8,
    AutoDelete = 9,
    // GetValue of a booster: 1 once the core has let it go (separated, in its own flight or landed), else 0.
    // Attachments are not saved: a load re-attaches a booster to the core or to its partner by this.
    Released = 10,
};

// Value of MESHQUALITY. Any other value is kept as read; the core and the pad block then use the low meshes.
enum class MeshQuality : int {
    Medium = 0,
    High = 1,
    Low = 2,
};

// Codes travel as plain int between modules.
constexpr int ElementCode(ElementCommand c) { return static_cast<int>(c); }
constexpr int ElementCode(ElementParam p) { return static_cast<int>(p); }

// The vessel classes that answer the element interface.
enum class ElementClass : int {
    PadBlock,  // "\Talvek\TalvekZ"
    Booster,   // "\Talvek\TalvekA"
    Tower,     // "Talvek Tower (TALVEK project)"
};

inline constexpr const char* kPadBlockClass = "\\Talvek\\TalvekZ";
inline constexpr const char* kBoosterClass = "\\Talvek\\TalvekA";
inline constexpr const char* kTowerClass = "Talvek Tower (TALVEK project)";
// Below the host's configuration folder.
inline constexpr const char* kFamilyConfigFile = "Vessels\\Talvek\\TALVEK project.cfg";

class LauncherElement : public VESSEL2 {
public:
    // Reads MESHQUALITY, so that derived constructors can use meshQuality.
    LauncherElement(OBJHANDLE hVessel, int flightmodel);
    ~LauncherElement() override;

    // Receivers handle only their own codes and ignore the rest.
    virtual void Command(int code);
    virtual void SetText(int code, const char* text);
    virtual void SetVector(int code, VECTOR3 value);
    virtual void SetFlag(int code, bool value);
    virtual void SetInt(int code, int value);
    virtual void SetValue(int code, double value);
    virtual double GetValue(int code);
    virtual void OnBeforeDelete();

    // Removal after ground contact; called from the vessel's own post-step. True: the vessel has just been
    // deleted and the caller must not touch it any more.
    bool CheckAutoDelete(double dt);

    bool autoDelete;
    AutoRemoval removal;
    int meshQuality;
};

// True when className names cls: compared without regard to case, one leading backslash ignored.
bool IsElementClass(const char* className, ElementClass cls);

// The launcher element behind a vessel handle, or null when the handle is empty, the host gives no interface
// for it, or the vessel is not of the expected class (a vessel of another class counts as absent).
LauncherElement* GetLauncherElement(OBJHANDLE hVessel, ElementClass cls);

// True when the vessel exists and is of the expected class.
bool IsElementVessel(OBJHANDLE hVessel, ElementClass cls);

// True when a booster reports that the core has let it go (GetValue of Released).
bool IsReleasedBooster(LauncherElement& booster);

// Reads MESHQUALITY from the family configuration file; a missing file or item leaves value as it was.
void ReadFamilyMeshQuality(int& value);

// Mesh name ending of the core stage and the pad block for a mesh quality: "_L", "_H", else "_LE".
const char* CoreMeshSuffix(int meshQuality);
