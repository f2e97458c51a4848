/*
 * Holds two text buffers and shows one of them: the temporary text while its flag is set,
 * otherwise the standing text. A negative timer means that nothing is being timed, so the per-step
 * update returns at once. Expiry drops the flag and leaves the temporary text in its buffer.
 * Saving writes one data line and a line for each non-empty text, and loading takes these lines
 * back one at a time.
 */
#include "messager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "scenario_text.h"
#include "toolkit/scenario_line_reader.h"

namespace {
constexpr double MaxTime = ClockLimit;
}  // namespace

Messager::Messager() { Reset(); }

void Messager::Reset() {
    timer = -1.0;
    duration = 3.0;
    temporary = 0;
    standingText[0] = '\0';
    temporaryText[0] = '\0';
}

void Messager::CurrentText(char* out) const {
    CopyText(out, TextSize, temporary ? temporaryText : standingText);
}

void Messager::SetStanding(const char* text) { CopyText(standingText, TextSize, text); }

void Messager::ShowTimed(const char* text, double seconds) {
    CopyText(temporaryText, TextSize, text);
    timer = 0.0;
    temporary = 1;
    duration = seconds;
}

void Messager::ShowUntilCleared(const char* text) {
    CopyText(temporaryText, TextSize, text);
    timer = -1.0;
    temporary = 1;
}

void Messager::Update(double simdt) {
    if (timer < 0.0) return;
    timer += simdt;
    // The comparison is strict: with a duration of 3 and steps of 1 s, the message still stands
    // when the timer reads 3 and goes at the next step, at 4.
    if (timer > duration) {
        temporary = 0;
        timer = -1.0;
    }
}

bool Messager::LoadLine(const char* line, const char* vesselName) {
    if (KeyMatches(line, "MESSAGER_DATA")) {
        // The timer is -1 (not timed) or the time shown so far; both times are bounded as the core's clocks
        // are.
        ScenarioLineReader in(vesselName, line, line + 13);
        // The fields are read in the order Save writes them: flag, timer, duration.
        in.Code(temporary, {0, 1}, "message shown");
        in.Within(timer, -1.0, MaxTime, "message timer");
        in.Within(duration, 0.0, MaxTime, "message duration");
        return true;
    }
    if (KeyMatches(line, "MESSAGER_MSG0")) {
        CopyText(standingText, TextSize, TextAfterKey(line, 13));
        return true;
    }
    if (KeyMatches(line, "MESSAGER_MSG1")) {
        CopyText(temporaryText, TextSize, TextAfterKey(line, 13));
        return true;
    }
    return false;
}

void Messager::Save(FILEHANDLE scn) const {
    oapiWriteScenario_string(scn, "MESSAGER_DATA",
                             LineText("%d %3.2f %3.2f", temporary, timer, duration).c_str());
    if (standingText[0]) oapiWriteScenario_string(scn, "MESSAGER_MSG0", standingText);
    if (temporaryText[0]) oapiWriteScenario_string(scn, "MESSAGER_MSG1", temporaryText);
}
