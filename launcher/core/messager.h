// The core stage's one message line: a standing text and a temporary text that covers it for a time or until
// it is replaced.
#pragma once

#include "hl/hostapi.h"

class Messager {
public:
    static constexpr int TextSize = 80;  // 79 characters and the terminator

    Messager();
    void Reset();
    // Copies the line shown now into out (TextSize bytes).
    void CurrentText(char* out) const;
    const char* CurrentTextPointer() const { return temporary ? temporaryText : standingText; }
    void SetStanding(const char* text);
    void ShowTimed(const char* text, double seconds);
    void ShowUntilCleared(const char* text);
    void Update(double simdt);
    // True when the line is one of the holder's keys.
    // vesselName names the vessel in the refusals of the line.
    bool LoadLine(const char* line, const char* vesselName = "");
    void Save(FILEHANDLE scn) const;

    double timer;
    double duration;
    int temporary;
    char standingText[TextSize];
    char temporaryText[TextSize];
};
