// Integer points, sizes and rectangles in the platform's layouts (so they go to platform calls
// as they are), solid fills, the two-colour frame and the aspect-keeping fit of a size in a box.
// Default construction leaves the coordinates unset.
#pragma once

#include "platform/gdi.h"

class CamPoint : public ce::POINT {
public:
    CamPoint() = default;
    CamPoint(ce::LONG px, ce::LONG py) : ce::POINT{px, py} {}
    bool operator==(const CamPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CamPoint& other) const { return !(*this == other); }
};

class CamSize : public ce::SIZE {
public:
    CamSize() = default;
    CamSize(ce::LONG width, ce::LONG height) : ce::SIZE{width, height} {}
};

// right and bottom are exclusive.
class CamRect : public ce::RECT {
public:
    CamRect() = default;
    CamRect(ce::LONG l, ce::LONG t, ce::LONG r, ce::LONG b) : ce::RECT{l, t, r, b} {}

    void CopyFrom(const ce::RECT& other) { ce::CopyRect(this, &other); }
    void Set(int l, int t, int r, int b) { ce::SetRect(this, l, t, r, b); }
    void SetEmpty() { ce::SetRectEmpty(this); }

    int Width() const;
    int Height() const;
    // Each sum halved toward zero.
    CamPoint Center() const;
    bool Contains(const ce::POINT& point) const { return ce::PtInRect(this, point) != 0; }

    void Inflate(int dx, int dy) { ce::InflateRect(this, dx, dy); }
    void Deflate(int dx, int dy);
    void Offset(int dx, int dy) { ce::OffsetRect(this, dx, dy); }

    // This becomes the result; false (and all zero) when it is empty.
    bool Intersect(const ce::RECT& a, const ce::RECT& b) { return ce::IntersectRect(this, &a, &b) != 0; }
    bool Union(const ce::RECT& a, const ce::RECT& b) { return ce::UnionRect(this, &a, &b) != 0; }
    // a minus b where the rest is a rectangle (see ce::SubtractRect).
    bool Subtract(const ce::RECT& a, const ce::RECT& b) { return ce::SubtractRect(this, &a, &b) != 0; }

    bool operator==(const CamRect& other) const { return ce::EqualRect(this, &other) != 0; }
    bool operator!=(const CamRect& other) const { return !(*this == other); }
};

// Fills with an opaque empty text in the colour, the DC's background colour kept.
void CamFillRect(ce::HDC dc, const ce::RECT& rect, ce::COLORREF color);
// The rectangle (x, y, x + cx, y + cy); negative sides reach left or up from (x, y).
void CamFillRectXY(ce::HDC dc, int x, int y, int cx, int cy, ce::COLORREF color);
// One-pixel frame: top and left edges in the first colour, right and bottom edges (the last
// column and row inside the rectangle) in the second.
void CamDraw3dFrame(ce::HDC dc, const ce::RECT& rect, ce::COLORREF first, ce::COLORREF second);

// The source size scaled into the box keeping its aspect ratio, each side at least 1 and at
// most the box. A source that fits keeps its size unless force is set. A source side of 0 or
// below gives 0 x 0.
void CamFitSize(int boxWidth, int boxHeight, int sourceWidth, int sourceHeight, CamSize& result, bool force);
