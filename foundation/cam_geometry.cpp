/*
 * Does the arithmetic for rectangles, solid fills and fitted picture sizes. Sides and offsets are
 * computed in 64 bits and cut back to 32, so extreme values wrap in a defined way where a plain
 * int would overflow. All drawing ends in one fill function, which the frame uses for each of its
 * four edges.
 */
#include "foundation/cam_geometry.h"

#include <cmath>
#include <cstdint>

namespace {

// 32-bit wrap, as ce::OffsetRect and friends compute.
int Wrap(std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

// trunc((product + 0.5) / divisor), then at least 1 and at most limit. The product is formed in
// 64 bits: 32-bit products of picture sizes overflow.
int ScaledSide(int a, int b, int divisor, int limit) {
    double side = std::trunc((static_cast<double>(std::int64_t{a} * b) + 0.5) / divisor);
    if (side < 1) side = 1;
    if (side > limit) side = limit;
    return static_cast<int>(side);
}

}  // namespace

int CamRect::Width() const { return Wrap(std::int64_t{right} - left); }

int CamRect::Height() const { return Wrap(std::int64_t{bottom} - top); }

// The sums are formed in 64 bits because two large coordinates can overflow 32; half of such a sum
// fits again.
CamPoint CamRect::Center() const {
    return CamPoint(static_cast<ce::LONG>((std::int64_t{left} + right) / 2),
                    static_cast<ce::LONG>((std::int64_t{top} + bottom) / 2));
}

void CamRect::Deflate(int dx, int dy) { ce::InflateRect(this, Wrap(-std::int64_t{dx}), Wrap(-std::int64_t{dy})); }

void CamFillRect(ce::HDC dc, const ce::RECT& rect, ce::COLORREF color) {
    const ce::COLORREF previous = ce::SetBkColor(dc, color);
    ce::ExtTextOut(dc, 0, 0, ce::ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ce::SetBkColor(dc, previous);
}

void CamFillRectXY(ce::HDC dc, int x, int y, int cx, int cy, ce::COLORREF color) {
    const ce::RECT rect{x, y, Wrap(std::int64_t{x} + cx), Wrap(std::int64_t{y} + cy)};
    CamFillRect(dc, rect, color);
}

void CamDraw3dFrame(ce::HDC dc, const ce::RECT& rect, ce::COLORREF first, ce::COLORREF second) {
    const int width = Wrap(std::int64_t{rect.right} - rect.left);
    const int height = Wrap(std::int64_t{rect.bottom} - rect.top);
    // The first colour stops one pixel short on both edges, so the top right and bottom left
    // corners belong to the second. In a 10 x 10 rectangle at 0, 0 the top edge covers columns 0
    // to 8 and the right edge is column 9.
    CamFillRectXY(dc, rect.left, rect.top, Wrap(std::int64_t{width} - 1), 1, first);
    CamFillRectXY(dc, rect.left, rect.top, 1, Wrap(std::int64_t{height} - 1), first);
    CamFillRectXY(dc, rect.right, rect.top, -1, height, second);
    CamFillRectXY(dc, rect.left, rect.bottom, width, -1, second);
}

void CamFitSize(int boxWidth, int boxHeight, int sourceWidth, int sourceHeight, CamSize& result, bool force) {
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        result = CamSize(0, 0);
        return;
    }
    // The smaller ratio decides which side fills the box. For 640 x 480 in 240 x 320 the ratios
    // are 0.375 and about 0.667, so the width becomes 240 and the height 480 * 240 / 640 = 180.
    const double widthRatio = static_cast<double>(boxWidth) / sourceWidth;
    const double heightRatio = static_cast<double>(boxHeight) / sourceHeight;
    if (widthRatio >= 1 && heightRatio >= 1 && !force) {
        result = CamSize(sourceWidth, sourceHeight);
    } else if (widthRatio > heightRatio) {
        result = CamSize(ScaledSide(boxHeight, sourceWidth, sourceHeight, boxWidth), boxHeight);
    } else {
        result = CamSize(boxWidth, ScaledSide(sourceHeight, boxWidth, sourceWidth, boxHeight));
    }
}
