// The shared orientation helpers: the slide keyboard and the turns of rectangles and points.
#include "app/cam_gfunc.h"
#include "foundation/cam_registry.h"

bool CamGFunc::IsSlideKeyRotation() {
    ce::DWORD open = 0;
    return CamRegReadDword(u"System\\GDI\\ROTATION\\SlideKey", &open, ce::HKEY_LOCAL_MACHINE) && open != 0;
}

void CamGFunc::RotateRectBySize(int width, int height, ce::RECT& rect, int code) {
    const ce::LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    const ce::LONG l = rect.left, t = rect.top;
    if (code == 2 || code == 3) {
        rect.left = code == 2 ? height - h - t : t;
        rect.top = code == 2 ? l : width - w - l;
        rect.right = rect.left + h;
        rect.bottom = rect.top + w;
    } else if (code == 4) {
        rect.left = width - w - l;
        rect.top = height - h - t;
        rect.right = rect.left + w;
        rect.bottom = rect.top + h;
    }
}

void CamGFunc::RotatePoint(int width, int height, ce::POINT& point, int code) {
    const ce::POINT p = point;
    if (code == 1) {
        point = {p.y, height - p.x};
    } else if (code == 3) {
        point = {width - p.y, p.x};
    }
}
