/*
 * Works out which sensor mode and crop a camera run uses, and which part of the frame each zoom
 * step shows. ChooseZoomModeTable maps a situation to a mode, a crop size and a step count, which
 * FirstWord and SecondWord pack into bit fields. Separately, ZoomArea derives view rectangles from
 * a few anchor rows, and CropSize scales those to a given frame and rounds them. Rectangles
 * include their right and bottom edges, so widths and heights carry a + 1. Everything is computed
 * from constants and arguments, with no shared state.
 */
#include "capture/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace capture {

namespace {

struct ModeSize {
    ce::LONG width;
    ce::LONG height;
};
// SensorModeSize uses the mode number as the index, so the order of the rows matters: row 0 is
// 1600 x 1200 and row 12 is 2592 x 1944.
constexpr ModeSize kSensorModes[kSensorModeCount] = {
    {1600, 1200}, {1280, 960}, {640, 480}, {320, 240},   {160, 120},  {352, 288},  {176, 144},
    {128, 96},    {800, 600},  {1024, 768}, {2048, 1536}, {400, 400}, {2592, 1944}};

// Rows the tables are known by; the rows between two of them narrow the view by the same factor
// each step, so the zoom feels even.
struct AnchorRow {
    int step;
    CamRect area;
};
// Steps must start at 0 and rise strictly, because Interpolated searches upwards and divides by
// the gap between two rows.
const AnchorRow kMainAnchors[] = {{0, {0, 0, 2591, 1943}},
                                  {1, {30, 36, 2561, 1933}},
                                  {10, {268, 201, 2323, 1742}},
                                  {21, {498, 388, 2091, 1581}},
                                  {51, {846, 637, 1758, 1322}}};
const AnchorRow kMainWideAnchors[] = {{0, {0, 0, 2591, 1551}}, {51, {837, 689, 1768, 1270}}};

// The main table's width and height at a step, from its anchors.
template <std::size_t N>
CamRect Interpolated(const AnchorRow (&anchors)[N], int step) {
    step = std::clamp(step, 0, anchors[N - 1].step);
    for (std::size_t i = 0; i < N; ++i) {
        // Anchors are returned untouched, even where they are off centre: step 1 leaves 36 rows
        // above and 10 below. Only the steps between anchors are centred.
        if (anchors[i].step == step) return anchors[i].area;
    }
    // The search ends because step was clamped to the last anchor; starting at 1 keeps upper - 1
    // valid.
    std::size_t upper = 1;
    while (anchors[upper].step < step) ++upper;
    const AnchorRow& a = anchors[upper - 1];
    const AnchorRow& b = anchors[upper];
    const double t = static_cast<double>(step - a.step) / (b.step - a.step);
    const auto side = [t](ce::LONG from, ce::LONG to) {
        // Interpolates by ratio, not by difference. Main step 36 is halfway between 21 and 51, so
        // its width is the root of 1594 * 913, or 1206, and its height is 905. Centred, that gives
        // left 693 and top 519.
        return static_cast<ce::LONG>(std::lround(from * std::pow(static_cast<double>(to) / from, t)));
    };
    const ce::LONG w = side(InclusiveWidth(a.area), InclusiveWidth(b.area));
    const ce::LONG h = side(InclusiveHeight(a.area), InclusiveHeight(b.area));
    const ce::LONG frameW = InclusiveWidth(anchors[0].area);
    const ce::LONG frameH = InclusiveHeight(anchors[0].area);
    const ce::LONG left = (frameW - w) / 2;
    const ce::LONG top = (frameH - h) / 2;
    return {left, top, left + w - 1, top + h - 1};
}

// The second camera's view follows the main one's, scaled to its VGA frame.
CamRect Scaled(const CamRect& main, ce::LONG mainW, ce::LONG mainH, ce::LONG w, ce::LONG h) {
    // Multiplying before dividing keeps the fraction: main step 21 is 1594 wide, and 1594 * 640 /
    // 2592 gives 393. The result is centred afresh, so an off-centre main area does not carry
    // over.
    const ce::LONG sw = InclusiveWidth(main) * w / mainW;
    const ce::LONG sh = InclusiveHeight(main) * h / mainH;
    const ce::LONG left = (w - sw) / 2;
    const ce::LONG top = (h - sh) / 2;
    return {left, top, left + sw - 1, top + sh - 1};
}

constexpr ZoomModeTable Table(int mode, ce::LONG w, ce::LONG h, int steps) { return {mode, w, h, steps}; }

// The order of the tests decides: outside the still profile kind is not looked at, and kind 3 wins
// over every size code.
ZoomModeTable PreviewTable(const ZoomSituation& s) {
    const ce::DWORD kind = s.kind;
    if (!s.stillProfile) {
        if (!s.secondCamera) return Table(SENSOR_1280x960, 640, 480, 21);
        return Table(SENSOR_640x480, 640, 480, s.sizeCode == 2 || s.sizeCode == 0x10 ? 22 : 21);
    }
    if (kind == 3) {
        return s.secondCamera ? Table(SENSOR_640x480, 640, 480, 22) : Table(SENSOR_1280x960, 320, 240, 52);
    }
    if (kind == 2 && s.secondCamera) return Table(SENSOR_640x480, 320, 240, 1);
    if (s.sizeCode == 8 || s.sizeCode == 0x20) {
        return s.secondCamera ? Table(SENSOR_640x480, 640, 480, 21) : Table(SENSOR_1280x960, 1280, 960, 21);
    }
    if (s.secondCamera) return s.wide ? Table(SENSOR_640x480, 320, 192, 22) : Table(SENSOR_640x480, 640, 480, 22);
    // Zooms ending at step 21 or earlier get the larger crop; longer ones get 320 pixels across.
    // Both tables have 52 steps.
    if (s.zoomLast <= 21) return s.wide ? Table(SENSOR_1280x960, 640, 384, 52) : Table(SENSOR_1280x960, 640, 480, 52);
    return s.wide ? Table(SENSOR_1280x960, 320, 192, 52) : Table(SENSOR_1280x960, 320, 240, 52);
}

ZoomModeTable StillTable(const ZoomSituation& s) {
    const ce::DWORD size = s.sizeCode;
    if (s.kind == 3) {
        if (s.secondCamera) return Table(SENSOR_640x480, 640, 480, 1);
        return Table(SENSOR_2592x1944, 2592, 1944, size == 0x40 ? 22 : 52);
    }
    if (s.servingDataType2 && s.secondCamera) return Table(SENSOR_640x480, 320, 240, 1);
    // Tested before the size codes and whichever camera is in use, so kinds 6 and 7 always get
    // this table unless the line above has answered.
    if (s.kind == 6 || s.kind == 7) return Table(SENSOR_2592x1944, 2592, 1944, 52);
    if (size == 4 || size == 0x10) {
        return s.secondCamera ? Table(SENSOR_640x480, 640, 480, 22) : Table(SENSOR_2592x1944, 2592, 1944, 52);
    }
    if (size == 0x40) {
        return s.secondCamera ? Table(SENSOR_640x480, 640, 480, 22) : Table(SENSOR_2592x1944, 2592, 1944, 22);
    }
    if (size == 8) return s.secondCamera ? Table(SENSOR_640x480, 576, 480, 1) : Table(SENSOR_1280x960, 1280, 960, 21);
    if (size == 0x20) {
        return s.secondCamera ? Table(SENSOR_640x480, 352, 288, 1) : Table(SENSOR_1280x960, 1280, 960, 21);
    }
    if (size == 0x80 || size == 0x200 || size == 0x400 || size == 0x800) {
        return Table(SENSOR_2592x1944, 2592, 1944, 22);
    }
    // A code no row names: the full frame, as the common sizes take it.
    return s.secondCamera ? Table(SENSOR_640x480, 640, 480, 22) : Table(SENSOR_2592x1944, 2592, 1944, 52);
}

ZoomModeTable VideoTable(const ZoomSituation& s) {
    if (!s.secondCamera) return Table(SENSOR_1280x960, 1280, 960, 21);
    if (s.sizeCode == 2 || s.sizeCode == 0x10) return Table(SENSOR_640x480, 640, 480, 21);
    return Table(SENSOR_640x480, 576, 480, 1);
}

// Multiple of `unit` nearest to value, a half rounding up.
ce::LONG RoundTo(ce::LONG value, ce::LONG unit) {
    // With a unit of 16, 23 becomes 16 while 24, exactly half way, becomes 32. Meant for values of
    // 0 and up, where the remainder is not negative.
    const ce::LONG rest = value % unit;
    return rest < unit / 2 ? value - rest : value - rest + unit;
}

}  // namespace

CamSize SensorModeSize(int mode) {
    // An unknown mode gives 0 x 0, which callers can test for.
    if (mode < 0 || mode >= kSensorModeCount) return {0, 0};
    return {kSensorModes[mode].width, kSensorModes[mode].height};
}

// Bits 0-6 hold the step, 7-10 the mode and 11-22 the crop width. Step 5, mode 1 and width 1280
// give 0x280085. The masks keep an oversized value from spilling into the next field.
ce::DWORD ZoomModeTable::FirstWord(int step) const {
    return (static_cast<ce::DWORD>(step) & 0x7F) | ((static_cast<ce::DWORD>(sensorMode) & 0xF) << 7) |
           ((static_cast<ce::DWORD>(cropWidth) & 0xFFF) << 11);
}

// The height has its own word: 23 bits of the first are taken, and 12 more would not fit in 32.
ce::DWORD ZoomModeTable::SecondWord() const { return static_cast<ce::DWORD>(cropHeight) & 0xFFF; }

ZoomModeTable ChooseZoomModeTable(const ZoomSituation& situation) {
    switch (situation.run) {
        case DriverRun::Preview: return PreviewTable(situation);
        case DriverRun::Still: return StillTable(situation);
        case DriverRun::Video: return VideoTable(situation);
    }
    // Reached only by a value that matches none of the cases.
    return PreviewTable(situation);
}

int ZoomAreaRows(ZoomAreaTable table) {
    return table == ZoomAreaTable::Main || table == ZoomAreaTable::MainWide ? 52 : 22;
}

CamRect ZoomArea(ZoomAreaTable table, int step) {
    // Steps outside the table stop at its ends, so the second camera's views never go past main
    // step 21.
    step = std::clamp(step, 0, ZoomAreaRows(table) - 1);
    switch (table) {
        case ZoomAreaTable::Main: return Interpolated(kMainAnchors, step);
        case ZoomAreaTable::MainWide: return Interpolated(kMainWideAnchors, step);
        // The scale comes from the full main frame, so step 0 gives exactly 640 x 480.
        case ZoomAreaTable::Second: return Scaled(Interpolated(kMainAnchors, step), 2592, 1944, 640, 480);
        case ZoomAreaTable::SecondWide:
            return Scaled(Interpolated(kMainWideAnchors, step), 2592, 1552, 640, 384);
    }
    return Interpolated(kMainAnchors, step);
}

CamSize CropSize(int step, ce::LONG width, ce::LONG height, bool wide) {
    // Unlike ZoomArea, a step outside the table means no crop here, not the nearest row.
    if (step >= 52 || step < 0) return {width, height};
    const ZoomAreaTable table = wide ? ZoomAreaTable::MainWide : ZoomAreaTable::Main;
    const CamRect area = ZoomArea(table, step);
    const CamRect full = ZoomArea(table, 0);
    ce::LONG cw = std::min(InclusiveWidth(area) * width / InclusiveWidth(full), width);
    ce::LONG ch = std::min(InclusiveHeight(area) * height / InclusiveHeight(full), height);
    if (width == 640 || height == 640) {
        // The width alone decides the direction for both sides. For 640 x 480, step 21 gives 393 x
        // 294, which goes down to 392 x 292; step 10 gives 507 x 380, which goes up to 508 x 384,
        // although 380 was already a multiple of 4.
        const bool up = cw % 4 >= 2;
        cw = cw - cw % 4 + (up ? 4 : 0);
        ch = ch - ch % 4 + (up ? 4 : 0);
    } else {
        // Here each side rounds by itself: step 51 of 1280 x 960 gives 450 x 338, then 448 x 336.
        cw = RoundTo(cw, 16);
        ch = RoundTo(ch, 16);
    }
    return {cw, ch};
}

// A 5:3 shape: 640 gives 640 x 384. The height comes from the unrounded width, divided first, so
// 352 gives 70 * 3 = 210 and then 208.
CamSize WideScreenSize(ce::LONG width) { return {RoundTo(width, 16), RoundTo(width / 5 * 3, 16)}; }

}  // namespace capture
