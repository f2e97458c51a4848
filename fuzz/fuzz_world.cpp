#include "fuzz_world.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "runtime/lifecycle.h"
#include "runtime/registry.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {
hl::HostWorld* g_host = nullptr;
std::string g_root;

// Only the temporary root goes at exit: the world is left as it is, since the modules' own statics may be
// gone by then.
void Cleanup() {
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

// An extra reference to every module: a world's dlclose then leaves it mapped, and the next world's dlopen
// is only a look-up.
void KeepModulesLoaded(const std::string& root) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(root) / "Modules", ec))
        if (e.path().extension() == ".so") dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
}  // namespace

hl::HostWorld& Host() {
    if (!g_host) {
        g_host = new hl::HostWorld(HL_BUILD_ROOT);
        g_root = g_host->root();
        KeepModulesLoaded(g_root);
        std::atexit(Cleanup);
    }
    return *g_host;
}

const std::string& Root() {
    Host();
    return g_root;
}

void FreshWorld() {
    Host();
    hl::StartWorld(g_root);
}

bool Load(const std::string& text) {
    FreshWorld();
    return Host().loadScenario(text);
}

namespace {
bool Number(const std::string& w, double& d) {
    char* end = nullptr;
    d = std::strtod(w.c_str(), &end);
    return !w.empty() && !*end && std::isfinite(d);
}

bool SameNumber(const std::string& u, const std::string& v) {
    double du, dv;
    if (u == v) return true;
    if (!Number(u, du) || !Number(v, dv)) return false;
    return std::fabs(du - dv) <= 1e-9 * std::max({1.0, std::fabs(du), std::fabs(dv)});
}

// The rotation Rx(a) Ry(b) Rz(c) of an AROT line, by rows.
std::array<double, 9> Rotation(const double deg[3]) {
    const double k = M_PI / 180, a = deg[0] * k, b = deg[1] * k, c = deg[2] * k;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    return {cb * cc,
            -cb * sc,
            sb,
            ca * sc + sa * sb * cc,
            ca * cc - sa * sb * sc,
            -sa * cb,
            sa * sc - ca * sb * cc,
            sa * cc + ca * sb * sc,
            ca * cb};
}

// Attitudes are the same rotation: next to b = +-90 degrees the angles of one rotation made from another's
// (a child's) come apart in their last digits at each save.
bool SameAttitude(const std::string u[3], const std::string v[3]) {
    double du[3], dv[3];
    for (int i = 0; i < 3; ++i)
        if (!Number(u[i], du[i]) || !Number(v[i], dv[i])) return false;
    const std::array<double, 9> ru = Rotation(du), rv = Rotation(dv);
    for (int i = 0; i < 9; ++i)
        if (std::fabs(ru[i] - rv[i]) > 1e-9) return false;
    return true;
}

// A state vector to the last digits of its length: a small component of a long vector (a child's velocity
// across a fast spin of its parent) carries the rounding of the whole.
bool SameVector(const std::string u[3], const std::string v[3]) {
    double du[3], dv[3];
    for (int i = 0; i < 3; ++i)
        if (!Number(u[i], du[i]) || !Number(v[i], dv[i])) return false;
    const double lu = std::hypot(du[0], du[1], du[2]), lv = std::hypot(dv[0], dv[1], dv[2]);
    const double d = std::hypot(du[0] - dv[0], du[1] - dv[1], du[2] - dv[2]);
    return d <= 1e-9 * std::max({1.0, lu, lv});
}

// Same words, numbers equal to the last digits their text carries: a state written as angles and read back
// through a rotation matrix may differ in the last bit.
bool SameSave(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string u, v;
    while (true) {
        const bool more = static_cast<bool>(x >> u);
        if (more != static_cast<bool>(y >> v)) return false;
        if (!more) return true;
        if (u == v && (u == "AROT" || u == "RVEL" || u == "VROT")) {
            std::string au[3], av[3];
            for (int i = 0; i < 3; ++i)
                if (!(x >> au[i]) || !(y >> av[i])) return false;
            const bool sameText = au[0] == av[0] && au[1] == av[1] && au[2] == av[2];
            if (!sameText && !(u == "AROT" ? SameAttitude(au, av) : SameVector(au, av))) return false;
            continue;
        }
        if (!SameNumber(u, v)) return false;
    }
}

// A landed vessel's place comes back exactly: its lines are the same text.
std::vector<std::string> LandedLines(const std::string& save) {
    std::vector<std::string> lines;
    std::istringstream in(save);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "POS" || key == "HEADING") lines.push_back(line);
    }
    return lines;
}
}  // namespace

void CheckSaveIsFixedPoint(const std::string& save) {
    if (!Load(save)) Fail("a save does not load again: " + Host().lastError() + "\n--- save\n" + save);
    const std::string again = Host().saveScenario();
    if (!SameSave(save, again) || LandedLines(save) != LandedLines(again))
        Fail("a save loaded again saves differently\n--- first\n" + save + "--- again\n" + again);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

namespace {
std::map<std::string, long>* g_reached = nullptr;

// To the file FUZZ_REACH names: libFuzzer may have closed the standard outputs.
void PrintReached() {
    std::ofstream out(std::getenv("FUZZ_REACH"), std::ios::trunc);
    for (const auto& [what, count] : *g_reached) out << count << "\t" << what << "\n";
}
}  // namespace

void Reached(const std::string& what) {
    static const bool counting = std::getenv("FUZZ_REACH") != nullptr;
    if (!counting) return;
    if (!g_reached) {
        g_reached = new std::map<std::string, long>;
        std::atexit(PrintReached);
    }
    ++(*g_reached)[what];
}

void ReachedClasses() {
    if (!std::getenv("FUZZ_REACH") || !hl::CurrentWorld()) return;
    for (const auto& r : hl::CurrentWorld()->vessels)
        if (r->alive) Reached("class " + r->className + (r->module ? "" : " (its file alone)"));
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
