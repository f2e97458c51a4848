// The launch-pad block: the ground structure the launcher stands on, with its service mast and smoke streams.
#pragma once

#include "hl/hostapi.h"
#include "launcher/core/launcher_element.h"

// These numbers are what the scenario's FERM line carries, so renumbering them changes what saved
// scenarios mean. A loaded value may lie outside the four: the tests expect 9 to open the mast and
// -2 to leave it still.
enum class MastState : int { Closed = 0, Open = 1, Closing = 2, Opening = 3 };

namespace padblock {
inline constexpr double EmptyMass = 1e7;
inline constexpr double DefaultGroundElevation = 5.68;
// The core's range of the pad height, which it sends the pad block.
inline constexpr double MinGroundElevation = 0.1;
inline constexpr double MaxGroundElevation = 52.0;
// Full travel takes 1 / 0.3, about 3.3 s.
inline constexpr double MastRate = 0.3;  // animation state per second
inline constexpr double CoreSmokeDuration = 15.0;
inline constexpr double BoosterSmokeDuration = 7.0;
inline constexpr int StreamsPerSet = 4;
// Three sets of StreamsPerSet.
inline constexpr int StreamCount = 12;
// High quality needs all 22: six basic components and sixteen single-group rotations.
inline constexpr int MaxMastComponents = 22;
}  // namespace padblock

class LaunchPadBlock : public LauncherElement {
public:
    LaunchPadBlock(OBJHANDLE hVessel, int flightmodel);
    ~LaunchPadBlock() override;
    LaunchPadBlock(const LaunchPadBlock&) = delete;
    LaunchPadBlock& operator=(const LaunchPadBlock&) = delete;

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;

    void Command(int code) override;
    void SetValue(int code, double value) override;

    void UpdateTouchdownPoints();
    void DefineSmokeStreams();
    void LoadMesh();
    void DefineMastAnimation();

    // Stream set s (0 core smoke, 1 and 2 booster smoke), sign combination c: smokeStreams[s * 4 + c].
    PSTREAM_HANDLE smokeStreams[padblock::StreamCount];
    // The streams hold the address of this field, so it must outlive them.
    double coreSmokeLevel;
    double boosterSmokeLevel;
    MGROUP_TRANSFORM* mastComponents[padblock::MaxMastComponents];
    int mastComponentCount;
    int mastAnim;
    double simdt;
    double mastPosition;
    // Seconds since ignition; -1 means idle, and the timer returns to -1 once the duration has
    // passed.
    double coreSmokeTimer;
    double boosterSmokeTimer;
    // The streams sit at half this depth: 5.68 puts them at y = -2.84.
    double groundElevation;
    MastState mastState;
    ATTACHMENTHANDLE hParentAttach;

private:
    ANIMATIONCOMPONENT_HANDLE AddMastComponent(double state0, double state1, MGROUP_TRANSFORM* t,
                                               ANIMATIONCOMPONENT_HANDLE parent = nullptr);
};
