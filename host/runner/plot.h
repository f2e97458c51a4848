#pragma once
// The ascent plot: altitude, speed and throttle of one vessel against time, as a PNG.
#include <string>
#include <vector>

#include "win/gdi.h"

namespace hl {

struct PlotSample {
    double time = 0;
    double altitude = 0;  // m
    double speed = 0;     // m/s, relative to the reference body
    double throttle = 0;  // 0..1
};

struct PlotMark {
    double time = 0;
    std::string label;
};

// Three panels over one time axis, with vertical lines at the marks.
hlwin::Surface DrawAscentPlot(const std::string& title, const std::vector<PlotSample>& samples,
                              const std::vector<PlotMark>& marks);
// The same as a PNG file; false when the file cannot be written.
bool WriteAscentPlot(const std::string& path, const std::string& title,
                     const std::vector<PlotSample>& samples, const std::vector<PlotMark>& marks);

}  // namespace hl
