// The small pure helpers: durations, tick differences, page alignment and the build number.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/cam_gfunc.h"
#include "platform/window.h"

// Turns times into display text, screen orientations into small codes, and build dates into 16-bit
// numbers; the helpers share no state and can be called in any order. FormatDuration drops the
// hundredths once a full hour is reached. Below that, `hours` puts a "00:" in front and
// `hundredths` equal to 1 adds the fraction, so 65430 ms gives "01:05.43".
CamString CamGFunc::FormatDuration(ce::DWORD ms, int hundredths, bool hours) {
    const ce::DWORD h = ms / 3600000;
    const ce::DWORD m = (ms / 60000) % 60;
    const ce::DWORD s = ms / 1000 - (ms / 60000) * 60;
    const ce::DWORD c = (ms / 10) % 100;
    CamString text;
    if (h > 0) {
        text.Format(u"%02d:%02d:%02d", h, m, s);
    } else if (hundredths == 1) {
        if (hours) {
            text.Format(u"%02d:%02d:%02d.%02d", 0, m, s, c);
        } else {
            text.Format(u"%02d:%02d.%02d", m, s, c);
        }
    } else if (hours) {
        text.Format(u"%02d:%02d:%02d", 0, m, s);
    } else {
        text.Format(u"%02d:%02d", m, s);
    }
    return text;
}

// CDS_TEST with the orientation field fills in the current orientation without changing the
// display. The codes are not in angle order: 180 degrees is 4 and 270 is 3, and a failed query
// gives 0.
ce::LONG CamGFunc::GetOSAngle() {
    ce::DEVMODE mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = ce::DM_DISPLAYORIENTATION;
    if (ce::ChangeDisplaySettingsEx(nullptr, &mode, nullptr, ce::CDS_TEST, nullptr) != ce::DISP_CHANGE_SUCCESSFUL) {
        return 0;
    }
    switch (mode.dmDisplayOrientation) {
        case ce::DMDO_0: return 1;
        case ce::DMDO_90: return 2;
        case ce::DMDO_180: return 4;
        case ce::DMDO_270: return 3;
        default: return 0;
    }
}

void CamGFunc::RotateRect(int width, int height, ce::RECT& rect, int code) {
    const ce::RECT r = rect;
    // Maps a point (x, y) to (width - y, x), so with width 480 the rectangle {10, 20, 30, 60}
    // becomes {420, 10, 460, 30}. A code other than 3 or 1 leaves the rectangle alone.
    if (code == 3) {
        rect = {width - r.bottom, r.left, width - r.top, r.right};
    } else if (code == 1) {
        rect = {r.top, height - r.right, r.bottom, height - r.left};
    }
}

// Unsigned subtraction stays right across one tick wrap: from 0xFFFFFFFB to 5 is 10.
ce::DWORD TickDiff(ce::DWORD earlier, ce::DWORD later) { return later - earlier; }

ce::WORD BuildNumberOf(const char* date, const char* time) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long month = 12;
    for (long i = 0; i < 12; ++i) {
        bool same = true;
        for (int k = 0; k < 3 && same; ++k) {
            same = date[k] != 0 && std::tolower(static_cast<unsigned char>(date[k])) ==
                                        std::tolower(static_cast<unsigned char>(kMonths[i][k]));
        }
        if (same) {
            month = i;
            break;
        }
    }
    const std::size_t length = std::strlen(date);
    // strtol skips the blank the compiler puts before a single-digit day.
    const long day = length > 4 ? std::strtol(date + 4, nullptr, 10) : 0;
    const long year = length > 7 ? std::strtol(date + 7, nullptr, 10) : 0;
    const long hour = std::strtol(time, nullptr, 10);
    // "Mar  5 2010" at 14:20 gives ((10 * 12 + 2) * 31 + 5) * 10 + 4 + 1 = 37875. The last digit
    // is the three-hour slot, 1 to 8.
    const long number = (((year - 2000) * 12 + month) * 31 + day) * 10 + hour / 3 + 1;
    return static_cast<ce::WORD>(static_cast<unsigned long>(number) & 0xFFFF);
}

ce::WORD GetBuildNumber() { return BuildNumberOf(__DATE__, __TIME__); }
