// The four sets' rows. Most controls are placed as the user sees the sideways screen (800 x 480,
// the top left corner where the preview starts); Seen turns that into the layout frame's
// variant-0 position, and the upright variant 1 is the same place scaled into the portrait frame.
// Variant 2 is left to the layout, which turns variant 0 half a turn.
#include "app/osd_set_tables.h"

#include <algorithm>

#include "display/osd_bar.h"
#include "display/osd_object.h"
#include "display/osd_text.h"
#include "platform/gdi.h"

namespace {

constexpr ce::COLORREF kKey = 0x000800;
constexpr ce::COLORREF kNone = 0xFFFFFFFF;
constexpr ce::COLORREF kWhite = 0xFFFFFF;
constexpr int kFrameWidth = 480, kFrameHeight = 800;
constexpr int kSideWidth = 800, kSideHeight = 480;
constexpr const ce::WCHAR* kFace = u"HelveticaNeue LT 55 Roman";

constexpr std::uint32_t kButton = kOsdStyleButton;
constexpr std::uint32_t kCentre = kOsdStyleCentre;
constexpr std::uint32_t kBand = kOsdBarSolid | kOsdStyleDirect;

struct Row {
    CZuOSDCommonRecord common;
    CZuOSDIconRecord icon{};
    CZuOSDTextRecord text{};
    CZuOSDBarRecord bar{};
};

constexpr int Fit(int value, int room) { return std::max(0, std::min(value, room)); }

constexpr CZuOSDCommonRecord At(std::int32_t type, int id, std::uint32_t style, int w, int h, int x0, int y0) {
    const int seenX = y0, seenY = kFrameWidth - x0 - h;
    return {type, id, style, kKey, w, h, x0, y0, Fit(seenX * kFrameWidth / kSideWidth, kFrameWidth - w),
            Fit(seenY * kFrameHeight / kSideHeight, kFrameHeight - h), 0, 0, 0, 0, 0};
}
constexpr CZuOSDCommonRecord Seen(std::int32_t type, int id, std::uint32_t style, int w, int h, int x, int y) {
    return At(type, id, style, w, h, kFrameWidth - y - h, x);
}

constexpr CZuOSDIconRecord Picture(ce::UINT imageId, int frames, int linkId = 0) {
    return {imageId, 1, frames, 0, 0, kNone, linkId, 1};
}
// A platform-font text; `own` keeps its colour when the layout colours the set's texts.
constexpr CZuOSDTextRecord Font(int height, const ce::WCHAR* text = nullptr, ce::COLORREF colour = kWhite,
                                int weight = ce::FW_NORMAL, bool own = false) {
    return {0, 0, 0, own ? kNone : 0, 0, 0, nullptr, 0, height, weight, 0, kFace, colour, text};
}

Row Icon(CZuOSDCommonRecord common, CZuOSDIconRecord icon) {
    common.type = kOsdTypeIcon;
    return {common, icon};
}
Row Text(CZuOSDCommonRecord common, CZuOSDTextRecord text) {
    common.type = kOsdTypeText;
    return {common, {}, text};
}
Row Bar(CZuOSDCommonRecord common, ce::COLORREF colour) {
    common.type = kOsdTypeBar;
    return {common, {}, {}, {common.width, colour}};
}
Row OnOverlay(Row row) {
    row.common.onOverlay = 1;
    return row;
}
Row Visible(Row row) {
    row.common.visible = 1;
    return row;
}
// n rows made by make(0) .. make(n - 1).
template <class Make>
void Series(std::vector<Row>& rows, int n, Make make) {
    for (int i = 0; i < n; ++i) rows.push_back(make(i));
}

constexpr std::int32_t I = kOsdTypeIcon, T = kOsdTypeText, B = kOsdTypeBar;

// The message box (the group 19000 .. 20040): its bands, buttons with their labels, rows with
// their marks, combo field and check boxes, all inside the sideways screen's box area.
constexpr int kBoxLeft = 40, kBoxWidth = 720;
constexpr int kButtonWidth = 200, kButtonHeight = 80, kButtonTop = 386;
constexpr int kButtonX[5] = {70, 530, 300, 150, 450};  // 20002 alone, 20003 and 20004 as a pair
constexpr int kMarkSize = 40;

struct Tables {
    std::vector<CZuOSDCommonRecord> common;
    std::vector<CZuOSDIconRecord> icons;
    std::vector<CZuOSDTextRecord> texts;
    std::vector<CZuOSDBarRecord> bars;
    CamOsdSetTables view;

    explicit Tables(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            common.push_back(row.common);
            if (row.common.type == kOsdTypeIcon) icons.push_back(row.icon);
            if (row.common.type == kOsdTypeText) texts.push_back(row.text);
            if (row.common.type == kOsdTypeBar) bars.push_back(row.bar);
        }
        view = {common, icons, texts, bars};
    }
};

std::vector<Row> MainRows() {
    std::vector<Row> r;
    r.push_back(Bar(Seen(B, 5000, kBand, 640, 480, 0, 0), kKey));
    r.push_back(Bar(Seen(B, 6056, kOsdBarSolid, 470, 2, 165, 110), kWhite));
    r.push_back(OnOverlay(Bar(At(B, 6042, 0x10001, 800, 115, 0, 0), 0)));
    r.push_back(Bar(At(B, 6059, 0x10001, 160, 480, 0, 640), 0x080000));
    // The control panel: its frame, six cells with their labels and the exposure row.
    r.push_back(Icon(Seen(I, 7129, 0, 490, 272, 155, 64), Picture(1301, 1)));
    Series(r, 6, [](int i) {
        return Icon(Seen(I, 7107 + i, kButton, 154, 103, 169 + i % 3 * 158, 114 + i / 3 * 107), Picture(1207, 2));
    });
    r.push_back(Text(Seen(T, 6043, kCentre, 470, 36, 169, 72), Font(24, nullptr, 0x424242, ce::FW_BOLD, true)));
    Series(r, 6, [](int i) {
        return Text(Seen(T, 6044 + i, kCentre, 134, 25, 178 + i % 3 * 158, 179 + i / 3 * 107),
                    Font(14, nullptr, 0xDEDEDE, ce::FW_NORMAL, true));
    });
    r.push_back(Text(Seen(T, 6057, kCentre, 60, 40, 165, 262), Font(24, u"-2")));
    r.push_back(Text(Seen(T, 6058, kCentre, 60, 40, 575, 262), Font(24, u"+2")));
    Series(r, 5, [](int i) { return Icon(Seen(I, 7123 + i, kButton, 64, 64, 236 + i * 68, 250), Picture(1302, 2)); });
    // Message box: bands, combo arrow and buttons.
    r.push_back(Bar(Seen(B, 19023, kOsdBarSolid, kBoxWidth, 110, kBoxLeft, 370), 0xE7E7E7));
    r.push_back(Bar(Seen(B, 19024, kOsdBarSolid, kBoxWidth, 2, kBoxLeft, 364), 0xAAAAAA));
    r.push_back(Bar(Seen(B, 19025, kOsdBarSolid, kBoxWidth, 2, kBoxLeft, 366), 0xE1E1E1));
    r.push_back(Bar(Seen(B, 19026, kOsdBarSolid, kBoxWidth, 2, kBoxLeft, 368), 0xE6E6E6));
    r.push_back(Bar(Seen(B, 19027, kOsdBarSolid, kBoxWidth, 300, kBoxLeft, 64), 0xEFEFEF));
    r.push_back(Bar(Seen(B, 19028, kOsdBarSolid, kBoxWidth, 64, kBoxLeft, 0), 0x313431));
    r.push_back(Icon(Seen(I, 19016, kButton, kMarkSize, kMarkSize, 605, 205), Picture(1294, 1)));
    Series(r, 5, [](int i) {
        return Icon(Seen(I, 20000 + i, kButton, kButtonWidth, kButtonHeight, kButtonX[i], kButtonTop),
                    Picture(1303, 2));
    });
    // The counters and names over the preview.
    r.push_back(Text(At(T, 6001, 0x40000001, 76, 28, 42, 680), Font(22, u"1 X")));
    r.push_back(Text(At(T, 6000, 0x40000002, 168, 32, 434, 535), Font(24)));
    r.push_back(Text(At(T, 6016, kCentre, 400, 50, 130, 200), Font(40, u"Profile name", kWhite, 1200)));
    // Message box: title, body, combo field, list rows, button labels, check box.
    r.push_back(Text(At(T, 19000, kCentre, 600, 60, 420, 100), Font(30, nullptr, kWhite, ce::FW_BOLD)));
    r.push_back(Text(At(T, 19004, kOsdTextLines, 720, 240, 180, 40), Font(24)));
    r.push_back(Text(Seen(T, 19010, kOsdTextInsetFrame, 500, 50, 100, 200), Font(24)));
    Series(r, 5, [](int i) { return Text(Seen(T, 19018 + i, kOsdStyleButton, 600, 40, 100, 80 + i * 44), Font(24)); });
    Series(r, 5, [](int i) {
        return Text(Seen(T, 20015 + i, kCentre, kButtonWidth, kButtonHeight, kButtonX[i], kButtonTop),
                    Font(26, nullptr, 0x202020, ce::FW_BOLD));
    });
    r.push_back(Text(Seen(T, 20008, kOsdTextCheckBox, 500, 40, 100, 320), Font(24)));
    r.push_back(Text(At(T, 6002, 0x40000001, 100, 50, 395, 540), Font(26, u"1/1")));
    r.push_back(Text(At(T, 6003, 0x40000001, 100, 25, 136, 694), Font(20, u"0/0")));
    r.push_back(Text(At(T, 6004, 0x60040000, 470, 144, 168, 165), Font(28)));
    r.push_back(Text(Seen(T, 6015, kCentre | kOsdTextShadow, 200, 120, 300, 180), Font(100, nullptr, kWhite, 1200)));
    Series(r, 4, [](int i) { return Text(Seen(T, 19005 + i, 0, 600, 40, 100, 140 + i * 44), Font(24)); });
    r.push_back(Icon(Seen(I, 19017, 0, 540, 200, 100, 250), Picture(1304, 1)));
    Series(r, 5, [](int i) {
        return Icon(Seen(I, 20024 + i, 0, kMarkSize, kMarkSize, 60, 250 + i * 40), Picture(1305, 1));
    });
    Series(r, 5, [](int i) { return Text(Seen(T, 19011 + i, kOsdStyleButton, 500, 40, 100, 250 + i * 40), Font(24)); });
    // Prompts, zoom and the preview's buttons.
    r.push_back(Text(Seen(T, 6017, kCentre | kOsdTextShadow, 400, 30, 120, 300), Font(22)));
    // The settings prompt opens the menu when tapped.
    r.push_back(Text(Seen(T, 6018, kCentre | kOsdTextShadow | kOsdStyleSendOnPress, 400, 30, 120, 330), Font(22)));
    r.push_back(Text(Seen(T, 35048, kCentre, 400, 40, 200, 200), Font(24)));
    r.push_back(Icon(Seen(I, 7016, kButton, 64, 64, 566, 230), Picture(1306, 2)));
    r.push_back(Icon(Seen(I, 7015, kButton, 64, 64, 566, 110), Picture(1307, 2)));
    r.push_back(Text(Seen(T, 6033, kCentre, 80, 28, 90, 170), Font(20)));
    r.push_back(Text(At(T, 6032, kOsdTextNestedFrames, 30, 200, 198, 48), Font(12)));
    r.push_back(Icon(Seen(I, 7014, kButton, 95, 95, 440, 378), Picture(1308, 2)));
    r.push_back(Icon(At(I, 7000, kButton, 84, 84, 386, 702), Picture(1200, 2)));
    r.push_back(Icon(Seen(I, 7122, kButton, 95, 95, 20, 378), Picture(1309, 4)));
    r.push_back(Icon(Seen(I, 7007, kButton, 95, 95, 230, 378), Picture(1310, 2)));
    r.push_back(Icon(Seen(I, 7121, kButton, 95, 95, 125, 378), Picture(1311, 4)));
    r.push_back(Icon(Seen(I, 7025, kButton, 95, 95, 20, 270), Picture(1312, 2)));
    r.push_back(Icon(Seen(I, 7026, kButton, 95, 95, 545, 270), Picture(1313, 2)));
    r.push_back(Icon(Seen(I, 7010, kButton, 95, 95, 335, 378), Picture(1314, 6)));
    r.push_back(Icon(Seen(I, 7012, 0, 40, 40, 20, 20), Picture(1315, 2)));
    // Review: back to the camera, delete, send, view; a capture request's send, keep, cancel.
    r.push_back(Icon(At(I, 7003, kButton, 95, 95, 370, 680), Picture(1316, 2)));
    r.push_back(Icon(Seen(I, 7004, kButton, 95, 95, 680, 135), Picture(1317, 2)));
    r.push_back(Icon(At(I, 7005, kButton, 95, 95, 10, 680), Picture(1206, 2)));
    r.push_back(Icon(Seen(I, 7006, kButton, 95, 95, 680, 255), Picture(1318, 2)));
    r.push_back(Icon(Seen(I, 7031, kButton, 95, 95, 680, 375), Picture(1206, 2)));
    r.push_back(Icon(Seen(I, 7032, kButton, 95, 95, 680, 195), Picture(1318, 2)));
    r.push_back(Icon(Seen(I, 7033, kButton, 95, 95, 680, 15), Picture(1320, 2)));
    r.push_back(Icon(At(I, 7013, 0, 304, 247, 170, 248), Picture(1214, 10)));
    r.push_back(Icon(Seen(I, 7021, kButton, 64, 64, 31, 14), Picture(1321, 2)));
    r.push_back(Icon(Seen(I, 7022, kButton, 64, 64, 31, 286), Picture(1323, 2)));
    r.push_back(Icon(Seen(I, 7023, kButton, 64, 64, 31, 14), Picture(1321, 2)));
    r.push_back(Icon(Seen(I, 7024, kButton, 64, 64, 31, 286), Picture(1323, 2)));
    Series(r, 5, [](int i) {
        return Icon(Seen(I, 20036 + i, 0, kMarkSize, kMarkSize, 60, 80 + i * 44), Picture(1324, 1));
    });
    r.push_back(Icon(Seen(I, 7029, kButton, 80, 80, 20, 200), Picture(1325, 2)));
    r.push_back(Icon(Seen(I, 7030, kButton, 80, 80, 540, 200), Picture(1326, 2)));
    Series(r, 4, [](int i) {
        return Icon(Seen(I, 20009 + i, 0, kMarkSize, kMarkSize, 60, 140 + i * 44), Picture(1324, 1));
    });
    // Indicators.
    r.push_back(Icon(Seen(I, 7018, 0, 48, 48, 20, 70), Picture(1327, 2)));
    r.push_back(Icon(Seen(I, 7035, 0, 160, 120, 240, 180), Picture(1328, 2)));
    r.push_back(Icon(Seen(I, 7053, 0, 64, 40, 560, 70), Picture(1329, 1)));
    r.push_back(Icon(Seen(I, 7141, kButton, 95, 95, 545, 378), Picture(1330, 2)));
    r.push_back(Icon(Seen(I, 20029, 0, kMarkSize, kMarkSize, 60, 320), Picture(1331, 2)));
    // The overlay's twins.
    r.push_back(OnOverlay(Icon(Seen(I, 7130, kButton, 95, 95, 230, 378), Picture(1310, 2))));
    r.push_back(OnOverlay(Icon(At(I, 7131, 0, 304, 247, 170, 248), Picture(1214, 10))));
    r.push_back(OnOverlay(Icon(Seen(I, 7132, kButton, 95, 95, 20, 378), Picture(1309, 4))));
    r.push_back(OnOverlay(Icon(Seen(I, 7133, kButton, 95, 95, 125, 378), Picture(1311, 4))));
    r.push_back(OnOverlay(Text(At(T, 6060, kCentre, 400, 50, 130, 200), Font(40, u"Profile name", kWhite, 1200))));
    r.push_back(OnOverlay(Text(Seen(T, 6061, kCentre, 60, 40, 165, 262), Font(24, u"-2"))));
    r.push_back(OnOverlay(Text(Seen(T, 6062, kCentre, 60, 40, 575, 262), Font(24, u"+2"))));
    r.push_back(OnOverlay(Icon(Seen(I, 7134, kButton, 64, 64, 566, 230), Picture(1306, 2))));
    r.push_back(OnOverlay(Icon(Seen(I, 7135, kButton, 64, 64, 566, 110), Picture(1307, 2))));
    Series(r, 5, [](int i) {
        return OnOverlay(Icon(Seen(I, 7136 + i, kButton, 64, 64, 236 + i * 68, 250), Picture(1302, 2)));
    });
    r.push_back(Icon(Seen(I, 7142, 0, 48, 48, 75, 70), Picture(1332, 2)));
    r.push_back(Icon(Seen(I, 7143, 0, 48, 48, 130, 70), Picture(1333, 2)));
    Series(r, 3, [](int i) { return Text(Seen(T, 20030 + i, kOsdTextCheckBox, 500, 40, 100, 276 - i * 44), Font(24)); });
    Series(r, 3, [](int i) {
        return Icon(Seen(I, 20033 + i, 0, kMarkSize, kMarkSize, 60, 276 - i * 44), Picture(1331, 2));
    });
    r.push_back(Icon(Seen(I, 7055, 0, 300, 20, 70, 30), Picture(1334, 1)));
    r.push_back(Visible(Icon(At(I, 7144, kOsdStyleHold, 131, 92, 194, 655), Picture(1560, 2))));
    r.push_back(Icon(Seen(I, 7148, kButton, 95, 95, 680, 255), Picture(1319, 2)));
    r.push_back(Icon(At(I, 7149, kButton, 160, 95, 10, 640), Picture(1335, 2)));
    r.push_back(Icon(At(I, 7150, kButton, 160, 95, 10, 640), Picture(1336, 2)));
    r.push_back(OnOverlay(Icon(At(I, 7151, kButton, 160, 95, 11, 641), Picture(1336, 2, 7150))));
    return r;
}

// The settings menu: its bands and row bars, the title, rows, values, options and buttons, the
// option marks and page arrows (the menu itself places and fills them).
std::vector<Row> MenuRows() {
    std::vector<Row> r;
    r.push_back(Bar(Seen(B, 15049, kOsdBarGradient, 800, 70, 0, 0), 0x313431));
    r.push_back(Bar(Seen(B, 15050, kOsdBarSolid, 800, 320, 0, 70), 0xF7F7F7));
    r.push_back(Bar(Seen(B, 15051, kOsdBarGradient, 800, 90, 0, 390), 0xE7E7E7));
    Series(r, 8, [](int i) { return Bar(Seen(B, 14076 + i, kOsdBarGradient, 700, 56, 50, 80 + i % 5 * 60), 0x3A6EA5); });
    r.push_back(Bar(Seen(B, 12001, kOsdBarSolid, 700, 2, 50, 386), 0xAAAAAA));
    r.push_back(Text(Seen(T, 15012, kCentre, 700, 60, 50, 5), Font(32, nullptr, kWhite, ce::FW_BOLD)));
    Series(r, 5, [](int i) { return Text(Seen(T, 15013 + i, kOsdTextEllipsis, 360, 56, 60, 80 + i * 60), Font(26)); });
    r.push_back(Text(Seen(T, 15018, kCentre, 200, 40, 300, 300), Font(24)));
    Series(r, 5, [](int i) {
        return Text(Seen(T, 15019 + i, kOsdStyleRight | kOsdTextEllipsis, 320, 56, 420, 80 + i * 60), Font(26));
    });
    r.push_back(Text(Seen(T, 15024, kCentre, 700, 40, 50, 340), Font(24)));
    Series(r, 8, [](int i) {
        return Text(Seen(T, 15034 + i, kOsdTextEllipsis, 600, 56, 110, 80 + i % 4 * 60), Font(26));
    });
    r.push_back(Text(Seen(T, 15042, kCentre, 120, 40, 560, 320), Font(24)));
    r.push_back(Text(Seen(T, 15044, kCentre, 60, 40, 80, 320), Font(28, u"<")));
    r.push_back(Text(Seen(T, 15043, kCentre, 60, 40, 660, 320), Font(28, u">")));
    r.push_back(Text(Seen(T, 15005, kCentre, 700, 50, 50, 80), Font(28, nullptr, kWhite, ce::FW_BOLD)));
    // 15008 is no control.
    Series(r, 2, [](int i) { return Text(Seen(T, 15006 + i, 0, 700, 40, 60, 140 + i * 44), Font(22)); });
    Series(r, 3, [](int i) { return Text(Seen(T, 15009 + i, 0, 700, 40, 60, 228 + i * 44), Font(22)); });
    r.push_back(Text(Seen(T, 15000, kCentre, 120, 40, 340, 400), Font(24, nullptr, 0x414141, ce::FW_NORMAL, true)));
    Series(r, 4, [](int i) { return Text(Seen(T, 15045 + i, kCentre, 80, 40, 620, 100 + i * 60), Font(24)); });
    r.push_back(Icon(Seen(I, 14000, kButton, 200, 80, 560, 395), Picture(1303, 2)));
    Series(r, 8, [](int i) {
        return Icon(Seen(I, 14004 + i, 0, kMarkSize, kMarkSize, 60, 88 + i % 4 * 60), Picture(1324, 1));
    });
    r.push_back(Icon(Seen(I, 14019, 0, 400, 40, 200, 200), Picture(1337, 1)));
    r.push_back(Icon(Seen(I, 14016, kButton, 80, 80, 20, 395), Picture(1325, 2)));
    r.push_back(Icon(Seen(I, 14017, kButton, 80, 80, 700, 395), Picture(1326, 2)));
    r.push_back(Icon(Seen(I, 14060, 0, 300, 120, 250, 150), Picture(1338, 1)));
    Series(r, 4, [](int i) { return Icon(Seen(I, 14064 + i, kButton, 64, 64, 200 + i * 100, 260), Picture(1302, 2)); });
    r.push_back(Text(Seen(T, 14068, kCentre, 200, 80, 80, 395), Font(26, nullptr, 0x202020, ce::FW_BOLD)));
    r.push_back(Text(Seen(T, 14069, kCentre, 200, 80, 520, 395), Font(26, nullptr, 0x202020, ce::FW_BOLD)));
    r.push_back(Icon(Seen(I, 14015, kButton, 64, 64, 730, 90), Picture(1339, 2)));
    r.push_back(Icon(Seen(I, 14014, kButton, 64, 64, 730, 310), Picture(1340, 2)));
    r.push_back(Icon(Seen(I, 14072, kButton, 200, 80, 80, 395), Picture(1303, 2)));
    r.push_back(Icon(Seen(I, 14073, kButton, 200, 80, 520, 395), Picture(1303, 2)));
    r.push_back(Text(Seen(T, 14074, kCentre, 200, 80, 80, 395), Font(26, nullptr, 0x202020, ce::FW_BOLD)));
    r.push_back(Text(Seen(T, 14075, kCentre, 200, 80, 520, 395), Font(26, nullptr, 0x202020, ce::FW_BOLD)));
    r.push_back(Text(Seen(T, 14071, kCentre, 200, 80, 560, 395), Font(26, nullptr, 0x202020, ce::FW_BOLD)));
    Series(r, 3, [](int i) { return Text(Seen(T, 14085 + i, 0, 700, 2, 50, 136 + i * 60), Font(2)); });
    r.push_back(Text(Seen(T, 14084, kCentre, 400, 56, 200, 80), Font(26)));
    return r;
}

// Every row of the launch set as the camera ships it: the key of 7013 and 7131 is 0 here, the
// layout gives every row the screen's key before the build.
std::vector<Row> LaunchRows() {
    const auto both = [](std::int32_t type, int id, std::uint32_t style, ce::COLORREF key, int w, int h, int x0, int y0,
                         int x1, int y1) {
        return CZuOSDCommonRecord{type, id, style, key, w, h, x0, y0, x1, y1, 0, 0, 0, 0, 0};
    };
    std::vector<Row> r;
    r.push_back(Icon(both(I, 7013, 0, 0, 304, 247, 170, 248, 224, 306), Picture(1214, 10)));
    r.push_back(OnOverlay(Icon(both(I, 7131, 0, 0, 304, 247, 170, 248, 224, 306), Picture(1214, 10))));
    r.push_back(Icon(both(I, 7144, kOsdStyleHold, kKey, 131, 92, 194, 655, 160, 595), Picture(1560, 2)));
    const CZuOSDTextRecord name = Font(40, u"Profile name", kWhite, 1200);
    r.push_back(Text(both(T, 6016, kCentre, kKey, 400, 50, 130, 200, 120, 344), name));
    r.push_back(OnOverlay(Text(both(T, 6060, kCentre, kKey, 400, 50, 130, 200, 120, 344), name)));
    return r;
}

std::vector<Row> AnimationRows() {
    std::vector<Row> r;
    Series(r, 10, [](int i) {
        return Icon(CZuOSDCommonRecord{I, 7061 + i, 0, kKey, 250, 220, 146, 275, 146, 275, 0, 0, 0, 0, 0},
                    Picture(static_cast<ce::UINT>(1262 + i), 1));
    });
    return r;
}

}  // namespace

const CamOsdSetTables& MainOsdSet() {
    static const Tables tables(MainRows());
    return tables.view;
}
const CamOsdSetTables& MenuOsdSet() {
    static const Tables tables(MenuRows());
    return tables.view;
}
const CamOsdSetTables& LaunchOsdSet() {
    static const Tables tables(LaunchRows());
    return tables.view;
}
const CamOsdSetTables& AnimationOsdSet() {
    static const Tables tables(AnimationRows());
    return tables.view;
}

const CamOsdSpriteTables& OsdSpriteTables() {
    static const CamOsdSpriteTables sprites = [] {
        const CamOsdSetTables& main = MainOsdSet();
        const auto of = [&main](int id) {
            const auto row = std::find_if(main.common.begin(), main.common.end(), [id](const auto& r) { return r.id == id; });
            // Turned a quarter in the sideways layout: the record's height is the sprite's width.
            return CamOsdSprite{row->x0, row->y0, row->x0, row->y0, row->x0 + row->height, row->y0 + row->width};
        };
        return CamOsdSpriteTables{{of(7012), of(7018), of(7142), of(7143), of(7053), of(6000), of(7055), of(6003)},
                                  of(6015),
                                  CamOsdSprite{0, 0, 0, 0, kFrameWidth, kFrameHeight},
                                  of(6032)};
    }();
    return sprites;
}

CZuOSDCommonRecord* CamOsdSetCopy::Row(int id) {
    const auto it = std::find_if(common.begin(), common.end(), [id](const auto& row) { return row.id == id; });
    return it == common.end() ? nullptr : &*it;
}

int CamOsdSetCopy::TypeIndex(int row) const {
    const std::int32_t type = common[static_cast<std::size_t>(row)].type;
    return static_cast<int>(std::count_if(common.begin(), common.begin() + row,
                                          [type](const auto& other) { return other.type == type; }));
}

CZuOSDTextRecord* CamOsdSetCopy::TextOf(int id) {
    const CZuOSDCommonRecord* row = Row(id);
    if (!row || row->type != kOsdTypeText) return nullptr;
    return &texts[static_cast<std::size_t>(TypeIndex(static_cast<int>(row - common.data())))];
}

CZuOSDIconRecord* CamOsdSetCopy::IconOf(int id) {
    const CZuOSDCommonRecord* row = Row(id);
    if (!row || row->type != kOsdTypeIcon) return nullptr;
    return &icons[static_cast<std::size_t>(TypeIndex(static_cast<int>(row - common.data())))];
}
