// The camera's box as the factory registry colours it: each text is readable on the band it lies
// on (the camera's defaults where the maker sets no value).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/registry.h"
#include "tests/phone/factory_device.h"

namespace phone {
namespace {

// WCAG's relative luminance of a COLORREF (red in the low byte).
double Luminance(ce::DWORD colour) {
    const auto channel = [](ce::DWORD value) {
        const double c = static_cast<double>(value & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour >> 16);
}

double Contrast(ce::DWORD a, ce::DWORD b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class BoxColoursTest : public test::FactoryDeviceTest {
protected:
    ce::DWORD Colour(const ce::WCHAR* value, ce::DWORD fallback) {
        ce::HKEY key = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\OSDMenu", 0, 0, &key) != ce::ERROR_SUCCESS)
            return fallback;
        ce::DWORD colour = fallback, type = 0, size = sizeof colour;
        if (ce::RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<ce::BYTE*>(&colour), &size) !=
                ce::ERROR_SUCCESS ||
            type != ce::REG_DWORD) {
            colour = fallback;
        }
        ce::RegCloseKey(key);
        return colour;
    }
};

// The body (and the check box and combo field that take its colour) on the light middle band,
// the title on the dark upper band: at least the 4.5 : 1 of readable body text.
TEST_F(BoxColoursTest, EachTextIsReadableOnItsBand) {
    Boot();
    struct Case {
        const char* name;
        const ce::WCHAR* text;
        ce::DWORD textDefault;
        const ce::WCHAR* band;
        ce::DWORD bandDefault;
    };
    const Case cases[] = {
        {"body on the middle band", u"MsgBoxTxt", 0xFFFFFF, u"MsgBoxBKMiddleBar", 0xEFEFEF},
        {"title on the upper band", u"MsgBoxTxtTile", 0xFFFFFF, u"MsgBoxBKUpperBar", 0x313431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(Contrast(Colour(c.text, c.textDefault), Colour(c.band, c.bandDefault)), 4.5);
    }
}

}  // namespace
}  // namespace phone
