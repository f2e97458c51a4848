#pragma once
// The physical models the step runs, one file each: propulsion, aerodynamics, gravity, ground and
// propagation. Each exposes one narrow entry; the step (step.cpp) runs them in order.
#include "world/internal.h"

namespace hl::world {

// Loads of one vessel for the step: explicit force and torque (vessel frame), the drag applied
// implicitly along the airflow (its global vector) and the rotational damping per axis.
struct Loads {
    Vec3 F, tau;   // vessel frame, explicit
    Vec3 drag;     // global, applied implicitly along the airflow
    Vec3 rotDamp;  // per axis c * 1/2 rho |u| L^3
};

// Rigid-body state advanced by propagation.
struct Body6 {
    Vec3 pos, vel;
    Mat3 R;
    Vec3 omega;
};

// propulsion.cpp: thrust of the step with the levels in force now (vessel frame, added to F and tau)
// and the propellant drain over dt; p is the ambient pressure.
void thrustAndDrain(PhysState& ps, double dt, double p, Vec3& F, Vec3& tau);

// aerodynamics.cpp: drag elements, cross sections, airfoils and rotational drag added to L;
// dragKick applies the implicit drag of a step (s + k h s^2 = s0 along the air-relative velocity).
// stackRotDrag gives a member's rotational damping (its Loads::rotDamp) as a tensor in the stack frame.
void aeroLoads(PhysState& ps, const Flight& f, Loads& L);
void dragKick(Vec3& vel, Vec3 pos, double k, double h, double mjd);
Mat3 stackRotDrag(const Mat3& memberRot, Vec3 rotDamp);

// gravity.cpp: point-mass acceleration at pos (relative to the body's centre); the gravity-gradient
// torque (vessel frame) on a free body of inertia I (vessel frame, about its centre of gravity) with
// attitude R and rates omega, plus the damping that opposes its rates relative to the local vertical.
Vec3 gravity(Vec3 pos);
Vec3 gravityGradientTorque(Vec3 pos, Vec3 vel, const Mat3& R, const Mat3& I, Vec3 omega, double damping);

// ground.cpp: contact test of a free root after its integration; a docked stack against the ground;
// the step of a landed vessel: true when the loads lift it off (it is then free with the surface
// velocity, and the caller integrates it in this step).
void contact(PhysState& ps, double mjd);
void stackContact(Superstructure& s, Vec3 p0, Vec3 slide0, double dt, double mjd0, double mjd);
bool landedStep(PhysState& ps, double m0, const Loads& L, double dt, double mjd0, double mjd1);

// propagation.cpp: one step of a rigid body under the held loads (Fg global, tau body frame, the
// rotational damping tensor D in the body frame, applied implicitly).
void advance(Body6& b, double mass, const Mat3& I, Vec3 Fg, Vec3 tau, Vec3 dragG, const Mat3& D, double dt,
             double mjd0, double mjd1);
// Finite and within the bounds a scenario can hold, so that its save loads again.
bool finiteBody(const Body6& b);
// The rotation part of advance: R turned in place, the new rates returned.
Vec3 rotate(Mat3& R, Vec3 w, const Mat3& I, Vec3 tau, const Mat3& D, double dt);

}  // namespace hl::world
