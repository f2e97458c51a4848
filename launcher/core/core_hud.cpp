// Head-up display: status lines, gauges, the stage picture and its blinking, and the sensed acceleration.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core_stage.h"
#include "core_ui.h"
#include "toolkit/bounded_int.h"

namespace {

constexpr double GravityConstant = 6.67259e-11;
constexpr double InverseG = 0.1019367991845056;  // 1 / 9.81
// Within each 0.3 s blink the old frame shows for the first 0.09 s and the new one for the rest.
constexpr double BlinkOldPhase = 0.09;
constexpr double BlinkPeriod = 0.3;
constexpr double BlinkDuration = 2.0;
// Size of one frame in the picture bitmap. Frames lie side by side, so frame 2 starts at column
// 680.
constexpr int FrameWidth = 340;
constexpr int FrameHeight = 255;
constexpr char Hint[] = "[Ctrl+space] - open control dialog";

// Returns the length actually stored, not the longer one vsnprintf reports for cut text. The
// attribute lets the compiler check arguments against the format.
__attribute__((format(printf, 3, 4))) int FormatText(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
    return static_cast<int>(std::strlen(out));
}

void Text(HDC dc, int x, int y, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    if (n > 0) TextOutA(dc, x, y, text, n);
}

// The saved state of the display context and the two fonts; restored and freed however the drawing is left.
class HudDcState {
public:
    // SaveDC runs before anything is selected, so RestoreDC can undo the colours, alignment and
    // background mode set during drawing.
    HudDcState(HDC dc, int height) : dc_(dc), saved_(SaveDC(dc)) {
        bold_ = CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        normal_ = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        previous_ = SelectObject(dc_, bold_);
    }
    ~HudDcState() {
        // The old font goes back first, because a font must not be deleted while it is selected in
        // a device context.
        SelectObject(dc_, previous_);
        if (bold_) DeleteObject(bold_);
        if (normal_) DeleteObject(normal_);
        RestoreDC(dc_, saved_);
    }
    // A copy would free the same fonts and restore the same saved state twice.
    HudDcState(const HudDcState&) = delete;
    HudDcState& operator=(const HudDcState&) = delete;

    HFONT bold() const { return bold_; }
    HFONT normal() const { return normal_; }
    // Bold font, left and top alignment, transparent background.
    void SelectBold() const {
        SelectObject(dc_, bold_);
        SetTextAlign(dc_, TA_LEFT | TA_TOP);
        SetBkMode(dc_, TRANSPARENT);
    }

private:
    HDC dc_;
    int saved_;
    HFONT bold_ = nullptr;
    HFONT normal_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Frame of the stage picture for a stage and payload state; -1 when the stage selects none.
int StageFrame(StageStatus stage, bool payloadAboard) {
    switch (Code(stage)) {
    case 0:
    case Code(StageStatus::OnPad):
        return payloadAboard ? 0 : 5;
    case Code(StageStatus::BoostersAttached):
        return payloadAboard ? 1 : 4;
    case Code(StageStatus::CoreOnly):
        return payloadAboard ? 2 : 3;
    default:
        return -1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Sensed acceleration
// ---------------------------------------------------------------------------------------------------------------

void AccelerationMeter::TakeReference(VESSEL* vessel) {
    referenceBody = vessel->GetSurfaceRef();
    // Mass times the gravitational constant is kept, so later steps need just the distance to get
    // gravity.
    if (referenceBody) referenceGM = oapiGetMass(referenceBody) * GravityConstant;
}

// Call once per step: the previous velocity must be exactly one step old for the difference in
// ComputeAcceleration to hold. The sample count stops at 2, which is all that difference needs.
void AccelerationMeter::Update(double simdt, VESSEL* vessel) {
    stepLength = simdt;
    if (!referenceBody) TakeReference(vessel);
    previousVelocity = velocity;
    if (!referenceBody) return;
    vessel->GetRelativeVel(referenceBody, velocity);
    vessel->GetRelativePos(referenceBody, position);
    if (samples < 2) ++samples;
}

VECTOR3 AccelerationMeter::ComputeAcceleration(VESSEL* vessel) {
    if (!referenceBody) TakeReference(vessel);
    // Without a body, before two velocities have been measured, or without a step there is nothing to
    // measure: the display shows 0 rather than a division by zero.
    const double r = length(position);
    if (!referenceBody || samples < 2 || r <= 0.0 || !(stepLength > 0.0)) return _V(0, 0, 0);
    // The velocity change over the step gives the total acceleration. Gravity is subtracted from
    // it, so free fall reads about 0 and standing on the ground reads about 1 g.
    const VECTOR3 a = (velocity - previousVelocity) / stepLength;
    const VECTOR3 g = position * (-referenceGM / (r * r * r));
    VECTOR3 global;
    vessel->GetGlobalPos(global);
    VECTOR3 local;
    // Global2Local converts points, not directions, so the acceleration is added to the vessel's
    // own position before the conversion.
    vessel->Global2Local(global + (a - g), local);
    return local;
}

double AccelerationMeter::GetG(VESSEL* vessel) { return length(ComputeAcceleration(vessel)) * InverseG; }

// ---------------------------------------------------------------------------------------------------------------
// Stage picture blinking
// ---------------------------------------------------------------------------------------------------------------

void HudPictureBlinker::ShowNow(int frame) {
    visibleSlot = 0;
    restFrame = frame;
}

void HudPictureBlinker::Blink(int frame) {
    newFrame = frame;
    // Ends a continuous blink without a jump: the phase runs on, and totalTimer, held at 0 until
    // now, starts counting the last two seconds.
    if (continuous) {
        continuous = false;
    } else {
        blinking = true;
        phaseTimer = 0;
        totalTimer = 0;
    }
}

// Blinks without a time limit until Blink is called with the final frame.
void HudPictureBlinker::BlinkContinuous(int frame) {
    newFrame = frame;
    continuous = true;
    blinking = true;
    phaseTimer = 0;
    totalTimer = 0;
}

// Slot 0 is the resting frame and slot 1 the new one. At 0.05 s into a period the old frame shows,
// at 0.2 s the new one, and past 0.3 s the period restarts.
void HudPictureBlinker::Update(double simdt) {
    if (!blinking) return;
    phaseTimer += simdt;
    if (!continuous) totalTimer += simdt;
    visibleSlot = phaseTimer < BlinkOldPhase ? 0 : 1;
    if (phaseTimer > BlinkPeriod) {
        visibleSlot = 0;
        phaseTimer = 0;
    }
    // The new frame becomes the resting one when the two seconds are over, so the picture settles
    // on it.
    if (!continuous && totalTimer > BlinkDuration) {
        restFrame = newFrame;
        visibleSlot = 0;
        blinking = false;
    }
}

void CoreStage::ShowStagePicture() {
    const int frame = StageFrame(stageStatus, payloadStatus != PayloadStatus::None);
    // A stage without a frame of its own leaves the present picture in place.
    if (frame >= 0) pictureBlinker.ShowNow(frame);
}

void CoreStage::BlinkStagePicture() {
    // The payload still counts as aboard here, so the frame without it is asked for explicitly and
    // blinks until separation is settled.
    if (payloadStatus == PayloadStatus::Separating) {
        const int frame = StageFrame(stageStatus, false);
        if (frame >= 0) pictureBlinker.BlinkContinuous(frame);
        return;
    }
    const int frame = StageFrame(stageStatus, payloadStatus != PayloadStatus::None);
    if (frame >= 0) pictureBlinker.Blink(frame);
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------------------------

void DrawHudGauge(HDC dc, HFONT font, COLORREF colour, int x, int y, int width, int height, const char* label,
                  double fraction) {
    Rectangle(dc, x, y, x + width, y + height);
    HBRUSH fill = CreateSolidBrush(RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2));
    // The bar lies 2 pixels inside the frame: at width 200 and fraction 0.5 it is 98 pixels long.
    RECT bar{x + 2, y + 2, x + 2 + BoundedInt((width - 4) * fraction), y + height - 2};
    FillRect(dc, &bar, fill);
    DeleteObject(fill);

    SetTextColor(dc, colour);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    char text[64];
    FormatText(text, sizeof text, "%s", label);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    Text(dc, x + 4, y + 2, text);
    FormatText(text, sizeof text, "%d%%", BoundedInt(fraction * 100.0));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    Text(dc, x + width - 4, y + 2, text);
}

void DrawStagePicture(HDC dc, int column, int left, int top, int right, int bottom) {
    const int w = right - left;
    const int h = bottom - top;
    // An empty box would divide by zero below and has nothing to show.
    if (w <= 0 || h <= 0) return;
    int drawW = w;
    int drawH = h;
    // Fits a 4:3 picture into the box, kept at its top left corner: 400 by 150 gives 200 by 150,
    // and 200 by 300 gives 200 by 150.
    if (static_cast<double>(w) / h > 1.3333333333333333)
        drawW = static_cast<int>(std::floor(h * 4.0 / 3.0));
    else
        drawH = static_cast<int>(std::floor(w * 0.75));

    HDC picture = CreateCompatibleDC(dc);
    HDC mask = CreateCompatibleDC(dc);
    HDC work = CreateCompatibleDC(dc);
    HGDIOBJ oldPicture = SelectObject(picture, GetCoreBitmap(CoreBitmap::StagePicture));
    HGDIOBJ oldMask = SelectObject(mask, GetCoreBitmap(CoreBitmap::StageMask));
    // Made from dc, not from work: a new memory context holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP workBitmap = CreateCompatibleBitmap(dc, drawW, drawH);
    HGDIOBJ oldWork = SelectObject(work, workBitmap);
    // When a monochrome mask is copied to colour, its 1 bits take the background colour and its 0
    // bits the text colour, so these must be white and black.
    SetBkColor(work, RGB(255, 255, 255));
    SetTextColor(work, RGB(0, 0, 0));

    // XOR, AND, XOR draws the picture through its mask: where the mask is white the background
    // returns, and where it is black the picture remains. Working on a copy keeps the intermediate
    // colours off the display.
    BitBlt(work, 0, 0, drawW, drawH, dc, left, top, SRCCOPY);
    StretchBlt(work, 0, 0, drawW, drawH, picture, column, 0, FrameWidth, FrameHeight, SRCINVERT);
    StretchBlt(work, 0, 0, drawW, drawH, mask, column, 0, FrameWidth, FrameHeight, SRCAND);
    StretchBlt(work, 0, 0, drawW, drawH, picture, column, 0, FrameWidth, FrameHeight, SRCINVERT);
    BitBlt(dc, left, top, drawW, drawH, work, 0, 0, SRCCOPY);

    // Bitmaps are selected out before the contexts go. The two from GetCoreBitmap are not deleted,
    // as the next drawing asks for them again.
    SelectObject(work, oldWork);
    SelectObject(mask, oldMask);
    SelectObject(picture, oldPicture);
    DeleteObject(workBitmap);
    DeleteDC(work);
    DeleteDC(mask);
    DeleteDC(picture);
}

bool CoreStage::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    const bool result = VESSEL2::clbkDrawHUD(mode, hps, hDC);
    // Checked before HudDcState is built, so an early return leaves the context as the base class
    // left it.
    if (mainStatus == CoreMainStatus::GroundImpact || !hps || !hDC || hps->W <= 0 || hps->H <= 0)
        return result;

    const int W = hps->W;
    const int H = hps->H;
    const double aspect = static_cast<double>(W) / H;
    // Shrinks the vertical layout on wide displays. At 1920 by 1080 the aspect is 1.778 and s is
    // 0.778, which gives y0 = 155, h1 = 300 and a line height L of 20.
    const double s = aspect <= 1.3832 ? 1.0 : 1.3832 / aspect;
    const int x0 = W / 120;
    const int y0 = static_cast<int>(std::floor(H * s / 5.4));
    const int w3 = W / 3;
    const int h1 = static_cast<int>(std::floor(H * s / 2.8));
    const int L = h1 / 15;

    HudDcState state(hDC, L);
    // Read before any colour is changed, so the lines below can return to the display's own
    // colour.
    const COLORREF C = GetTextColor(hDC);
    state.SelectBold();
    const bool idle = IsIdle();
    const bool abortWait =
        prestartStatus == PrestartStatus::AbortWait && flightStatus == FlightStatus::Aborted;
    const COLORREF red = RGB(255, 0, 0);
    char text[256];

    if (!idle) {
        if (abortWait) {
            FormatText(text, sizeof text, "%s", rocketError);
            SetTextColor(hDC, red);
            Text(hDC, x0 + 5, y0 + L, text);
            SetTextColor(hDC, C);
        }
        // Stays empty when the autopilot is off without an error and the engines have cut off;
        // Text then draws nothing.
        text[0] = '\0';
        bool error = false;
        if (autopilotMode == CoreAutopilotMode::Auto) {
            FormatText(text, sizeof text, "AUTOPILOT:  alt. %d km, eq. incl. %3.2f deg", targetAltitudeKm,
                       targetInclinationDeg);
        } else if (!autopilot.IsOk()) {
            FormatText(text, sizeof text, "AUTOPILOT: off, ERROR: %s", autopilotMessage);
            error = true;
        } else if (Code(enginesStatus) < Code(EnginesStatus::Cutoff)) {
            FormatText(text, sizeof text, "AUTOPILOT: off");
        }
        if (error) SetTextColor(hDC, red);
        Text(hDC, x0 + 5, y0 + 2 * L, text);
        SetTextColor(hDC, C);
        FormatText(text, sizeof text, "G-factor: %2.2f", accelerationMeter.GetG(this));
        Text(hDC, x0 + 5, y0 + 3 * L, text);
    }

    Text(hDC, x0, y0 + 6 * L, "CORE:");
    DrawHudGauge(hDC, state.normal(), C, x0, y0 + 7 * L, w3, L + 4, "FUEL", coreFuelFraction);
    // A gauge is L + 4 high, so the first ends at 8 L + 4 and this offset leaves a gap of 2
    // pixels.
    DrawHudGauge(hDC, state.normal(), C, x0, y0 + 8 * L + 6, w3, L + 4, "THRUST", serviceData.coreLevelA);

    // The booster gauges disappear once the stage reaches CoreOnly; the comparison relies on the
    // declared order of StageStatus.
    if (Code(stageStatus) < Code(StageStatus::CoreOnly)) {
        state.SelectBold();
        Text(hDC, x0, y0 + 9 * L + 16, "BOOSTERS:");
        DrawHudGauge(hDC, state.normal(), C, x0, y0 + 10 * L + 16, w3, L + 4, "FUEL", boosterFuelFraction);
        DrawHudGauge(hDC, state.normal(), C, x0, y0 + 11 * L + 22, w3, L + 4, "THRUST",
                     serviceData.boosterLevelA);
    }

    if (!idle) {
        state.SelectBold();
        char line[core::TextSize];
        // While waiting after an abort the timer is left out and the message stands alone.
        if (abortWait)
            FormatText(line, sizeof line, "%s", messageText);
        else
            FormatText(line, sizeof line, "%s   %s", timerText, messageText);
        Text(hDC, W - w3 - x0 + 5, y0 - L, line);
    }

    // The picture takes the right third of the display, and its column is the visible frame number
    // times the frame width.
    DrawStagePicture(hDC, pictureBlinker.VisibleFrame() * FrameWidth, W - w3 - x0, y0, W - x0, y0 + h1);

    // The hint is drawn only while this core has no dialog recorded.
    if (!controlsDialog) {
        SelectObject(hDC, state.normal());
        const double dim = 0.5882352941176471;
        SetTextColor(hDC, RGB(static_cast<int>(GetRValue(C) * dim), static_cast<int>(GetGValue(C) * dim),
                              static_cast<int>(GetBValue(C) * dim)));
        SetTextAlign(hDC, TA_CENTER | TA_TOP);
        Text(hDC, W / 2, H - 4 * L, Hint);
    }
    return result;
}
