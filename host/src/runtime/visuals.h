#pragma once
// Recorded visuals of one vessel: meshes, animations, exhausts, particle streams, beacons, views.
// Nothing is drawn; tests read these records.
#include <map>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace hl {

struct MeshSlot {
    MESHHANDLE mesh = nullptr;
    std::string name;  // normalised mesh name
    VECTOR3 ofs{0, 0, 0};
    bool filePresent = false;
    bool deleted = false;
    WORD visibility = MESHVIS_EXTERNAL;
    static constexpr size_t kHistory = 16;
    std::vector<std::pair<double, WORD>>
        visHistory;  // (time, mode) of the last kHistory changes, oldest first
};

struct AnimComponent {
    uint64_t id = 0;
    UINT anim = 0;
    double state0 = 0, state1 = 1;
    MGROUP_TRANSFORM* trans = nullptr;  // the module's object
    uint64_t parent = 0;                // component id, 0 = none
    // As given at creation.
    MGROUP_TRANSFORM::TYPE kind = MGROUP_TRANSFORM::NULLTRANSFORM;
    UINT mesh = 0;
    std::vector<UINT> groups;  // empty for a local vertex list
    VECTOR3 ref{0, 0, 0}, axis{0, 0, 0}, shift{0, 0, 0}, scale{1, 1, 1};
    double angle = 0;
    std::vector<VECTOR3> vertices0;  // local vertex list: the values at creation
};

// The last N entries, oldest first, in a fixed ring: adding one moves none of the others.
template <class T, size_t N>
class RecentRing {
public:
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const T& operator[](size_t k) const { return ring_[(head_ + k) % N]; }
    const T& back() const { return (*this)[n_ - 1]; }
    void push(const T& v) {
        ring_[(head_ + n_) % N] = v;
        if (n_ < N)
            ++n_;
        else
            head_ = (head_ + 1) % N;
    }

private:
    T ring_[N] = {};
    size_t head_ = 0, n_ = 0;
};

struct Animation {
    // Changes kept in the recent history; the record stays this size over a flight of any length.
    static constexpr size_t kHistory = 16;
    double initial = 0;
    double state = 0;
    RecentRing<std::pair<double, double>, kHistory> history;  // (time, state) of the last changes
    std::vector<uint64_t> components;
};

struct ExhaustRec {
    UINT id = 0;
    THRUSTER_HANDLE thruster = nullptr;
    double length = 0, width = 0, lofs = 0;
    bool explicitPos = false;
    VECTOR3 pos{0, 0, 0}, dir{0, 0, 0};
    SURFHANDLE tex = nullptr;
    bool deleted = false;
};

struct StreamRec {
    uint64_t id = 0;
    bool exhaust = false;  // follows a thruster's level
    THRUSTER_HANDLE thruster = nullptr;
    PARTICLESTREAMSPEC spec{};
    bool hasSpec = false;
    VECTOR3 pos{0, 0, 0}, dir{0, 0, 0};
    double* level = nullptr;  // particle streams: read through the pointer
    bool deleted = false;
};

struct VisualState {
    std::vector<MeshSlot> meshes;
    std::vector<Animation> animations;
    std::map<uint64_t, AnimComponent> components;
    size_t localLists = 0;  // components moving a local vertex list
    std::vector<ExhaustRec> exhausts;
    UINT nextExhaust = 1;
    std::vector<StreamRec> streams;
    std::vector<BEACONLIGHTSPEC*> beacons;
    // A view opened by a test: mesh 0 of the visual has these materials.
    bool viewOpen = false;
    VISHANDLE visual = nullptr;
    MESHHANDLE viewMesh = nullptr;
    std::vector<MATERIAL> viewMaterials;
};

// The current level of a stream (exhaust streams: their thruster's level).
double StreamLevel(const VESSEL* v, const StreamRec& s);

// Test hooks.
void OpenView(OBJHANDLE vessel, int materials);
void CloseView(OBJHANDLE vessel);

// Global mesh placeholders (for the whole process) and textures (per world).
struct GlobalMesh {
    MESHHANDLE handle = nullptr;
    std::string name;  // normalised
    std::string file;  // as the module gave it, looked up in the world that adds the mesh
};
const std::vector<GlobalMesh>& GlobalMeshes();
void ResetVisualGlobals();

}  // namespace hl
