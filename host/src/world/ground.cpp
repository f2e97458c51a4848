// Ground: contact, settling, the landed step and friction.
#include <algorithm>
#include <cmath>

#include "world/models.h"

namespace hl::world {

namespace {

void settle(PhysState& ps, double mjd) {
    Vec3 n, a;
    double d;
    touchdownPlane(ps, n, d, a);
    Vec3 up = unit(ps.pos);
    Vec3 ng = ps.R * n;
    Vec3 ax = cross(ng, up);
    double sn = len(ax), cs = dot(ng, up);
    if (sn > 1e-15)
        ps.R = orthonormalise(axisRotation(ax / sn, std::atan2(sn, cs)) * ps.R);
    else if (cs < 0)
        ps.R = axisRotation(unit(cross(ng, Vec3{1, 0, 0}) + cross(ng, Vec3{0, 0, 1})), M_PI) * ps.R;
    double lng, lat, rad;
    equPos(ps.pos, mjd, lng, lat, rad);
    Mat3 H = horizonFrame(ps.pos, mjd);
    Vec3 rel = tmul(H, ps.vel - surfaceVelocity(ps.pos, mjd));
    ps.touchdownVel = rel;
    ps.touchedDown = true;
    ps.slide = {rel.x, rel.z, 0};
    ps.omega = {};
    ps.landed = true;
    ps.groundContact = true;
    placeLanded(ps, lng, lat, headingOf(ps), mjd);
}

}  // namespace

// Contact test of a free root after its integration.
void contact(PhysState& ps, double mjd) {
    const Body* e = world().earthBody();
    if (!e) {
        ps.groundContact = false;
        return;
    }
    double hmin = 1e300;
    for (const Vec3& p : ps.touchdown) hmin = std::min(hmin, len(ps.pos + ps.R * p) - e->radius);
    if (hmin > 0.001) {
        ps.groundContact = false;
        return;
    }
    Vec3 up = unit(ps.pos);
    double vup = dot(ps.vel - surfaceVelocity(ps.pos, mjd), up);
    if (vup <= 0) {
        settle(ps, mjd);
        return;
    }
    if (hmin < 0) ps.pos += up * (-hmin);
    ps.groundContact = true;
}

// A docked stack against the ground: the lowest touchdown point of its members is held at the surface,
// the downward speed and the rotation relative to the surface are removed and friction brakes the sliding.
// Stacks have no resting state of their own. p0 is the centre of gravity as the integration started, at
// mjd0, with the speed over the ground slide0.
void stackContact(Superstructure& s, Vec3 p0, Vec3 slide0, double dt, double mjd0, double mjd) {
    const Body* e = world().earthBody();
    double hmin = 1e300, mu = 0;
    for (const auto& mb : s.members) {
        mu = std::max(mu, std::max(mb.ps->muLng, mb.ps->muLat));
        if (e)
            for (const Vec3& p : mb.ps->touchdown)
                hmin = std::min(hmin, len(mb.ps->pos + mb.ps->R * p) - e->radius);
    }
    bool touch = e && hmin <= 0.001;
    if (touch) {
        Vec3 up = unit(s.pos);
        if (hmin < 0) s.pos += up * (-hmin);
        Vec3 ground = surfaceVelocity(s.pos, mjd);
        Vec3 rel = s.vel - ground;
        double vup = dot(rel, up);
        if (vup < 0) rel -= up * vup;
        // No rotation relative to the surface: the stack turns with the Earth.
        s.omega = tmul(s.R, northPole(mjd)) * rotationRate();
        Vec3 hor = rel - up * dot(rel, up);
        double mug = mu * world().gm() / dot(s.pos, s.pos);
        double sh = len(hor), dv = mug * dt;
        if (sh <= dv) {
            // Friction holds it within the step: over the surface it moves by the distance of its braking
            // slide only, not by what the step's loads (the Earth's turn among them) would add.
            rel -= hor;
            double s0 = len(slide0);
            double t = std::min(dt, mug > 0 ? s0 / mug : dt);
            Vec3 rest = earthFixedFrame(mjd) * tmul(earthFixedFrame(mjd0), p0);
            Vec3 off = s.pos - rest;
            s.pos -= off - up * dot(off, up);
            if (s0 > 0) s.pos += slide0 * (t - 0.5 * mug * t * t / s0);
            ground = surfaceVelocity(s.pos, mjd);
        } else {
            rel -= hor * (dv / sh);
        }
        s.vel = ground + rel;
        s.placeMembers();
    }
    for (auto& mb : s.members) mb.ps->groundContact = touch;
}

bool landedStep(PhysState& ps, double m0, const Loads& L, double dt, double mjd0, double mjd1) {
    const Body* e = world().earthBody();
    if (!e) {
        ps.landed = false;
        return false;
    }
    Vec3 up = unit(ps.pos);
    double r = len(ps.pos);
    Vec3 Fg = ps.R * L.F;
    if (dot(Fg, up) > m0 * world().gm() / (r * r)) {
        // Lift-off: free flight from the surface velocity with this step's acceleration.
        Mat3 H = horizonFrame(ps.pos, mjd0);
        ps.vel = surfaceVelocity(ps.pos, mjd0) + H * Vec3{ps.slide.x, 0, ps.slide.y};
        ps.landed = false;
        ps.slide = {};
        return true;
    }
    // Friction opposes the slide as a whole (so it stays straight), with the coefficient of its
    // direction: mu = |(mu_lng cos a, mu_lat sin a)| for a slide at angle a to the heading axis.
    if (ps.slide.x != 0 || ps.slide.y != 0) {
        double g = world().gm() / (r * r);
        Vec3 hd{std::sin(ps.hdg), std::cos(ps.hdg), 0}, lt{std::cos(ps.hdg), -std::sin(ps.hdg), 0};
        double speed = std::hypot(ps.slide.x, ps.slide.y);
        double ca = (ps.slide.x * hd.x + ps.slide.y * hd.y) / speed,
               sa = (ps.slide.x * lt.x + ps.slide.y * lt.y) / speed;
        double mu = std::hypot(ps.muLng * ca, ps.muLat * sa);
        // Move by the distance the braking slide covers in the step (to its stop when that comes first),
        // so that it ends at v0^2 / (2 mu g) at every step length.
        double dv = mu * g * dt;
        double t = speed <= dv ? speed / (mu * g) : dt;
        double along = t - 0.5 * mu * g * t * t / speed;  // the distance over the starting speed
        ps.lat += ps.slide.y * along / r;
        double cl = std::cos(ps.lat);
        if (std::abs(cl) > 1e-9) ps.lng += ps.slide.x * along / (r * cl);
        ps.lat = std::clamp(ps.lat, -M_PI / 2, M_PI / 2);
        ps.lng = std::remainder(ps.lng, 2 * M_PI);
        ps.slide = speed <= dv ? Vec3{} : ps.slide * ((speed - dv) / speed);
    }
    placeLanded(ps, ps.lng, ps.lat, ps.hdg, mjd1);
    ps.groundContact = true;
    return false;
}

}  // namespace hl::world
