/*
 * Draws a set of measured and analytic filter responses as one SVG document, returned as a string.
 * The entry point at the end stacks legend rows, then level, phase and delay panels, then a strip
 * of phase difference per curve, and derives each position from the one above. Axis objects turn
 * data values into pixels, and grids, curves and marks of a panel share the same ones, which keeps
 * them aligned. Everything drawn is appended to one Svg body, so the order of calls decides what
 * lies on top. Curves are tied to their colours by their index in the list.
 */
#include "measure/response_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <functional>

namespace {

constexpr double width = 1010;
// The margins outside left and right hold the value labels and the rotated axis titles, so a
// longer label needs a wider margin.
constexpr double left = 86;
constexpr double right = 930;
constexpr double panelGap = 62;
constexpr double levelHeight = 150;
constexpr double phaseHeight = 290;
constexpr double delayHeight = 220;
constexpr double stripHeight = 86;  // one difference strip per curve
constexpr double stripGap = 24;

const char* const colours[] = {"#1f5fa8", "#c0392b", "#1e8449", "#7d3c98", "#d35400", "#117a65", "#7b241c", "#2e4053"};

// The attribute lets the compiler check the arguments against the format string, which starts the
// variadic part at argument 2.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // Output beyond 511 characters is cut off. Callers therefore join point lists, labels and the
    // SVG body with + and format just the short pieces around them.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string escaped(const std::string& text) {
    std::string out;
    // One pass over the input, so the & of an entity written here is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The minus sign of typography, not the hyphen.
std::string number(double v) {
    // For text that is read, not for coordinates: the typographic minus is a multi-byte UTF-8
    // character that an SVG attribute would not parse as a sign.
    std::string text = format("%g", v);
    if (!text.empty() && text[0] == '-') text = "\u2212" + text.substr(1);
    return text;
}

// "20", "500", "1k", "2.5k", "20k": frequency tick labels.
std::string hzLabel(double hz) {
    if (hz >= 1000.0) return format("%gk", hz / 1000.0);
    return format("%g", hz);
}

// Maps a data value to a pixel: lo lands on from and hi on to. Value axes pass the panel's bottom
// as from and its top as to, because SVG's y grows downwards. A log axis needs lo, hi and v above
// 0, and hi must differ from lo. Values outside the range are not clamped; they land outside the
// panel.
struct Axis {
    double lo, hi;     // data range
    double from, to;   // pixel range
    bool log;
    double at(double v) const {
        // On a log axis from 20 to 20000, v = 200 gives t = log 10 / log 1000 = 1/3, which between
        // pixels 86 and 930 is about 367.3.
        const double t = log ? std::log(v / lo) / std::log(hi / lo) : (v - lo) / (hi - lo);
        return from + t * (to - from);
    }
};

// A step of 1, 2 or 5 times a power of ten that cuts span into about n parts.
double niceStep(double span, int n) {
    // The step is rounded up, so span takes n steps or fewer. A span of 10.8 with n = 5 gives raw
    // = 2.16 and p = 1; 1 and 2 are too small, so the step is 5. span must be above 0 for the
    // logarithm.
    const double raw = span / n;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= raw) return m * p;
    }
    // Reached if rounding leaves even 10 * p just below raw.
    return 10.0 * p;
}

// Builds the points attribute of a polyline, with value choosing what is plotted over frequency.
std::string polyline(const std::vector<ResponsePoint>& points, const Axis& x, const Axis& y,
                     const std::function<double(const ResponsePoint&)>& value) {
    std::string d;
    for (const ResponsePoint& p : points) {
        double v = value(p);
        // A point without a finite value is left out, and the line then joins its neighbours
        // directly.
        if (!std::isfinite(v)) continue;
        // Keep the path within reach of the clip area on a log axis.
        if (y.log) v = std::max(v, y.lo / 10.0);
        // On the delay's four-decade log axis the clamp to lo / 10 gives t = -0.25, a quarter of
        // the panel height below its bottom edge. Zero or negative delays would otherwise have no
        // usable logarithm.
        d += format("%.2f,%.2f ", x.at(p.hz), y.at(v));
    }
    return d;
}

// Collects SVG elements in drawing order; a later element covers an earlier one.
class Svg {
public:
    // Takes finished markup and does not escape it, so free text has to go through text().
    void add(const std::string& s) { body_ += s; }
    // Only s is escaped. extra holds raw attributes and must start with a space, because it
    // follows directly on the closing quote of font-size.
    void text(double x, double y, const std::string& s, const char* anchor = "middle", double size = 13,
              const char* extra = "") {
        add(format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"%g\"%s>", x, y, anchor, size, extra) +
            escaped(s) + "</text>\n");
    }
    void line(double x1, double y1, double x2, double y2, const char* style) {
        add(format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" %s/>\n", x1, y1, x2, y2, style));
    }
    const std::string& body() const { return body_; }

private:
    std::string body_;
};

const char* const gridMajor = "stroke=\"#c8c8c8\" stroke-width=\"1\"";
const char* const gridMinor = "stroke=\"#ececec\" stroke-width=\"1\"";
const char* const frame = "stroke=\"#333\" stroke-width=\"1.2\"";

// Vertical grid lines and, under the panel when labelled, their frequencies.
void frequencyGrid(Svg& svg, const Axis& x, double top, double bottom, bool labels) {
    // Starts at the power of ten at or below the axis start: for lo = 20 that is 10, whose own
    // line is then skipped as out of range.
    for (double decade = std::pow(10.0, std::floor(std::log10(x.lo))); decade <= x.hi; decade *= 10.0) {
        for (int m = 1; m <= 9; ++m) {
            const double hz = decade * m;
            // The small relative tolerance keeps a line that falls on the edge of the range from
            // being lost to rounding.
            if (hz < x.lo * (1 - 1e-9) || hz > x.hi * (1 + 1e-9)) continue;
            const double px = x.at(hz);
            svg.line(px, top, px, bottom, m == 1 ? gridMajor : gridMinor);
            svg.line(px, bottom, px, bottom + (m == 1 ? 6 : 3), frame);
            if (labels && (m == 1 || m == 2 || m == 5)) svg.text(px, bottom + 20, hzLabel(hz));
        }
    }
}

// Drawn after the grid, so that the border covers the ends of the grid lines.
void panelFrame(Svg& svg, double top, double bottom, const std::string& name, const std::string& axisTitle) {
    svg.add(format("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" %s/>\n", left, top, right - left,
                   bottom - top, frame));
    svg.text(left + 8, top - 10, name, "start", 14, " font-weight=\"bold\"");
    const double mid = (top + bottom) / 2;
    // The rotation centre repeats the text's own position. If the two differed, the title would
    // swing away from the panel's middle.
    svg.text(26, mid, axisTitle, "middle", 13, format(" transform=\"rotate(-90 26 %.1f)\"", mid).c_str());
}

// Horizontal grid and labels for a linear value axis.
void linearValueGrid(Svg& svg, const Axis& y, double step, int minorParts) {
    // The 1e-9 tolerances, here and in last, keep the end lines when a division or the repeated
    // addition is slightly off. For -360 to 0 in steps of 45 this gives nine major lines, both
    // edges included.
    const double first = std::ceil(std::min(y.lo, y.hi) / step - 1e-9) * step;
    const double last = std::max(y.lo, y.hi) + step * 1e-9;
    for (double v = first; v <= last; v += step) {
        // minorParts counts the parts between two major lines, so 2 draws one minor line halfway
        // and 1 draws none.
        for (int k = 1; k < minorParts; ++k) {
            const double m = v + step * k / minorParts;
            if (m < last) svg.line(left, y.at(m), right, y.at(m), gridMinor);
        }
        const double py = y.at(v);
        svg.line(left, py, right, py, gridMajor);
        svg.line(left - 6, py, left, py, frame);
        // Adding up steps can leave a tiny remainder where 0 is meant; it is replaced so that the
        // label reads 0.
        svg.text(left - 10, py + 4.5, number(std::fabs(v) < step * 1e-9 ? 0.0 : v), "end");
    }
}

// Labels on the right for the same grid lines in another unit (the
// group delay in samples beside the one in ms).
void rightLabels(Svg& svg, const Axis& y, const std::vector<double>& at, double factor, const std::string& title) {
    for (double v : at) {
        const double py = y.at(v);
        svg.line(right, py, right + 6, py, frame);
        // The position comes from the value in the axis unit, and only the text is scaled. With a
        // factor of 48, for 48 kHz, the line at 2 ms is labelled 96 samples.
        svg.text(right + 10, py + 4.5, number(v * factor), "start");
    }
    const double mid = (y.from + y.to) / 2;
    const double x = width - 14;
    svg.text(x, mid, title, "middle", 13, format(" transform=\"rotate(90 %.1f %.1f)\"", x, mid).c_str());
}

// The values of a linear grid's major lines.
std::vector<double> linearTicks(const Axis& y, double step) {
    std::vector<double> out;
    // Must stay the same arithmetic as in linearValueGrid, or the right-hand labels drift off the
    // major lines.
    const double first = std::ceil(std::min(y.lo, y.hi) / step - 1e-9) * step;
    const double last = std::max(y.lo, y.hi) + step * 1e-9;
    for (double v = first; v <= last; v += step) out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

void logValueGrid(Svg& svg, const Axis& y) {
    // Relies on y.lo being a power of ten, as delayAxis provides; otherwise the major lines would
    // not fall on decades.
    for (double decade = y.lo; decade <= y.hi * (1 + 1e-9); decade *= 10.0) {
        for (int m = 1; m <= 9; ++m) {
            const double v = decade * m;
            // In the top decade this leaves just the line at y.hi itself.
            if (v > y.hi * (1 + 1e-9)) break;
            const double py = y.at(v);
            svg.line(left, py, right, py, m == 1 ? gridMajor : gridMinor);
            svg.line(left - (m == 1 ? 6 : 3), py, left, py, frame);
            if (m == 1) svg.text(left - 10, py + 4.5, number(v), "end");
        }
    }
}

// The delay axis: linear from 0 when the curves' peaks are of one size, in
// decades down from the largest peak when they differ widely.
Axis delayAxis(const std::vector<PlotCurve>& curves, double top, double bottom) {
    // smallest becomes the lowest of the curves' peaks, not the lowest delay. With no curves it
    // stays infinite, and the ratio below is then 0, which selects the linear axis.
    double smallest = INFINITY, largest = 0.0;
    for (const PlotCurve& c : curves) {
        double peak = 0.0;
        // Measured and analytic points both count, so that the scale has room for the peaks of
        // either.
        for (const auto* pts : {&c.measured, &c.model}) {
            for (const ResponsePoint& p : *pts) {
                if (std::isfinite(p.delayMs)) peak = std::max(peak, p.delayMs);
            }
        }
        smallest = std::min(smallest, peak);
        largest = std::max(largest, peak);
    }
    if (!(largest > 0.0)) largest = 1.0;
    // A curve whose peak is 0 also leads to the log axis, and the first test guards the division.
    if (smallest > 0.0 && largest / smallest < 8.0) {
        // The 1.08 leaves headroom above the peak. A largest peak of 10 ms gives a step of 5 and,
        // rounded up to whole steps, an axis from 0 to 15.
        const double step = niceStep(largest * 1.08, 5);
        return {0.0, std::ceil(largest * 1.08 / step) * step, bottom, top, false};
    }
    // The top is the power of ten at or above the peak plus a tenth, and the axis spans four
    // decades: a peak of 30 ms gives 0.01 to 100.
    const double hi = std::pow(10.0, std::ceil(std::log10(largest * 1.1)));
    return {hi / 1e4, hi, bottom, top, true};
}


// A scale symmetric about 0, in 1-2-5 steps, that holds largest (and a
// floor for curves that are flat).
Axis symmetricAxis(double largest, double floor, double top, double bottom, double* step) {
    // Without the floor a largest of 0 would give a step of 0. The step is handed back so that the
    // caller's grid divides the axis evenly. For example, largest = 0.7 gives a step of 0.5 and an
    // axis from -1 to 1.
    if (!(largest > floor)) largest = floor;
    *step = niceStep(largest * 1.1, 2);
    const double edge = std::ceil(largest * 1.1 / *step) * *step;
    return {-edge, edge, bottom, top, false};
}

// The largest magnitude of a value over a curve's points.
double largestOf(const std::vector<ResponsePoint>& points, const std::function<double(const ResponsePoint&)>& value) {
    double largest = 0.0;
    for (const ResponsePoint& p : points) {
        // The absolute value lets a dip count as much as a peak, as the axis is symmetric.
        // Infinite and NaN values are passed over and cannot spoil the scale.
        const double v = std::fabs(value(p));
        if (std::isfinite(v)) largest = std::max(largest, v);
    }
    return largest;
}

double levelDb(const ResponsePoint& p) {
    // A magnitude of 0 gives minus infinity, which largestOf and polyline both leave out.
    return 20.0 * std::log10(p.magnitude);
}

// Colours repeat after the eighth curve. Legend, curves, marks and strips all ask here with the
// curve's index, which keeps them matched.
const char* colourOf(size_t i) { return colours[i % (sizeof colours / sizeof colours[0])]; }

// Wide and translucent, so that the thin dashed analytic line remains visible on top where the two
// coincide.
std::string measuredStyle(const char* colour, double opacity) {
    return format("fill=\"none\" stroke=\"%s\" stroke-width=\"3\" stroke-opacity=\"%g\" stroke-linejoin=\"round\"",
                  colour, opacity);
}

std::string modelStyle(const char* colour) {
    return format("fill=\"none\" stroke=\"%s\" stroke-width=\"1.3\" stroke-dasharray=\"6 4\"", colour);
}

// clip is the id of an area made with clipArea. An empty modelValue leaves out the dashed lines
// and draws the measured ones nearly opaque.
void curvePaths(Svg& svg, const std::vector<PlotCurve>& curves, const char* clip, const Axis& x, const Axis& y,
                const std::function<double(const ResponsePoint&)>& measuredValue,
                const std::function<double(const ResponsePoint&)>& modelValue) {
    svg.add(format("<g clip-path=\"url(#%s)\">\n", clip));
    for (size_t i = 0; i < curves.size(); ++i) {
        const PlotCurve& c = curves[i];
        const double opacity = modelValue ? 0.45 : 0.9;
        svg.add("<polyline " + measuredStyle(colourOf(i), opacity) + " points=\"" +
                polyline(c.measured, x, y, measuredValue) + "\"/>\n");
        if (modelValue) {
            svg.add("<polyline " + modelStyle(colourOf(i)) + " points=\"" + polyline(c.model, x, y, modelValue) +
                    "\"/>\n");
        }
    }
    svg.add("</g>\n");
}

// Defines the area without drawing anything. Groups refer to it as url(#id), so each id must be
// unique in the document.
void clipArea(Svg& svg, const char* id, double top, double bottom) {
    svg.add(format("<clipPath id=\"%s\"><rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"/></clipPath>\n", id,
                   left, top, right - left, bottom - top));
}

// The legend: a row of entries (a line sample and a text each) centred
// under the title, wrapped into more rows when it is too wide. Returns the
// y of the row after the last.
struct LegendEntry {
    std::string text;
    // Raw SVG attributes for the sample line, in the form Svg::line takes.
    std::string lineStyle;
};

double legendRows(Svg& svg, const std::vector<LegendEntry>& entries, double y) {
    // charWidth is an estimate per byte, not a measured width, so a UTF-8 minus sign counts as
    // three characters. Twenty bytes make an entry 30 + 8 + 144 = 182 px wide; four such entries
    // with gaps take 806 of the 844 px, and a fifth starts a new row.
    constexpr double sample = 30, gap = 8, spacing = 26, charWidth = 7.2;
    // The rows hold pointers into entries, which stays alive and unchanged during the call.
    std::vector<std::vector<const LegendEntry*>> rows(1);
    double rowWidth = 0;
    for (const LegendEntry& e : entries) {
        const double w = sample + gap + charWidth * static_cast<double>(e.text.size());
        // An empty row accepts its entry whatever the width, so an overlong one gets a row to
        // itself instead of wrapping forever.
        if (!rows.back().empty() && rowWidth + spacing + w > right - left) {
            rows.emplace_back();
            rowWidth = 0;
        }
        rowWidth += (rows.back().empty() ? 0 : spacing) + w;
        rows.back().push_back(&e);
    }
    for (const auto& row : rows) {
        double total = 0;
        for (const LegendEntry* e : row) total += sample + gap + charWidth * static_cast<double>(e->text.size());
        total += spacing * static_cast<double>(row.size() - 1);
        double x = (width - total) / 2;
        for (const LegendEntry* e : row) {
            svg.line(x, y - 4.5, x + sample, y - 4.5, e->lineStyle.c_str());
            svg.text(x + sample + gap, y, e->text, "start", 13);
            x += sample + gap + charWidth * static_cast<double>(e->text.size()) + spacing;
        }
        y += 20;
    }
    return y;
}


// Each curve's set Cutoff (a thin line in its colour, and a ring where the
// analytic phase is -180 degrees) and its measured -180 degree point (a dot).
void crossingMarks(Svg& svg, const std::vector<PlotCurve>& curves, const Axis& x, const Axis& phase) {
    // Depends on the phase-area clip that responsePlotSvg defines, and on the same axes as the
    // phase curves.
    svg.add("<g clip-path=\"url(#phase-area)\">\n");
    for (size_t i = 0; i < curves.size(); ++i) {
        const PlotCurve& c = curves[i];
        // Written as a negated comparison so that NaN is skipped too; the log axis has no place
        // for 0 or below.
        if (!(c.cutoffHz > 0.0)) continue;
        const double px = x.at(c.cutoffHz);
        svg.add(format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-width=\"1\" "
                       "stroke-dasharray=\"2 3\"/>\n",
                       px, phase.to, px, phase.from, colourOf(i)));
        svg.add(format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"6.5\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"/>\n", px,
                       phase.at(-180.0), colourOf(i)));
        // Without a usable measured crossing the dot is left out, while the line and ring of the
        // set cutoff remain.
        if (std::isfinite(c.crossingHz) && c.crossingHz > 0.0) {
            svg.add(format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3.2\" fill=\"%s\"/>\n", x.at(c.crossingHz),
                           phase.at(-180.0), colourOf(i)));
        }
    }
    svg.add("</g>\n");
}

std::string crossingText(const PlotCurve& c) {
    // A crossing that is not finite leaves the plain label in the legend.
    if (!std::isfinite(c.crossingHz)) return c.label;
    return c.label + format(" (\u2212180\u00b0 at %.5g Hz)", c.crossingHz);
}

}  // namespace

// Lays the page out from top to bottom and returns the complete document. loHz must be above 0 and
// below hiHz because the frequency axis is logarithmic. rateHz serves to convert delays from ms to
// samples and does not limit the frequencies.
std::string responsePlotSvg(const std::string& title, double loHz, double hiHz, double rateHz,
                            const std::vector<PlotCurve>& curves) {
    Svg svg;
    svg.text(width / 2, 32, title, "middle", 18, " font-weight=\"bold\"");
    std::vector<LegendEntry> legend;
    for (size_t i = 0; i < curves.size(); ++i) legend.push_back({crossingText(curves[i]), measuredStyle(colourOf(i), 0.7)});
    // Each legendRows call returns where the next one starts, so a legend that wraps pushes all
    // panels down and makes the page taller.
    double y = legendRows(svg, legend, 58);
    y = legendRows(svg,
                   {{"measured: the plug-in's impulse response, loaded from its bundle", measuredStyle("#555", 0.45)},
                    {"analytic: bilinear-transformed allpass, prewarped at the cutoff", modelStyle("#555")}},
                   y);
    y = legendRows(svg,
                   {{"dotted line and ring: the Cutoff set (analytic \u2212180\u00b0)", "stroke=\"#555\" stroke-width=\"1\" stroke-dasharray=\"2 3\""},
                    {"dot: measured \u2212180\u00b0", "stroke=\"#555\" stroke-width=\"5\" stroke-linecap=\"round\""}},
                   y);
    const double levelTop = y + 24;
    const double levelBottom = levelTop + levelHeight;
    const double phaseTop = levelBottom + panelGap;
    const double phaseBottom = phaseTop + phaseHeight;
    const double delayTop = phaseBottom + panelGap;
    const double delayBottom = delayTop + delayHeight;
    const double differenceTop = delayBottom + panelGap;
    // At least one strip is reserved, which keeps the height sensible for an empty list. Three
    // curves take 3 * 86 + 2 * 24 = 306 px.
    const double strips = static_cast<double>(std::max<size_t>(curves.size(), 1));
    const double differenceBottom = differenceTop + strips * stripHeight + (strips - 1) * stripGap;
    // The space below the last strip holds the frequency labels and the axis title.
    const double height = differenceBottom + 62;

    const Axis x{loHz, hiHz, left, right, true};
    double largestLevel = 0.0;
    // The measured level alone sets the scale, since the analytic one is drawn as a constant 0 dB.
    for (const PlotCurve& c : curves) largestLevel = std::max(largestLevel, largestOf(c.measured, levelDb));
    double levelStep = 1.0;
    const Axis level = symmetricAxis(largestLevel, 1e-3, levelTop, levelBottom, &levelStep);
    // A fixed range, unlike the other value axes: phase outside -360 to 0 degrees is clipped. It
    // puts -180 at mid-height.
    const Axis phase{-360.0, 0.0, phaseBottom, phaseTop, false};
    const Axis delay = delayAxis(curves, delayTop, delayBottom);

    clipArea(svg, "level-area", levelTop, levelBottom);
    clipArea(svg, "phase-area", phaseTop, phaseBottom);
    clipArea(svg, "delay-area", delayTop, delayBottom);

    // Grids and frames come before the curves so that they lie beneath them. Frequency labels are
    // left to the last strip, as all panels share the x axis.
    frequencyGrid(svg, x, levelTop, levelBottom, false);
    linearValueGrid(svg, level, levelStep, 2);
    panelFrame(svg, levelTop, levelBottom, "Level (an allpass keeps every frequency at 0 dB)", "Level (dB)");

    frequencyGrid(svg, x, phaseTop, phaseBottom, false);
    linearValueGrid(svg, phase, 45.0, 1);
    panelFrame(svg, phaseTop, phaseBottom, "Phase", "Phase (degrees)");

    frequencyGrid(svg, x, delayTop, delayBottom, false);
    const std::string samplesTitle = format("Group delay (samples at %g kHz)", rateHz / 1000.0);
    if (delay.log) {
        logValueGrid(svg, delay);
        std::vector<double> decades;
        // Walks the decades as logValueGrid does, so that the sample labels meet its major lines.
        for (double v = delay.lo; v <= delay.hi * (1 + 1e-9); v *= 10.0) decades.push_back(v);
        rightLabels(svg, delay, decades, rateHz / 1000.0, samplesTitle);
    } else {
        // Normally finds the step delayAxis chose, as the rounded-up top is still within five
        // steps: a top of 15 gives raw = 3 and again 5.
        const double step = niceStep(delay.hi, 5);
        linearValueGrid(svg, delay, step, 2);
        rightLabels(svg, delay, linearTicks(delay, step), rateHz / 1000.0, samplesTitle);
    }
    panelFrame(svg, delayTop, delayBottom, delay.log ? "Group delay (log scale)" : "Group delay", "Group delay (ms)");

    const auto phaseOf = [](const ResponsePoint& p) { return p.phaseDeg; };
    const auto delayOf = [](const ResponsePoint& p) { return p.delayMs; };
    const auto zeroDb = [](const ResponsePoint&) { return 0.0; };
    curvePaths(svg, curves, "level-area", x, level, levelDb, zeroDb);
    curvePaths(svg, curves, "phase-area", x, phase, phaseOf, phaseOf);
    crossingMarks(svg, curves, x, phase);
    curvePaths(svg, curves, "delay-area", x, delay, delayOf, delayOf);

    // The measured minus the analytic phase, one strip per curve with its
    // own scale, so that a high Q's difference does not flatten a low one's.
    // Each is drawn from a copy whose phase is the difference.
    for (size_t i = 0; i < curves.size(); ++i) {
        const double top = differenceTop + static_cast<double>(i) * (stripHeight + stripGap);
        const double bottom = top + stripHeight;
        // A copy, because the caller's curves are const and their phase is overwritten here.
        PlotCurve d = curves[i];
        // Subtracts by index, so both lists must hold the same frequencies in the same order.
        for (size_t k = 0; k < d.measured.size() && k < d.model.size(); ++k) d.measured[k].phaseDeg -= d.model[k].phaseDeg;
        double step = 1.0;
        const Axis scale = symmetricAxis(largestOf(d.measured, phaseOf), 1e-3, top, bottom, &step);
        // The index makes the clip id unique; with a shared id the strips could be clipped to the
        // wrong area.
        const std::string clip = format("difference-area-%u", static_cast<unsigned>(i));
        clipArea(svg, clip.c_str(), top, bottom);
        // Only the bottom strip carries the frequency labels for the whole stack.
        frequencyGrid(svg, x, top, bottom, i + 1 == curves.size());
        linearValueGrid(svg, scale, step, 2);
        svg.add(format("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" %s/>\n", left, top,
                       right - left, bottom - top, frame));
        svg.text(left + 8, top + 16, d.label, "start", 12, format(" fill=\"%s\"", colourOf(i)).c_str());
        svg.add(format("<g clip-path=\"url(#%s)\">\n", clip.c_str()) + "<polyline " + measuredStyle(colourOf(i), 0.9) +
                " points=\"" + polyline(d.measured, x, scale, phaseOf) + "\"/>\n</g>\n");
    }
    svg.text(left + 8, differenceTop - 10, "Phase, measured minus analytic (each curve on its own scale)", "start", 14,
             " font-weight=\"bold\"");
    const double mid = (differenceTop + differenceBottom) / 2;
    svg.text(26, mid, "Difference (degrees)", "middle", 13, format(" transform=\"rotate(-90 26 %.1f)\"", mid).c_str());
    svg.text((left + right) / 2, differenceBottom + 44, "Frequency (Hz)");

    // The white rectangle comes first and so lies behind everything. The body is joined outside
    // format because it would not fit its buffer.
    return format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
                  "font-family=\"sans-serif\" fill=\"#111\">\n"
                  "<rect width=\"%g\" height=\"%g\" fill=\"#ffffff\"/>\n",
                  width, height, width, height, width, height) +
           svg.body() + "</svg>\n";
}
