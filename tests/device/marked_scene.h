// A 4:3 scene that shows on the screen how the preview cut, scaled and turned it: a white picture
// with a coloured square in each corner and a magenta disc in the middle. Any cut loses corners,
// any stretch makes the disc an oval, any turn moves the corner colours.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/types.h"
#include "tests/support/scene_pictures.h"

namespace ce::test {

inline constexpr int kMarkedWidth = 800;
inline constexpr int kMarkedHeight = 600;
// Corners a thirty-second of the height: zoom step 5 cuts them off.
inline constexpr int kMarkedCorner = kMarkedHeight / 32;
inline constexpr int kMarkedDiscDiameter = kMarkedHeight * 2 / 3;
inline constexpr COLORREF kMarkedBackground = RGB(248, 252, 248);
inline constexpr COLORREF kMarkedDisc = kSceneMargin;
// Top left, top right, bottom left, bottom right of the picture.
inline constexpr std::array<COLORREF, 4> kMarkedCorners = kSceneQuadrants;
// A square of the corners' size in the middle of the picture's top edge.
inline constexpr COLORREF kMarkedTop = RGB(0, 252, 248);

inline ScenePicture MarkedPicture() {
    ScenePicture picture = SolidPicture(kMarkedWidth, kMarkedHeight, kMarkedBackground);
    const auto put = [&](int x, int y, COLORREF colour) {
        unsigned char* p = &picture.rgb[(static_cast<std::size_t>(y) * kMarkedWidth + x) * 3];
        p[0] = GetRValue(colour);
        p[1] = GetGValue(colour);
        p[2] = GetBValue(colour);
    };
    const int r = kMarkedDiscDiameter / 2;
    for (int y = 0; y < kMarkedHeight; ++y) {
        for (int x = 0; x < kMarkedWidth; ++x) {
            const int dx = 2 * x + 1 - kMarkedWidth, dy = 2 * y + 1 - kMarkedHeight;
            if (dx * dx + dy * dy <= 4 * r * r) put(x, y, kMarkedDisc);
            const bool right = x >= kMarkedWidth - kMarkedCorner, bottom = y >= kMarkedHeight - kMarkedCorner;
            if (y < kMarkedCorner && std::abs(2 * x + 1 - kMarkedWidth) < kMarkedCorner) put(x, y, kMarkedTop);
            if ((x < kMarkedCorner || right) && (y < kMarkedCorner || bottom)) {
                put(x, y, kMarkedCorners[(bottom ? 2 : 0) + (right ? 1 : 0)]);
            }
        }
    }
    return picture;
}

// What a screen shows of the scene inside a rectangle, read through `at`.
struct MarkedView {
    RECT disc{};                       // the disc's bounding box (exclusive); empty when none shows
    std::array<COLORREF, 4> corners{};  // a few pixels in from the top left, top right, bottom left, bottom right
    std::array<COLORREF, 4> edges{};    // a few pixels in from the middles of the left, top, right and bottom
    bool barsBlack = true;             // every pixel outside `shown` is black
};

inline bool Near(COLORREF pixel, COLORREF colour, int tolerance = 24) {
    return std::abs(GetRValue(pixel) - GetRValue(colour)) <= tolerance &&
           std::abs(GetGValue(pixel) - GetGValue(colour)) <= tolerance &&
           std::abs(GetBValue(pixel) - GetBValue(colour)) <= tolerance;
}

// `rect` is where the picture should be on the screen, `area` the rectangle it may take (the
// rest of it black bars).
inline MarkedView ReadMarkedView(const std::function<COLORREF(LONG, LONG)>& at, const RECT& shown, const RECT& area) {
    MarkedView view;
    view.disc = {shown.right, shown.bottom, shown.left, shown.top};
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            const COLORREF pixel = at(x, y);
            const bool inside = x >= shown.left && x < shown.right && y >= shown.top && y < shown.bottom;
            if (!inside) {
                view.barsBlack = view.barsBlack && Near(pixel, RGB(0, 0, 0), 8);
                continue;
            }
            if (!Near(pixel, kMarkedDisc)) continue;
            view.disc = {std::min(view.disc.left, x), std::min(view.disc.top, y), std::max(view.disc.right, x + 1),
                         std::max(view.disc.bottom, y + 1)};
        }
    }
    const LONG in = 3;
    view.corners = {at(shown.left + in, shown.top + in), at(shown.right - 1 - in, shown.top + in),
                    at(shown.left + in, shown.bottom - 1 - in), at(shown.right - 1 - in, shown.bottom - 1 - in)};
    const LONG midX = (shown.left + shown.right) / 2, midY = (shown.top + shown.bottom) / 2;
    view.edges = {at(shown.left + in, midY), at(midX, shown.top + in), at(shown.right - 1 - in, midY),
                  at(midX, shown.bottom - 1 - in)};
    return view;
}

// A picture's four corners or quarters (top left, top right, bottom left, bottom right) where a
// quarter turn clockwise puts them: the screen's top left shows the picture's bottom left, and so
// on round.
constexpr std::array<COLORREF, 4> TurnedQuarters(const std::array<COLORREF, 4>& q) { return {q[2], q[0], q[3], q[1]}; }
inline constexpr std::array<COLORREF, 4> kMarkedCornersTurned = TurnedQuarters(kMarkedCorners);

}  // namespace ce::test
