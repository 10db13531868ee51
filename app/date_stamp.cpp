// The date stamp drawn into a photo before it is encoded: the stamp box, the text drawn into
// the stamp bitmap, and its turn, place and blend into the picture.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/gsensor.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "capture/cam_pixels.h"
#include "foundation/cam_registry.h"
#include "foundation/cam_string.h"
#include "foundation/cam_time.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/window.h"

using namespace ce;

namespace {

constexpr LONG kStampHeight = 50;
constexpr COLORREF kDefaultTextColour = 0x32DCF5;
constexpr WCHAR kDefaultFormat[] = u"%04d/%02d/%02d";
constexpr int kXMargin = 15;
constexpr int kYMargin = 5;

bool IsOneOf(DWORD value, std::initializer_list<DWORD> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The format is a registry text that anyone can set: it may hold literal text, "%%" and at
// most three integer conversions (flags, a width and a precision of two digits at most, an
// h or l size), since it is given exactly year, month and day.
bool IsStampFormat(const WCHAR* format) {
    int conversions = 0;
    for (const WCHAR* p = format; *p; ++p) {
        if (*p != u'%') continue;
        ++p;
        if (*p == u'%') continue;
        while (*p && std::u16string_view(u"-+0# ").find(*p) != std::u16string_view::npos) ++p;
        for (int digits = 0; *p >= u'0' && *p <= u'9'; ++p) {
            if (++digits > 2) return false;
        }
        if (*p == u'.') {
            ++p;
            for (int digits = 0; *p >= u'0' && *p <= u'9'; ++p) {
                if (++digits > 2) return false;
            }
        }
        if (*p == u'h' || *p == u'l') ++p;
        if (!*p || std::u16string_view(u"diuxXo").find(*p) == std::u16string_view::npos) return false;
        if (++conversions > 3) return false;
    }
    return true;
}

// Turn and corner of the stamp for the G-sensor's rotation index 0..3 of a driver frame.
struct StampTurn {
    int turn;
    int corner;
};
constexpr StampTurn kTurnOfRotationIndex[] = {{0, 0}, {3, 1}, {2, 3}, {1, 2}};

}  // namespace

void CamDateStamp::GetStampSize(CamSize& size) {
    const DWORD code = Settings().CurrentSizeCode();
    LONG width = 200;
    if (IsOneOf(code, {4, 8})) {
        width = 100;
    } else if (IsOneOf(code, {0x80, 0x200, 0x400, 0x800})) {
        width = 400;
    }
    size = CamSize(width, kStampHeight);
}

bool CamDateStamp::IsDateStampPlanned() const {
    const CaptureProfile* profile = Settings().CurrentProfile();
    return (Modes().m_dwOptions & OPT_DATE_STAMP) && (Settings().m_prefs.dwWordA & PREFA_DATE_STAMP) && profile &&
           IsOneOf(profile->Kind(), {CAPTYPE_PHOTO, CAPTYPE_TEMPLATE, CAPTYPE_BURST, CAPTYPE_SPORT, CAPTYPE_GPS_PHOTO});
}

void CamDateStamp::DrawDateStamp(HBITMAP bitmap, LONG width, LONG height, int fontHeight, int xMargin, int yMargin) {
    if (!bitmap) return;
    DWORD colour = kDefaultTextColour;
    CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\Image\\StampTxtColor", &colour, HKEY_LOCAL_MACHINE);
    CamString format;
    CamRegReadString(u"SOFTWARE\\Orlix\\Camera\\Image\\StampFormat", format, 0, kDefaultFormat, HKEY_LOCAL_MACHINE);
    if (format.IsEmpty() || !IsStampFormat(format.CStr())) format = kDefaultFormat;

    const CamTime now = CamTime::Now();
    std::u16string text = ce::Format(format.CStr(), now.Year(), now.Month(), now.Day());
    text += ce::Format(u" %02d:%02d", now.Hour(), now.Minute());

    const HDC windowDc = GetDC(MainWindow().m_hWnd);
    if (!windowDc) return;
    LOGFONT logFont{};
    GetObject(GetCurrentObject(windowDc, OBJ_FONT), sizeof logFont, &logFont);
    logFont.lfHeight = fontHeight;
    const HFONT font = CreateFontIndirect(&logFont);
    const HDC dc = CreateCompatibleDC(windowDc);
    ReleaseDC(MainWindow().m_hWnd, windowDc);
    if (!font || !dc) {
        if (font) DeleteObject(font);
        if (dc) DeleteDC(dc);
        return;
    }
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);

    RECT rect{0, 0, width, height};
    DrawText(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const LONG textWidth = rect.right - rect.left;
    const LONG textHeight = rect.bottom - rect.top;
    LONG x = 0;
    LONG y = 0;
    switch (Settings().m_dwStampLocation) {
    case 0: x = width - textWidth - xMargin; y = height - textHeight - yMargin; break;
    case 1: x = width - textWidth - xMargin; y = yMargin; break;
    case 2: x = xMargin; y = height - textHeight - yMargin; break;
    case 3: x = xMargin; y = yMargin; break;
    default: break;
    }
    rect = RECT{x, y, x + textWidth, y + textHeight};
    DrawText(dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_NOPREFIX);

    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteDC(dc);
}

void CamDateStamp::PlaceDateStamp(BYTE* picture, BYTE* temp, LONG width, LONG height, DWORD format) {
    PlaceDateStampTurned(picture, temp, width, height, format, GSensor().CaptureRotationIndex());
}

void CamDateStamp::PlaceDateStampTurned(BYTE* picture, BYTE* temp, LONG width, LONG height, DWORD format,
                                        int rotationIndex) {
    if (!picture || width < 1 || height < 1) return;
    CamSize box;
    GetStampSize(box);
    // The bitmap is kept when it has the box's size, and cleared.
    if (!CamGFunc::CreateDIB(box.cx, box.cy, &m_dibStamp, 24, 1)) return;
    BYTE* stamp = static_cast<BYTE*>(m_dibStamp.pBits);

    // A 5 MP picture is laid out as if it were 8 rows taller; the blend below still gets the
    // real height, so the rows below the picture are clipped away.
    const LONG layoutHeight = (width == 2592 && height == 1944) ? 1952 : height;

    StampTurn placing{0, static_cast<int>(Settings().m_dwStampLocation)};
    if (format == CAM_YUV420_LINE_PACKED && rotationIndex >= 0 && rotationIndex <= 3) {
        placing = kTurnOfRotationIndex[rotationIndex];
    }

    const DWORD code = Settings().CurrentSizeCode();
    int fontHeight = 24;
    if (IsOneOf(code, {4, 8})) {
        fontHeight = 12;
    } else if (code == 0x10) {
        fontHeight = 20;
    } else if (IsOneOf(code, {0x80, 0x200, 0x400, 0x800})) {
        fontHeight = 50;
    }
    CamSize area(width, layoutHeight);
    if (DriverConnection().m_bSoftZoom) {
        area = DriverConnection().GetCropSize(Settings().m_prefs.byZoomStep, width, layoutHeight);
        fontHeight = static_cast<int>(static_cast<float>(fontHeight) * static_cast<float>(area.cx) /
                                      static_cast<float>(width));
    }

    DrawDateStamp(m_dibStamp.hBitmap, box.cx, box.cy, fontHeight, kXMargin, kYMargin);

    int stampWidth = box.cx;
    int stampHeight = box.cy;
    if (placing.turn != 0 && temp) {
        CamGFunc::CopyRectRotate(stamp, temp, placing.turn, stampWidth, stampHeight, 24, stampWidth, stampHeight);
        std::memcpy(stamp, temp, static_cast<std::size_t>(stampWidth) * static_cast<std::size_t>(stampHeight) * 3);
        if (placing.turn != 2) std::swap(stampWidth, stampHeight);
    }

    const LONG left = (width - area.cx) >> 1;
    const LONG top = (layoutHeight - area.cy) >> 1;
    LONG x = left;
    LONG y = top;
    switch (placing.corner) {
    case 0: x = left + area.cx - stampWidth; y = top + area.cy - stampHeight; break;
    case 1: x = left + area.cx - stampWidth; break;
    case 2: y = top + area.cy - stampHeight; break;
    default: break;
    }

    if (IsOneOf(format, {CAM_YUV420_LINE_PACKED, CAM_YUV420_PLANAR, CAM_YUV422_Y0CbY1Cr})) {
        CamGFunc::BlendStampIntoFrame(stamp, picture, stampWidth, stampHeight, width, height, x, y, format,
                                      placing.corner);
    }
}
