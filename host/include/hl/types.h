// Basic types of the host interface: vectors, matrices, handles, records and constants.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Defines the vocabulary that the host and its modules share: export macros, vector and matrix
// arithmetic, opaque handles, parameter records, animation transforms and key codes. The
// arithmetic works on plain values and keeps no state, and the compound operators change just
// their left operand. The records are mostly plain structs that hold borrowed pointers, so the
// code that fills them looks after the arrays and strings behind them. Both sides must be built
// with the same field order and enum values, since structs cross the library boundary as raw
// memory.
#define DLLCLBK extern "C" __attribute__((visibility("default")))
// Without extern "C" the exported names keep their C++ mangling, so these functions are found by
// linking against the declaration. DLLCLBK exports have plain C names, which a lookup by string
// such as dlsym needs.
#define OAPIFUNC __attribute__((visibility("default")))

// Fixed widths keep DWORD at 32 bits on 64-bit Linux, where unsigned long has 64.
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef unsigned int UINT;
typedef int BOOL;

// ---------------------------------------------------------------------------
// Vectors and matrices
// ---------------------------------------------------------------------------

struct VECTOR3 {
    double x, y, z;
    // The index is not range-checked: 0 gives x, 1 gives y, and any other value, 2 as well as -1
    // or 7, gives z. Callers keep i within 0 to 2.
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Row-major: m11 m12 m13 / m21 m22 m23 / m31 m32 m33.
struct MATRIX3 {
    double m11, m12, m13;
    double m21, m22, m23;
    double m31, m32, m33;
};

inline VECTOR3 _V(double x, double y, double z) { return VECTOR3{x, y, z}; }
inline MATRIX3 _M(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
                  double m32, double m33) {
    // Aggregate initialisation fills the fields in declaration order, so the arguments run row by
    // row. Reordering the fields of MATRIX3 would silently scramble each matrix built here.
    return MATRIX3{m11, m12, m13, m21, m22, m23, m31, m32, m33};
}
inline MATRIX3 identity3() { return _M(1, 0, 0, 0, 1, 0, 0, 0, 1); }

inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) { return _V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) { return _V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VECTOR3 operator-(const VECTOR3& a) { return _V(-a.x, -a.y, -a.z); }
inline VECTOR3 operator*(const VECTOR3& a, double f) { return _V(a.x * f, a.y * f, a.z * f); }
inline VECTOR3 operator*(double f, const VECTOR3& a) { return _V(a.x * f, a.y * f, a.z * f); }
// No check for f == 0: the components then become infinite or NaN. unit() tests the length before
// it divides.
inline VECTOR3 operator/(const VECTOR3& a, double f) { return _V(a.x / f, a.y / f, a.z / f); }
inline VECTOR3& operator+=(VECTOR3& a, const VECTOR3& b) {
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}
inline VECTOR3& operator-=(VECTOR3& a, const VECTOR3& b) {
    a.x -= b.x;
    a.y -= b.y;
    a.z -= b.z;
    return a;
}
inline VECTOR3& operator*=(VECTOR3& a, double f) {
    a.x *= f;
    a.y *= f;
    a.z *= f;
    return a;
}
// f is taken by value, so v /= v.x divides all three components by the original x, even though x
// is overwritten first.
inline VECTOR3& operator/=(VECTOR3& a, double f) {
    a.x /= f;
    a.y /= f;
    a.z /= f;
    return a;
}

inline double dotp(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The one cross-product formula of the host's frames.
inline VECTOR3 crossp(const VECTOR3& a, const VECTOR3& b) {
    // The order of the operands sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapping
    // them gives (0,0,-1).
    return _V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double length(const VECTOR3& a) { return std::sqrt(dotp(a, a)); }
inline double dist(const VECTOR3& a, const VECTOR3& b) { return length(a - b); }
// A zero vector comes back as zero instead of NaN, so callers that need a real direction must test
// for it. A NaN length also fails the comparison and yields zero. Example: (0,3,4) has length 5
// and gives (0, 0.6, 0.8).
inline VECTOR3 unit(const VECTOR3& a) {
    double l = length(a);
    return l > 0.0 ? a / l : _V(0, 0, 0);
}
inline void normalise(VECTOR3& a) { a = unit(a); }

// Each result component is one matrix row times v. With an attitude matrix R where global = R *
// local, this turns a vessel-frame vector into global axes, and tmul turns it back.
inline VECTOR3 mul(const MATRIX3& m, const VECTOR3& v) {
    return _V(m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
              m.m31 * v.x + m.m32 * v.y + m.m33 * v.z);
}
// Transpose(m) * v.
inline VECTOR3 tmul(const MATRIX3& m, const VECTOR3& v) {
    // Reads the columns of m directly, which saves building transp(m). It undoes mul(m, v) just
    // when m is a pure rotation; with scaling or skew in m the transpose is not the inverse.
    return _V(m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
              m.m13 * v.x + m.m23 * v.y + m.m33 * v.z);
}
// The product applies b first and then a: mul(mul(a, b), v) equals mul(a, mul(b, v)) up to
// rounding. Swapping the arguments generally gives a different rotation.
inline MATRIX3 mul(const MATRIX3& a, const MATRIX3& b) {
    return _M(a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
              a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33, a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
              a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32, a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
              a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
              a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33);
}
inline MATRIX3 transp(const MATRIX3& m) {
    return _M(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33);
}

// ---------------------------------------------------------------------------
// Handles: opaque, never reused.
// ---------------------------------------------------------------------------

typedef struct hl_object_t* OBJHANDLE;  // vessel or celestial body
// Every handle type points to its own incomplete struct, so the compiler rejects a thruster handle
// where a dock handle is expected, and code that sees just this header cannot look inside.
// OBJHANDLE is shared by vessels and bodies, so that distinction has to be made at run time.
typedef struct hl_thruster_t* THRUSTER_HANDLE;
typedef struct hl_thgroup_t* THGROUP_HANDLE;
typedef struct hl_propellant_t* PROPELLANT_HANDLE;
typedef struct hl_attachment_t* ATTACHMENTHANDLE;
typedef struct hl_dock_t* DOCKHANDLE;
typedef struct hl_mesh_t* MESHHANDLE;
typedef struct hl_surface_t* SURFHANDLE;  // texture
typedef struct hl_pstream_t* PSTREAM_HANDLE;
typedef struct hl_animcomp_t* ANIMATIONCOMPONENT_HANDLE;
typedef struct hl_airfoil_t* AIRFOILHANDLE;
typedef struct hl_dragelement_t* DRAGELEMENTHANDLE;
typedef struct hl_file_t* FILEHANDLE;
typedef struct hl_visual_t* VISHANDLE;
typedef struct hl_module_t* HINSTANCE;  // module instance
typedef HINSTANCE HMODULE;

// A forward declaration is enough here, because the airfoil callback below takes the vessel by
// pointer.
class VESSEL;

// ---------------------------------------------------------------------------
// Thruster groups, navigation modes, manual control
// ---------------------------------------------------------------------------

enum THGROUP_TYPE {
    THGROUP_MAIN = 0,
    THGROUP_RETRO = 1,
    THGROUP_HOVER = 2,
    THGROUP_ATT_PITCHUP = 3,
    THGROUP_ATT_PITCHDOWN = 4,
    THGROUP_ATT_YAWLEFT = 5,
    THGROUP_ATT_YAWRIGHT = 6,
    THGROUP_ATT_BANKLEFT = 7,
    THGROUP_ATT_BANKRIGHT = 8,
    THGROUP_ATT_RIGHT = 9,
    THGROUP_ATT_LEFT = 10,
    THGROUP_ATT_UP = 11,
    THGROUP_ATT_DOWN = 12,
    THGROUP_ATT_FORWARD = 13,
    THGROUP_ATT_BACK = 14,
    // Values 15 to 63 have no name here, so a table indexed by group type cannot be sized by
    // counting the enumerators.
    THGROUP_USER = 64
};

// These are plain numbers, not bits: NAVMODE_PROGRADE (3) is not KILLROT combined with HLEVEL, so
// modes must not be joined with OR.
const int NAVMODE_KILLROT = 1;
const int NAVMODE_HLEVEL = 2;
const int NAVMODE_PROGRADE = 3;
const int NAVMODE_RETROGRADE = 4;
const int NAVMODE_NORMAL = 5;
const int NAVMODE_ANTINORMAL = 6;
const int NAVMODE_HOLDALT = 7;

const DWORD MANCTRL_ANYMODE = 4;
const DWORD MANCTRL_ANYDEVICE = 2;

// Mesh visibility modes.
const WORD MESHVIS_NEVER = 0;
const WORD MESHVIS_EXTERNAL = 1;
const WORD MESHVIS_COCKPIT = 2;
// The sum of the external (1) and cockpit (2) bits. Despite its name it leaves out the MESHVIS_VC
// bit (4), which has to be added separately, giving 7.
const WORD MESHVIS_ALWAYS = 3;
const WORD MESHVIS_VC = 4;

// Airfoil lift orientation.
enum AIRFOIL_ORIENTATION { LIFT_VERTICAL = 0, LIFT_HORIZONTAL = 1 };

// Coefficient function of an airfoil: (vessel, angle of attack or slip, Mach, Reynolds number, context,
// lift, moment and drag coefficients out).
typedef void (*AirfoilCoeffFuncEx)(VESSEL* v, double aoa, double M, double Re, void* context, double* cl,
                                   double* cm, double* cd);

// Dock selection for Undock.
const UINT ALLDOCKS = 0xFFFFFFFFu;

// Reserved mesh index: the module's own vertex list.
const UINT LOCALVERTEXLIST = 0xFFFFFFFFu;
// Group list made from a vector array (for LOCALVERTEXLIST components).
#define MAKEGROUPARRAY(x) reinterpret_cast<UINT*>(x)

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Flag bits of VESSELSTATUS2.
const DWORD VS_FUELLIST = 1;     // GetStatusEx fills the propellant list
// Each flag has its own bit, so they combine with OR: asking for both lists is 1 | 2 = 3.
const DWORD VS_THRUSTLIST = 2;   // GetStatusEx fills the thruster list
const DWORD VS_THRUSTRESET = 4;  // applying the record sets every thruster level to 0

// State record of a vessel, used to create one and to read or apply its status. It has no default
// values, so an instance declared without {} holds garbage counts and pointers. There is no
// destructor either: the fuel and thruster arrays belong to whoever allocated them, and a copy of
// the record shares them.
struct VESSELSTATUS2 {
    DWORD version;  // 2
    DWORD flag;
    OBJHANDLE rbody;  // reference body
    int status;       // 0 free, 1 landed
    VECTOR3 rpos;     // position relative to rbody, global axes
    VECTOR3 rvel;     // velocity relative to rbody, global axes
    VECTOR3 vrot;     // angular velocity, vessel frame
    VECTOR3 arot;     // attitude angles (as AROT, radians)
    double surf_lng;  // landed: longitude, latitude, heading (radians)
    double surf_lat;
    double surf_hdg;
    struct FUELSPEC {
        DWORD idx;
        // 0.5 means half full, not half a kilogram.
        double level;  // fill fraction
    };
    DWORD nfuel;
    FUELSPEC* fuel;
    struct THRUSTSPEC {
        DWORD idx;
        double level;
    };
    DWORD nthruster;
    THRUSTSPEC* thruster;
};

// omegab and L are sums measured from the reference direction. The argument of periapsis is omegab
// - theta, and the mean anomaly at epoch is L - omegab. With theta = 0.5 and omegab = 1.2 the
// argument of periapsis is 0.7.
struct ELEMENTS {
    double a;       // semi-major axis
    double e;       // eccentricity
    double i;       // inclination (equatorial)
    double theta;   // longitude of the ascending node
    double omegab;  // longitude of periapsis
    double L;       // mean longitude at epoch
};

// Particle stream record (recorded only).
struct PARTICLESTREAMSPEC {
    DWORD flags;
    double srcsize;
    double srcrate;
    double v0;
    double srcspread;
    double lifetime;
    double growthrate;
    double atmslowdown;
    // The enums are nested in the struct, so outside it their values need the prefix, as in
    // PARTICLESTREAMSPEC::EMISSIVE. Brace initialisers rely on the field order.
    enum LTYPE { EMISSIVE = 0, DIFFUSE = 1 } ltype;
    enum LEVELMAP { LVL_FLAT = 0, LVL_LIN = 1, LVL_SQRT = 2, LVL_PLIN = 3, LVL_PSQRT = 4 } levelmap;
    double lmin, lmax;
    enum ATMSMAP { ATM_FLAT = 0, ATM_PLIN = 1, ATM_PLOG = 2 } atmsmap;
    double amin, amax;
    SURFHANDLE tex;
};

const DWORD BEACONSHAPE_COMPACT = 0;
const DWORD BEACONSHAPE_DIFFUSE = 1;
const DWORD BEACONSHAPE_STAR = 2;

struct BEACONLIGHTSPEC {
    DWORD shape;
    // Position and colour are pointers, not copies, so the vectors must stay alive for as long as
    // the record is read through.
    VECTOR3* pos;
    VECTOR3* col;
    double size;
    double falloff;
    double period;
    double duration;
    double tofs;
    bool active;
};

struct HELPCONTEXT {
    const char* helpfile;
    const char* topic;
    const char* toc;
    const char* index;
};

// Head-up display paint record.
struct HUDPAINTSPEC {
    int W, H;      // pixels
    int CX, CY;    // centre
    // Turns an angle into a screen distance: at 800 pixels per radian, an offset of 0.1 rad lies
    // 80 pixels from the centre.
    double Scale;  // pixels per radian
    int Markersize;
};

// Animation transforms. The host keeps the pointer; the module owns the object until its destructor.
struct MGROUP_TRANSFORM {
    enum TYPE { NULLTRANSFORM, ROTATE, TRANSLATE, SCALE };
    MGROUP_TRANSFORM() : mesh(0), grp(nullptr), ngrp(0) {}
    // Stores the grp pointer without copying the list, so the array must outlive the transform. A
    // local array in a setup function would leave it dangling.
    MGROUP_TRANSFORM(UINT _mesh, UINT* _grp, UINT _ngrp) : mesh(_mesh), grp(_grp), ngrp(_ngrp) {}
    // Must stay virtual, because a derived transform may be deleted through a base pointer.
    virtual ~MGROUP_TRANSFORM() = default;
    // Tells code holding a base pointer which derived struct it has, so that it can cast to it. A
    // new kind of transform needs its own TYPE value and override, or it passes for NULLTRANSFORM.
    virtual TYPE Type() const { return NULLTRANSFORM; }
    UINT mesh;
    // Normally ngrp group indices. When mesh is LOCALVERTEXLIST the pointer comes from
    // MAKEGROUPARRAY and really points to VECTOR3 data, so check mesh before reading it as UINT.
    UINT* grp;
    UINT ngrp;
};

struct MGROUP_ROTATE : public MGROUP_TRANSFORM {
    // ref and axis are copied, so temporaries from _V are fine. The axis is stored as given,
    // without being normalised.
    MGROUP_ROTATE(UINT _mesh, UINT* _grp, UINT _ngrp, const VECTOR3& _ref, const VECTOR3& _axis, float _angle)
        : MGROUP_TRANSFORM(_mesh, _grp, _ngrp), ref(_ref), axis(_axis), angle(_angle) {}
    TYPE Type() const override { return ROTATE; }
    VECTOR3 ref;
    VECTOR3 axis;
    float angle;
};

struct MGROUP_TRANSLATE : public MGROUP_TRANSFORM {
    MGROUP_TRANSLATE(UINT _mesh, UINT* _grp, UINT _ngrp, const VECTOR3& _shift)
        : MGROUP_TRANSFORM(_mesh, _grp, _ngrp), shift(_shift) {}
    TYPE Type() const override { return TRANSLATE; }
    VECTOR3 shift;
};

struct MGROUP_SCALE : public MGROUP_TRANSFORM {
    MGROUP_SCALE(UINT _mesh, UINT* _grp, UINT _ngrp, const VECTOR3& _ref, const VECTOR3& _scale)
        : MGROUP_TRANSFORM(_mesh, _grp, _ngrp), ref(_ref), scale(_scale) {}
    TYPE Type() const override { return SCALE; }
    VECTOR3 ref;
    // One factor per axis: (1,1,1) keeps the size, and (1,2,1) doubles the extent along y.
    VECTOR3 scale;
};

// Mesh material (for transparency through a visual).
struct COLOUR4 {
    float r, g, b, a;
};
// Seventeen consecutive floats: four colours of four, then power.
struct MATERIAL {
    COLOUR4 diffuse;
    COLOUR4 ambient;
    COLOUR4 specular;
    COLOUR4 emissive;
    float power;
};

// Configuration and scenario file modes and roots.
enum FileAccessMode { FILE_IN = 0, FILE_OUT = 1, FILE_APP = 2 };
// Unscoped enum, so short names such as ROOT and CONFIG are taken in every file that includes this
// header.
enum PathRoot { ROOT = 0, CONFIG = 1, SCENARIOS = 2, TEXTURES = 3, TEXTURES2 = 4, MESHES = 5, MODULES = 6 };

// Key codes (keyboard scan-code numbering).
#define OAPI_KEY_ESCAPE 0x01
// For digits 1 to 9 the code is the digit plus one, so 7 is 0x08. Zero breaks the rule: it follows
// 9 at 0x0B.
#define OAPI_KEY_1 0x02
#define OAPI_KEY_2 0x03
#define OAPI_KEY_3 0x04
#define OAPI_KEY_4 0x05
#define OAPI_KEY_5 0x06
#define OAPI_KEY_6 0x07
#define OAPI_KEY_7 0x08
#define OAPI_KEY_8 0x09
#define OAPI_KEY_9 0x0A
#define OAPI_KEY_0 0x0B
#define OAPI_KEY_MINUS 0x0C
#define OAPI_KEY_EQUALS 0x0D
#define OAPI_KEY_BACK 0x0E
#define OAPI_KEY_TAB 0x0F
// Letters follow the keyboard rows, not the alphabet, so a code cannot be computed from a
// character.
#define OAPI_KEY_Q 0x10
#define OAPI_KEY_W 0x11
#define OAPI_KEY_E 0x12
#define OAPI_KEY_R 0x13
#define OAPI_KEY_T 0x14
#define OAPI_KEY_Y 0x15
#define OAPI_KEY_U 0x16
#define OAPI_KEY_I 0x17
#define OAPI_KEY_O 0x18
#define OAPI_KEY_P 0x19
#define OAPI_KEY_RETURN 0x1C
#define OAPI_KEY_LCONTROL 0x1D
#define OAPI_KEY_A 0x1E
#define OAPI_KEY_S 0x1F
#define OAPI_KEY_D 0x20
#define OAPI_KEY_F 0x21
#define OAPI_KEY_G 0x22
#define OAPI_KEY_H 0x23
#define OAPI_KEY_J 0x24
#define OAPI_KEY_K 0x25
#define OAPI_KEY_L 0x26
#define OAPI_KEY_LSHIFT 0x2A
#define OAPI_KEY_Z 0x2C
#define OAPI_KEY_X 0x2D
#define OAPI_KEY_C 0x2E
#define OAPI_KEY_V 0x2F
#define OAPI_KEY_B 0x30
#define OAPI_KEY_N 0x31
#define OAPI_KEY_M 0x32
#define OAPI_KEY_RSHIFT 0x36
#define OAPI_KEY_SPACE 0x39
// The highest code here, 157 in decimal, so a key buffer tested for it needs at least 158 entries.
#define OAPI_KEY_RCONTROL 0x9D

// The top bit of the key's byte marks it as held: 0x80 counts as down, 0x01 does not.
#define KEYDOWN(buf, key) (((buf)[key] & 0x80) != 0)
#define KEYMOD_LSHIFT(buf) (((buf)[OAPI_KEY_LSHIFT] & 0x80) != 0)
#define KEYMOD_RSHIFT(buf) (((buf)[OAPI_KEY_RSHIFT] & 0x80) != 0)
// buf may be evaluated twice, once for each side, so pass a plain array and no expression with
// side effects.
#define KEYMOD_SHIFT(buf) (KEYMOD_LSHIFT(buf) || KEYMOD_RSHIFT(buf))
#define KEYMOD_LCONTROL(buf) (((buf)[OAPI_KEY_LCONTROL] & 0x80) != 0)
#define KEYMOD_RCONTROL(buf) ((((buf)[OAPI_KEY_RCONTROL]) & 0x80) != 0)
#define KEYMOD_CONTROL(buf) (KEYMOD_LCONTROL(buf) || KEYMOD_RCONTROL(buf))

// Rounded to 15 significant digits, about 3e-15 below the closest double to pi, so compare angles
// with a tolerance.
const double PI = 3.14159265358979;
// Multiply degrees by RAD and radians by DEG: 90 * RAD is about 1.5708.
const double RAD = 0.017453292519943278;  // one degree in radians
const double DEG = 57.295779513082323;    // one radian in degrees
// Astronomical unit in metres.
const double AU = 149597870690.95932;
// Gravitational constant in SI units. GGRAV * M / r² with 5.97e24 kg and 6.371e6 m gives about
// 9.81 m/s².
const double GGRAV = 6.67259e-11;
