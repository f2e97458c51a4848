// The ascent plot, drawn with the stand-in's own surfaces, text and PNG output.
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "win/gdi.h"

namespace hl {

namespace {

// With three panels and two gaps the image is 64 + 3 * 260 + 2 * 30 + 50 = 954 pixels high, and
// the plot area is 1200 - 90 - 30 = 1080 pixels wide. The top margin holds the title, the left one
// the value labels, the bottom one the time labels.
constexpr int kWidth = 1200, kPanelHeight = 260, kTop = 64, kLeft = 90, kRight = 30, kGap = 30, kBottom = 50;
constexpr COLORREF kBlack = RGB(0, 0, 0), kGrey = RGB(200, 200, 200), kDark = RGB(90, 90, 90);

// Points off the surface are dropped here, so callers may draw across the edges. A pixel is three
// bytes, red first, and rows follow one another without padding.
void Plot(hlwin::Surface& s, int x, int y, COLORREF c) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    uint8_t* p = &s.px[(static_cast<size_t>(y) * s.width + x) * 3];
    p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
}

// Integer line stepping with one combined error term, both end points included. Extra width is
// added downwards, so a vertical line stays one pixel wide whatever the width.
void Line(hlwin::Surface& s, int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        for (int w = 0; w < width; ++w) Plot(s, x0, y0 + w, c);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// A round step for about n divisions of the range.
double NiceStep(double range, int n) {
    // For a range of 430 and 10 divisions raw is 43 and mag is 10; 10, 20 and 25 fall short, so
    // the step is 50. The range must be above zero for the logarithm, which DrawAscentPlot sees
    // to.
    double raw = range / n, mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (f * mag >= raw) return f * mag;
    return 10 * mag;
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, std::fabs(v - std::round(v)) < 1e-9 ? "%.0f" : "%.1f", v);
    return buf;
}

}  // namespace

hlwin::Surface DrawAscentPlot(const std::string& title, const std::vector<PlotSample>& samples,
                              const std::vector<PlotMark>& marks) {
    struct Panel {
        const char* name;
        COLORREF colour;
        double (*value)(const PlotSample&);
    };
    const Panel panels[] = {
        {"altitude (km)", RGB(20, 90, 200), [](const PlotSample& p) { return p.altitude / 1000; }},
        {"speed (m/s)", RGB(200, 60, 20), [](const PlotSample& p) { return p.speed; }},
        {"throttle (%)", RGB(20, 150, 60), [](const PlotSample& p) { return p.throttle * 100; }},
    };
    const int n = 3, plotW = kWidth - kLeft - kRight;
    hlwin::Surface s;
    s.width = kWidth;
    s.height = kTop + n * kPanelHeight + (n - 1) * kGap + kBottom;
    s.px.assign(static_cast<size_t>(s.width) * s.height * 3, 255);
    hlwin::FontSpec font;
    font.height = 14;
    hlwin::FontSpec big = font;
    big.height = 18;
    big.weight = 700;
    hlwin::DrawText(s, big, title, kLeft, 8, kBlack);

    double t0 = samples.empty() ? 0 : samples.front().time, t1 = samples.empty() ? 1 : samples.back().time;
    // A single sample gives a span of zero, which X would divide by.
    if (t1 <= t0) t1 = t0 + 1;
    auto X = [&](double t) { return kLeft + static_cast<int>(std::lround((t - t0) / (t1 - t0) * plotW)); };
    double tStep = NiceStep(t1 - t0, 10);

    for (int i = 0; i < n; ++i) {
        const Panel& p = panels[i];
        int top = kTop + i * (kPanelHeight + kGap), bottom = top + kPanelHeight;
        double lo = 0, hi = 0;
        // Both bounds start at 0, so the zero line is part of the axis even when the values lie
        // far from it.
        for (const PlotSample& q : samples) lo = std::min(lo, p.value(q)), hi = std::max(hi, p.value(q));
        if (i == 2) hi = std::max(hi, 100.0);
        if (hi <= lo) hi = lo + 1;
        double vStep = NiceStep(hi - lo, 5);
        // Widening to whole steps puts the curve between the outer grid lines: 0 to 430 with a
        // step of 100 becomes 0 to 500.
        lo = std::floor(lo / vStep) * vStep;
        hi = std::ceil(hi / vStep) * vStep;
        auto Y = [&](double v) {
            return bottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * kPanelHeight));
        };
        // The small margin keeps the top grid line when the repeated additions overshoot hi by a
        // rounding error.
        for (double v = lo; v <= hi + vStep * 1e-6; v += vStep) {
            Line(s, kLeft, Y(v), kLeft + plotW, Y(v), kGrey);
            std::string l = Num(v);
            hlwin::DrawText(s, font, l, kLeft - 8 - hlwin::MeasureText(font, l).width, Y(v) - 8, kDark);
        }
        for (double t = std::ceil(t0 / tStep) * tStep; t <= t1 + 1e-9; t += tStep) {
            Line(s, X(t), top, X(t), bottom, kGrey);
            if (i == n - 1) {
                std::string l = Num(t);
                hlwin::DrawText(s, font, l, X(t) - hlwin::MeasureText(font, l).width / 2, bottom + 6, kDark);
            }
        }
        for (const PlotMark& m : marks) {
            if (m.time < t0 || m.time > t1) continue;
            // Dashes of three pixels with gaps of three.
            for (int y = top; y < bottom; y += 6) Line(s, X(m.time), y, X(m.time), y + 2, kDark);
            // Labels move down 16 pixels per mark index so that neighbours do not overlap, and
            // wrap after ten: index 3 sits 48 pixels down, index 10 is back at the top.
            if (i == 0)
                hlwin::DrawText(s, font, m.label, X(m.time) + 3, top + 2 + 16 * (&m - &marks[0]) % 160,
                                kDark);
        }
        hlwin::FrameBox(s, kLeft, top, kLeft + plotW + 1, bottom + 1, kBlack);
        hlwin::DrawText(s, big, p.name, kLeft, top - 22, p.colour);
        // Starting at 1 means that fewer than two samples draw axes but no curve.
        for (size_t k = 1; k < samples.size(); ++k)
            Line(s, X(samples[k - 1].time), Y(p.value(samples[k - 1])), X(samples[k].time),
                 Y(p.value(samples[k])), p.colour, 2);
    }
    hlwin::DrawText(s, font, "simulated time (s)", kLeft + plotW / 2 - 60, s.height - 22, kBlack);
    return s;
}

bool WriteAscentPlot(const std::string& path, const std::string& title,
                     const std::vector<PlotSample>& samples, const std::vector<PlotMark>& marks) {
    return hlwin::WritePngQueued(DrawAscentPlot(title, samples, marks), path);
}

}  // namespace hl
