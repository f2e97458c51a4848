#pragma once
// Physical state of one vessel and the world hooks the runtime calls.
//
// Split with the runtime: the runtime owns the vessel records (VesselRec, one PhysState each), the
// step loop and callbacks, scenario files, navigation-mode flags and focus. The world owns bodies,
// atmosphere, integration, thrusters, tanks, attachments, docking, ground contact and every flight
// query. Handles of thrusters, groups, tanks, attachments, docks, airfoils and drag elements are
// ids from the runtime's handle counter (never reused, never dereferenced), looked up per vessel.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hl/hostworld.h"
#include "hl/types.h"
#include "world/atmosphere.h"
#include "world/vecmath.h"

namespace hl {

struct VesselRec;  // runtime's record; owns the PhysState
struct PhysState;

namespace world {

struct Tank {
    uint64_t id = 0;
    double capacity = 0, mass = 0, efficiency = 1;
    double flow = 0;  // kg/s of the last integration
};

struct Thruster {
    uint64_t id = 0;
    Vec3 pos, dir;  // as given
    double maxThrust = 0;
    uint64_t tank = 0;  // 0 = none
    double isp0 = 0, ispRef = 0, pRef = 101400;
    double level = 0;
    // Where the tank was found last (checked by id), and the unit direction of `dir`: every write of
    // `dir` clears unitValid.
    uint32_t tankAt = 0;
    bool unitValid = false;
    Vec3 unitDir;
};

struct ThrusterGroup {
    uint64_t id = 0;
    int type = THGROUP_USER;
    std::vector<uint64_t> members;  // thruster ids
    uint32_t at[16] = {};  // where the first members were last found in the thruster list (checked by id)
    // The vessel's thruster layout for which `at` holds every member (at most 16) where it is: while it
    // is the vessel's, the members are set there without a check.
    uint64_t layoutAt = 0;
};

struct Attachment {
    uint64_t id = 0;
    bool toParent = false;
    Vec3 pos, dir, rot;
    std::string ident;  // at most 8 characters
    bool loose = false;
    PhysState* mate = nullptr;  // child (parent attachment) or parent (to-parent attachment)
    uint64_t mateAtt = 0;       // the attachment on the mate
    Mat3 looseRot;              // loose attachments: child pose in the parent frame
    Vec3 looseOfs;
    // Parent attachments: the child pose of the last placement, for the attachment points it was found
    // from (both sides' position, direction and rotation, to the bit).
    struct PoseMemo {
        double key[18] = {};
        bool valid = false;
        Mat3 M;
        Vec3 ofs;
    };
    mutable PoseMemo poseMemo;
};

struct Dock {
    uint64_t id = 0;
    Vec3 pos, dir, rot;
    PhysState* mate = nullptr;
    uint64_t mateDock = 0;
    bool noCapture = false;  // just undocked: no capture until the ports are apart
    Vec3 startAt = {};       // the reference point (global) as the last integration started
};

struct Airfoil {
    uint64_t id = 0;
    int orientation = 0;  // 0 vertical lift, 1 horizontal
    Vec3 ref;
    AirfoilCoeffFuncEx func = nullptr;
    void* context = nullptr;
    double chord = 0, area = 0, aspect = 0;
};

struct DragElement {
    uint64_t id = 0;
    const double* level = nullptr;
    double factor = 0;
    Vec3 ref;
};

struct ForceAt {
    Vec3 force, point;  // vessel frame
};

struct Superstructure;

// An attachment point lies on its vessel: 10 km from its origin is beyond any vessel, and keeps a child's
// speed from its parent's spin, at the largest a scenario holds (1e6 deg/s), below light's.
constexpr double kMaxAttachmentDistance = 1e4;  // m

// Default-state lines gathered while a scenario block is read; applied when the load returns.
struct DefaultState {
    bool hasStatus = false;
    bool landed = true;  // a block without STATUS starts landed at 0, 0, heading 0
    std::string body;
    Vec3 rpos, rvel, arotDeg, vrotDeg;
    bool hasRpos = false;
    double lngDeg = 0, latDeg = 0, hdgDeg = 0;
    double slideEast = 0, slideNorth = 0;  // landed: the speed over the ground (m/s)
    std::vector<std::pair<int, double>> prp, th;
    struct DockLine {
        int port, targetPort;
        std::string target;
    };
    std::vector<DockLine> docks;
    // DOCKSTACK: a docked stack's own motion and each member's place in it, as the integration holds them
    // (the members' lines alone give them back only to their roundings).
    struct StackLine {
        bool present = false;
        Vec3 pos, vel, omega;  // centre of gravity, global; spin in the stack frame
        Mat3 R;
        struct Member {
            std::string name;
            Mat3 rot;
            Vec3 ofs;
        };
        std::vector<Member> members;
    };
    StackLine stack;
    bool hasEmptyMass = false;
    double emptyMass = 0;
    std::string error;  // the first line refused, or empty
    int errorLine = 0;  // its line in the scenario file (set by the runtime)
};

}  // namespace world

namespace world {
// Flight state derived from a vessel's current pose.
struct Flight {
    bool hasBody = false;
    Vec3 u;  // air-relative velocity, global
    AtmState atm;
    double alt = 0;
    Mat3 H;  // horizon frame columns (east, up, north), global
};

// The flight state of the pose it was computed for: reused while the pose, the date and the body are
// the same to the bit, so every query of a step shares one computation and a change is seen at once.
struct FlightMemo {
    static constexpr int kKeys = 12;
    uint64_t key[kKeys] = {};
    bool valid = false;
    Flight f;
};
// The parts of a landed placement that the date does not change: the touchdown plane and the pose on
// the surface in Earth-fixed and horizon axes, for the touchdown points, place and heading they were
// found for (to the bit).
struct LandedMemo {
    double key[13] = {};
    bool valid = false;
    Vec3 n, a, fixedPos;
    double d = 0;
    Mat3 Rvh;
};
}  // namespace world

struct PhysState {
    VesselRec* rec = nullptr;  // back pointer, set by the runtime
    VESSEL* iface = nullptr;   // for airfoil and dock callbacks, set by the runtime
    OBJHANDLE handle = nullptr;

    // Set-up values.
    double size = 1, emptyMass = 1;
    world::Vec3 pmi{1, 1, 1}, crossSections{1, 1, 1}, rotDrag{0, 0, 0}, cameraOffset;
    double cwZp = 0.3, cwZn = 0.3, cwX = 0.3, cwY = 0.3;
    double muLng = 0.5, muLat = 0.5;
    bool transponder = false;
    int navRadios = 0;
    world::Vec3 albedo{1, 1, 1};
    double clipRadius = 0, gravityGradientDamping = 0;
    bool enableFocus = true;  // read by the runtime's focus logic
    world::Vec3 touchdown[3] = {{0, -1, 1}, {-1, -1, -1}, {1, -1, -1}};

    std::vector<world::Tank> tanks;
    std::vector<world::Thruster> thrusters;
    uint32_t thrusterAt[16] = {};  // where a thruster was found last, by its id modulo 16 (checked by id)
    // Changes whenever a thruster leaves the list (the others move up) or a group loses a member.
    uint64_t thrusterLayout = 1;
    std::vector<world::ThrusterGroup> groups;
    uint32_t groupIdAt[8] =
        {};  // where a group was found last by its handle, by its id modulo 8 (checked by id)
    // Where the group of each fixed type was found last (checked by type; a fixed type has one group).
    uint32_t groupAt[THGROUP_ATT_BACK + 1] = {};
    std::vector<world::Attachment> attachments;  // both kinds, creation order
    std::vector<world::Dock> docks;
    std::vector<world::Airfoil> airfoils;
    std::vector<world::DragElement> dragElements;
    std::vector<world::ForceAt> forces;  // AddForce for the next integration

    // Kinematic state, always current (for children and docked members too). Position and velocity
    // relative to the reference body's centre (Earth, or the global origin without bodies), global axes.
    world::Vec3 pos, vel;
    world::Mat3 R;        // global = R * local
    world::Vec3 omega;    // vessel frame
    bool landed = false;  // resting or sliding on the surface
    bool groundContact = false;
    double lng = 0, lat = 0, hdg = 0;  // surface placement while landed
    world::Vec3 slide;                 // horizontal speed relative to the surface (east, north) while landed
    // Speed relative to the surface (east, up, north) at the last touchdown, before the settling took it.
    world::Vec3 touchdownVel;
    bool touchedDown = false;
    bool stateRefused = false;  // the last integration's state was refused (logged once until one is taken)

    std::shared_ptr<world::Superstructure> super;  // docked stack, or null
    bool deleted = false;
    bool airspeedNone = false;                                // test hook: GetShipAirspeedVector reports none
    std::vector<world::DefaultState::DockLine> pendingDocks;  // DOCKINFO until restored
    world::DefaultState::StackLine pendingStack;              // DOCKSTACK until restored
    // Records of the last integration (tests): thrust per thruster (vessel frame) and the forces applied.
    std::vector<world::Vec3> lastThrust;
    std::vector<world::ForceAt> lastForces;
    mutable world::FlightMemo flightMemo;
    world::LandedMemo landedMemo;

    PhysState* parent() const;  // the vessel this one is attached to, or null
    double mass() const;        // empty mass + own propellant
};

// Services the runtime may register. The world calls the runtime's registry directly (logs, lookup,
// thruster deletion, dock callbacks at the boundary), so these are kept for the runtime's set-up only.
struct PhysCallbacks {
    PhysState* (*lookup)(OBJHANDLE h) = nullptr;
    void (*fault)(const char* kind, const std::string& text) = nullptr;
    void (*event)(const char* kind, const std::string& text) = nullptr;
    void (*thrusterDeleted)(PhysState& ps, THRUSTER_HANDLE th) = nullptr;
    void (*dockEvent)(PhysState& ps, int dock, OBJHANDLE mate) = nullptr;
    const char* (*name)(const PhysState& ps) = nullptr;
};
PhysCallbacks& physCallbacks();

// Body handles (tagged values, never equal to a vessel handle) and lookups for the runtime's
// oapiGetObjectByName / oapiGetObjectName.
OBJHANDLE physBodyByName(std::string_view name);
const char* physBodyName(OBJHANDLE h);  // null when h is no live body

// ---- Hooks called by the runtime ---------------------------------------------------------------

// Created before ovcInit (set-up calls work inside the constructor); the runtime sets `iface` once
// ovcInit has returned.
std::unique_ptr<PhysState> physCreate(VesselRec* rec, OBJHANDLE handle);
// The vessel leaves the world: detached from its parent, its children detached (speed 0), undocked.
void physRemove(PhysState& ps);

// World set-up from the environment block: variant "earth", "earth-nosun" or "empty". False for an
// unknown variant (the world stays as it was).
bool physSetWorld(std::string_view variant, double mjd0);
void physSetTime(double mjd);                // current date (set by the step loop and at load)
bool physRemoveBody(std::string_view name);  // test hook
// Integration of every root and superstructure over simdt, drain, contact, children, capture.
// `vessels` in step order; mjdNew is the date at the end of the step.
void physStep(std::span<PhysState* const> vessels, double simdt, double mjdNew);

// Status records (GetStatusEx / DefSetStateEx).
void physGetStatus(const PhysState& ps, VESSELSTATUS2& vs);
void physSetStatus(PhysState& ps, const VESSELSTATUS2& vs);

// Default-state lines. ParseLine returns true when the line's first word is a physical host key
// (STATUS RPOS RVEL AROT VROT POS HEADING PRPLEVEL THLEVEL DOCKINFO EMPTYMASS); NAVMODE is the runtime's.
// A host line it cannot use (a number missing, not finite or out of range, a malformed item) is
// refused: ds.error says why (the first such line only) and nothing of it is taken.
bool physParseLine(world::DefaultState& ds, std::string_view line);
void physApplyDefault(PhysState& ps, const world::DefaultState& ds);
// Docking restore after all blocks are read, the loaded vessels in file order; lookup gives a vessel by
// name (null if none). A stack moves as its member earliest in the file, whose state is kept to the bit;
// returned are the other members whose loaded motion (RVEL, VROT) disagreed with it.
std::vector<PhysState*> physRestoreDocking(std::span<PhysState* const> vessels,
                                           const std::function<PhysState*(std::string_view)>& lookup);
// Writes the default lines in their order; `navmode` is the runtime's NAVMODE text (empty: none),
// written between THLEVEL and DOCKINFO. EMPTYMASS only with writeEmptyMass (classes without module).
void physWriteDefault(const PhysState& ps, std::string_view navmode, bool writeEmptyMass,
                      const std::function<void(std::string_view key, std::string_view value)>& out);

// Records for the test interface: while on, every AddForce call taken by an integration and every
// airfoil coefficient call is kept.
struct PhysForceLog {
    bool on = false;
    std::vector<HostWorld::ForceRecord> records;
    bool airfoilsOn = false;
    std::vector<HostWorld::AirfoilCall> airfoilCalls;
};
PhysForceLog& physForceLog();

// Placement (test hooks and the runner's `place`).
void physPlaceLanded(PhysState& ps, double lng, double lat, double hdg);
void physPlaceFree(PhysState& ps, world::Vec3 pos, world::Vec3 vel, const world::Mat3& R, world::Vec3 omega);

}  // namespace hl
