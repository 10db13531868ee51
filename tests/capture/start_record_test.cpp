// The start record of a driver run, situation by situation, in the 32-bit form the driver reads;
// and the geometry it rests on.
#include "capture/start_record.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using capture::BuildStartRecord;
using capture::DriverRun;
using capture::StartRecordInputs;
using capture::StartRecordResult;

using Wire = std::array<ce::BYTE, 76>;

// Writes the low byte first whatever the host's byte order: 2592 is 0xA20 and becomes 20 0a 00 00.
void Put32(Wire& w, int at, ce::DWORD v) {
    for (int i = 0; i < 4; ++i) w[at + i] = static_cast<ce::BYTE>(v >> (8 * i));
}

// The record as a 32-bit driver takes it; the gaps stay zero.
Wire Encode(const CameraStartParam& p) {
    // The gaps are bytes 1 to 3, 29 to 31, 51 and 57 to 59, which follow the single-byte fields.
    // Zeroing them keeps the comparison down to real fields.
    Wire w{};
    w[0] = p.byStartMode;
    const ce::LONG first[] = {p.nSourceWidth, p.nSourceHeight, p.nCropLeft, p.nCropTop, p.nCropRight, p.nCropBottom};
    for (int i = 0; i < 6; ++i) Put32(w, 4 + 4 * i, static_cast<ce::DWORD>(first[i]));
    w[28] = p.byDisplay;
    const ce::LONG screen[] = {p.nScreenLeft, p.nScreenTop, p.nScreenRight, p.nScreenBottom};
    for (int i = 0; i < 4; ++i) Put32(w, 32 + 4 * i, static_cast<ce::DWORD>(screen[i]));
    w[48] = p.byFixed[0];
    w[49] = p.byFixed[1];
    w[50] = p.byFixed[2];
    // The driver's field is 32 bits wide, so a 64-bit host keeps the low half of the address.
    // Expected and actual records both pass through here and are cut alike.
    Put32(w, 52, static_cast<ce::DWORD>(reinterpret_cast<std::uintptr_t>(p.pfnCallback)));
    w[56] = p.byDriverKind;
    const ce::LONG encode[] = {p.nEncodeLeft, p.nEncodeTop, p.nEncodeRight, p.nEncodeBottom};
    for (int i = 0; i < 4; ++i) Put32(w, 60 + 4 * i, static_cast<ce::DWORD>(encode[i]));
    return w;
}

// Groups the bytes in fours, giving 19 words for 76 bytes, so that a mismatch printed by the test
// can be counted back to its offset: word n starts at byte 4 * n.
std::string Hex(const Wire& w) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", w[i]);
        out += byte;
        // The second condition leaves no space after the last word, which the literal in the
        // software zoom test relies on.
        if (i % 4 == 3 && i + 1 < w.size()) out += ' ';
    }
    return out;
}

// The callbacks travel as their address; these stand for them.
void StillCb() {}
// Separate functions, so that each has its own address and a record with the wrong callback
// differs. No row expects SportCb; it is passed in so that choosing it by mistake would show.
void BurstCb() {}
void SportCb() {}
void RecordCb() {}

// Rectangles are left, top, right, bottom, with the right and bottom edges inside: crop {480, 360,
// 799, 599} is 320 x 240. The byFixed bytes are absent because they are the same in each
// situation.
struct Expected {
    ce::BYTE start;
    ce::LONG src[2];
    ce::LONG crop[4];
    ce::BYTE display;
    ce::LONG screen[4];
    CameraCallback callback;
    ce::BYTE kind;
    ce::LONG encode[4];
};

// Builds the record field by field and sends it through the same Encode as the real one. A mistake
// in Encode's offsets could therefore pass here unseen; the literal record in the software zoom
// test guards against that.
Wire ExpectedWire(const Expected& e) {
    CameraStartParam p{};
    p.byStartMode = e.start;
    p.nSourceWidth = e.src[0];
    p.nSourceHeight = e.src[1];
    p.nCropLeft = e.crop[0];
    p.nCropTop = e.crop[1];
    p.nCropRight = e.crop[2];
    p.nCropBottom = e.crop[3];
    p.byDisplay = e.display;
    p.nScreenLeft = e.screen[0];
    p.nScreenTop = e.screen[1];
    p.nScreenRight = e.screen[2];
    p.nScreenBottom = e.screen[3];
    // Fixed in each expected record; its two neighbours stay 0 from the initialiser.
    p.byFixed[1] = 8;
    p.pfnCallback = e.callback;
    p.byDriverKind = e.kind;
    p.nEncodeLeft = e.encode[0];
    p.nEncodeTop = e.encode[1];
    p.nEncodeRight = e.encode[2];
    p.nEncodeBottom = e.encode[3];
    return Encode(p);
}

// One situation and what it must give. The rows fill the members by position, so a member added or
// moved here has to be added or moved in each row too.
struct Case {
    const char* name;
    DriverRun run;
    bool second;
    bool stillProfile;
    // The situation's kind, an input. The kind inside expected is the driver's own: 0 in the
    // preview rows, 2 in the still rows and 3 in the video rows.
    ce::DWORD kind;
    ce::DWORD size;
    bool wide;
    // The last step of the zoom range. In the second row, step 30 with a last step of 21 comes out
    // as zoom property 21.
    int zoomLast;
    int step;
    CamSize capture;
    ce::DWORD flashBits;  // with the light available and allowed
    Expected expected;
    // The step left to the driver. It is 0 when software does the zoom, and also in the second
    // camera's rows, whatever step they ask for.
    ce::DWORD zoomProperty;
    CamSize sizeSensor;
    bool softZoom;
};

// These stand above kCases because its rows copy their values.
const CameraCallback kStill = ToCameraCallback(&StillCb);
const CameraCallback kBurst = ToCameraCallback(&BurstCb);
const CameraCallback kRecord = ToCameraCallback(&RecordCb);

// Preview crops are centred in the source: 320 wide in 1280 starts at (1280 - 320) / 2 = 480.
// Preview rows have no callback and an empty encode rectangle, while in still and video rows the
// encode rectangle equals the crop. The two rows with flash bits differ from their neighbours in
// start mode: 1 instead of 2 for the main camera's preview, 3 instead of 4 for the still.
const Case kCases[] = {
    {"preview photo, 51-step range", DriverRun::Preview, false, true, 0, 4, false, 51, 0, {0, 0}, 0,
     {2, {1280, 960}, {480, 360, 799, 599}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 0, {640, 480}, false},
    {"preview photo, 21-step range clamps the step", DriverRun::Preview, false, true, 0, 4, false, 21, 30, {0, 0}, 0,
     {2, {1280, 960}, {320, 240, 959, 719}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 21, {640, 480}, false},
    {"preview photo, wide", DriverRun::Preview, false, true, 0, 4, true, 21, 0, {0, 0}, 0,
     {2, {1280, 960}, {320, 288, 959, 671}, 1, {0, 0, 479, 799}, nullptr, 0, {0, 0, 0, 0}}, 0, {800, 480}, false},
    {"preview photo size 8, 21-entry table", DriverRun::Preview, false, true, 0, 8, false, 51, 25, {0, 0}, 0,
     {2, {1280, 960}, {0, 0, 1279, 959}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 20, {640, 480}, false},
    {"preview video with its light", DriverRun::Preview, false, false, 1, 2, false, 20, 0, {0, 0}, 2,
     {1, {1280, 960}, {320, 240, 959, 719}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 0, {640, 480}, false},
    {"preview video, second camera", DriverRun::Preview, true, false, 1, 2, false, 0, 4, {0, 0}, 0,
     {2, {640, 480}, {0, 0, 639, 479}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 0, {640, 480}, false},
    {"preview contact picture", DriverRun::Preview, false, true, 3, 0x10, false, 51, 2, {0, 0}, 0,
     {2, {1280, 960}, {480, 360, 799, 599}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 2, {640, 480}, false},
    {"preview picture theme, second camera", DriverRun::Preview, true, true, 2, 0x10, false, 51, 5, {0, 0}, 0,
     {2, {640, 480}, {160, 120, 479, 359}, 1, {0, 0, 479, 639}, nullptr, 0, {0, 0, 0, 0}}, 0, {640, 480}, false},
    {"still 2592x1944 at step 10: software zoom", DriverRun::Still, false, true, 0, 4, false, 51, 10, {2592, 1944}, 0,
     {4, {2592, 1944}, {0, 0, 319, 239}, 0, {0, 0, 239, 319}, kStill, 2, {0, 0, 319, 239}}, 0, {320, 240}, true},
    {"still VGA with flash", DriverRun::Still, false, true, 0, 0x40, false, 21, 5, {640, 480}, 1,
     {3, {2592, 1944}, {0, 0, 639, 479}, 0, {0, 0, 479, 639}, kStill, 2, {0, 0, 639, 479}}, 5, {640, 480}, false},
    {"still burst keeps the driver's zoom", DriverRun::Still, false, true, 7, 4, false, 51, 10, {2592, 1944}, 0,
     {4, {2592, 1944}, {0, 0, 319, 239}, 1, {0, 0, 479, 639}, kBurst, 2, {0, 0, 319, 239}}, 10, {320, 240}, false},
    {"still, second camera, size 8", DriverRun::Still, true, true, 0, 8, false, 0, 3, {640, 480}, 0,
     {4, {640, 480}, {0, 0, 639, 479}, 0, {0, 0, 479, 639}, kStill, 2, {0, 0, 639, 479}}, 0, {640, 480}, false},
    {"still wide: 320x192 is too low and takes the 5:3 fallback", DriverRun::Still, false, true, 0, 4, true, 51, 0, {2592, 1552}, 0,
     {4, {2592, 1944}, {0, 0, 351, 207}, 0, {0, 0, 207, 351}, kStill, 2, {0, 0, 351, 207}}, 0, {352, 208}, false},
    {"video QVGA, main camera", DriverRun::Video, false, false, 1, 2, false, 20, 0, {320, 240}, 0,
     {6, {1280, 960}, {0, 0, 319, 239}, 1, {0, 0, 239, 319}, kRecord, 3, {0, 0, 319, 239}}, 0, {320, 240}, false},
    {"video QCIF, second camera", DriverRun::Video, true, false, 1, 8, false, 0, 0, {176, 144}, 0,
     {6, {640, 480}, {0, 0, 175, 143}, 1, {0, 0, 479, 639}, kRecord, 3, {0, 0, 175, 143}}, 0, {176, 144}, false},
};

TEST(StartRecord, GivesTheDriverItsRecordForEachSituation) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StartRecordInputs in;
        in.situation.run = c.run;
        in.situation.secondCamera = c.second;
        in.situation.stillProfile = c.stillProfile;
        // The two profile flags are opposites: a row describes either a still or a video profile.
        in.videoProfile = !c.stillProfile;
        in.situation.kind = c.kind;
        in.situation.sizeCode = c.size;
        in.situation.wide = c.wide;
        in.situation.zoomLast = c.zoomLast;
        in.zoomStep = c.step;
        in.captureSize = c.capture;
        // The light is available and allowed in every row, so flashBits alone decides whether the
        // start mode changes.
        in.flashAvailable = true;
        in.profileAllowsLight = true;
        in.flashBits = c.flashBits;
        // This rectangle's right and bottom edges lie outside it, while the record's lie inside:
        // 480 x 640 here becomes {0, 0, 479, 639} in the expected screen.
        in.screenRect = CamRect(0, 0, 480, c.wide ? 800 : 640);
        in.previewRect = in.screenRect;
        in.stillCallback = kStill;
        in.burstCallback = kBurst;
        in.sportCallback = ToCameraCallback(&SportCb);
        in.recordCallback = kRecord;
        const StartRecordResult out = BuildStartRecord(in);
        // Comparing the text of the whole record covers all fields at once and prints both
        // versions when they differ.
        EXPECT_EQ(Hex(Encode(out.param)), Hex(ExpectedWire(c.expected)));
        EXPECT_EQ(out.zoomProperty, c.zoomProperty);
        EXPECT_EQ(out.sizeSensor.cx, c.sizeSensor.cx);
        EXPECT_EQ(out.sizeSensor.cy, c.sizeSensor.cy);
        EXPECT_EQ(out.softZoom, c.softZoom);
        EXPECT_EQ(out.driverKindBits, c.expected.kind);
        // The turned display and the rate overlay keep their defaults here, so no row departs from
        // the base flags or starts the timer. The flags test below sets them.
        EXPECT_EQ(out.frameFlags, capture::FRAME_FLAGS_BASE);
        EXPECT_FALSE(out.startPropertyTimer);
    }
}

TEST(StartRecord, SoftwareZoomCropsTheCaptureItself) {
    StartRecordInputs in;
    in.situation.run = DriverRun::Still;
    in.situation.stillProfile = true;
    in.situation.sizeCode = 4;
    in.situation.zoomLast = 51;
    in.zoomStep = 10;
    in.captureSize = CamSize(2592, 1944);
    in.stillCallback = kStill;
    const StartRecordResult out = BuildStartRecord(in);
    // The zoom area at step 10 is 2056 x 1542, and the crop moves each side to a multiple of 16:
    // 2056 lies midway between 2048 and 2064 and goes up, 1542 goes down to 1536.
    EXPECT_EQ(out.zoomArea.cx, 2056);
    EXPECT_EQ(out.zoomArea.cy, 1542);
    EXPECT_EQ(out.softZoomCrop.cx, 2064);
    EXPECT_EQ(out.softZoomCrop.cy, 1536);
    // Only the photo kinds zoom in software; a contact picture keeps the driver's zoom.
    in.situation.kind = 3;
    EXPECT_FALSE(BuildStartRecord(in).softZoom);
    EXPECT_EQ(BuildStartRecord(in).zoomProperty, 10u);
    // The wire form of the photo: start mode 4, the whole sensor, the still callback.
    in.situation.kind = 0;
    // A null callback makes its word zero. A real address would change from build to build and
    // could not stand in a literal.
    in.stillCallback = nullptr;
    // Written out by hand, so it checks the offsets in Encode as well as the record. Words 1 and 2
    // are 2592 and 1944; the crop ends at 0x13f, 0xef (319, 239), and the screen swaps the two
    // because it is upright. 00080000 holds the three byFixed bytes.
    EXPECT_EQ(Hex(Encode(BuildStartRecord(in).param)),
              "04000000 200a0000 98070000 00000000 00000000 3f010000 ef000000 00000000 00000000 00000000 "
              "ef000000 3f010000 00080000 00000000 02000000 00000000 00000000 3f010000 ef000000");
}

// Measured from the still row's 0x3120, the rate overlay adds 0x4000, and a turned display
// replaces 0x2000 with 0x1000000. The timer goes with the overlay in a preview run; a video run
// draws the rate but starts no timer.
TEST(StartRecord, FrameFlagsFollowTheDisplayAndTheRateOverlay) {
    const struct {
        DriverRun run;
        bool turned;
        bool rate;
        ce::DWORD flags;
        bool timer;
    } cases[] = {
        {DriverRun::Preview, true, false, 0x1001120, false},
        {DriverRun::Preview, false, true, 0x7120, true},
        {DriverRun::Video, false, true, 0x7120, false},
        // A still run shows nothing: the rate is not drawn.
        {DriverRun::Still, false, true, 0x3120, false},
    };
    for (const auto& c : cases) {
        StartRecordInputs in;
        in.situation.run = c.run;
        in.situation.stillProfile = c.run != DriverRun::Video;
        in.turnedDisplay = c.turned;
        in.frameRateInfo = c.rate;
        in.recordCallback = kRecord;
        const StartRecordResult out = BuildStartRecord(in);
        EXPECT_EQ(out.frameFlags, c.flags);
        EXPECT_EQ(out.startPropertyTimer, c.timer);
    }
}

// A still smaller than the still roads can frame (258 x 193 on the main camera, 80 x 60 on the
// second, either way round) takes the fallback size, laid the same way round.
TEST(StartRecord, AStillTooSmallToFrameTakesTheFallbackSize) {
    // Each limit is tried at the exact size and one pixel below it: 258 x 193 is kept, 257 x 193
    // and 258 x 192 are not. The upright sizes swap both the limit and the fallback, so 192 x 258
    // gives 272 x 352. Wide situations have a flatter fallback, 352 x 208.
    const struct {
        bool second, wide;
        CamSize capture, sizeSensor;
    } cases[] = {
        {false, false, {258, 193}, {258, 193}}, {false, false, {257, 193}, {352, 272}},
        {false, false, {258, 192}, {352, 272}}, {false, false, {193, 258}, {193, 258}},
        {false, false, {192, 258}, {272, 352}}, {false, true, {257, 193}, {352, 208}},
        {true, false, {80, 60}, {80, 60}},      {true, false, {79, 60}, {96, 80}},
        {true, false, {80, 59}, {96, 80}},      {true, true, {60, 79}, {64, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.second ? "second camera " : "main camera ") << c.capture.cx << " x "
                                        << c.capture.cy << (c.wide ? " wide" : ""));
        StartRecordInputs in;
        in.situation.run = DriverRun::Still;
        in.situation.secondCamera = c.second;
        in.situation.stillProfile = true;
        // The code stays the same for all rows, so the size check depends on the capture size, the
        // camera and the wide flag.
        in.situation.sizeCode = 0x10;
        in.situation.wide = c.wide;
        in.captureSize = c.capture;
        in.stillCallback = kStill;
        const StartRecordResult out = BuildStartRecord(in);
        EXPECT_EQ(out.sizeSensor.cx, c.sizeSensor.cx);
        EXPECT_EQ(out.sizeSensor.cy, c.sizeSensor.cy);
    }
}

TEST(CaptureGeometry, CropAndWideScreenSizes) {
    // For 640 x 480 at step 10 the area's proportion, 1542 of 1944 rows, would give a height of
    // about 381; the expected one is 384. Step 52 is one past the main table's last step, 51, and
    // returns the size as it came, even though 700 is no multiple of 16.
    const struct {
        int step;
        ce::LONG w, h;
        bool wide;
        ce::LONG cw, ch;
    } crops[] = {
        {10, 2592, 1944, false, 2064, 1536},
        {10, 640, 480, false, 508, 384},  // the height is raised with the width
        {0, 640, 480, false, 640, 480},
        {52, 1000, 700, false, 1000, 700},  // past the table: unchanged
        {51, 2592, 1552, true, 928, 576},
    };
    for (const auto& c : crops) {
        const CamSize crop = capture::CropSize(c.step, c.w, c.h, c.wide);
        EXPECT_EQ(crop.cx, c.cw) << c.step << " " << c.w;
        EXPECT_EQ(crop.cy, c.ch) << c.step << " " << c.w;
    }
    // The height is three fifths of the width, taken down to a multiple of 16: 2592 gives 1555.2
    // and so 1552, 352 gives 211.2 and so 208. The width is returned unchanged.
    const struct {
        ce::LONG w, cw, ch;
    } wides[] = {{320, 320, 192}, {2592, 2592, 1552}, {352, 352, 208}};
    for (const auto& c : wides) {
        const CamSize wide = capture::WideScreenSize(c.w);
        EXPECT_EQ(wide.cx, c.cw);
        EXPECT_EQ(wide.cy, c.ch);
    }
}

TEST(CaptureGeometry, ZoomAreasKeepTheirKnownRowsAndNarrowSteadily) {
    using capture::ZoomArea;
    using capture::ZoomAreaTable;
    // The edges are inclusive, so step 0 of the main table, 0 to 2591 by 0 to 1943, is the whole
    // 2592 x 1944 sensor. The wide table starts at 1552 rows, the height WideScreenSize gives for
    // 2592.
    const struct {
        ZoomAreaTable table;
        int step;
        CamRect area;
    } rows[] = {
        {ZoomAreaTable::Main, 0, {0, 0, 2591, 1943}},       {ZoomAreaTable::Main, 1, {30, 36, 2561, 1933}},
        {ZoomAreaTable::Main, 21, {498, 388, 2091, 1581}},  {ZoomAreaTable::Main, 51, {846, 637, 1758, 1322}},
        {ZoomAreaTable::MainWide, 0, {0, 0, 2591, 1551}},   {ZoomAreaTable::MainWide, 51, {837, 689, 1768, 1270}},
        {ZoomAreaTable::Second, 0, {0, 0, 639, 479}},       {ZoomAreaTable::SecondWide, 0, {0, 0, 639, 383}},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(ZoomArea(r.table, r.step) == r.area) << static_cast<int>(r.table) << " step " << r.step;
    }
    for (const ZoomAreaTable table :
         {ZoomAreaTable::Main, ZoomAreaTable::MainWide, ZoomAreaTable::Second, ZoomAreaTable::SecondWide}) {
        // Starts at 1 because each row is compared with the one before it. The bound is the number
        // of rows, so the last step tested is one less.
        for (int step = 1; step < capture::ZoomAreaRows(table); ++step) {
            // The width must shrink at each step, or a zoom step would change nothing. The height
            // may repeat, since rounding can give two neighbouring steps the same one.
            EXPECT_LT(capture::InclusiveWidth(ZoomArea(table, step)), capture::InclusiveWidth(ZoomArea(table, step - 1)));
            EXPECT_LE(capture::InclusiveHeight(ZoomArea(table, step)),
                      capture::InclusiveHeight(ZoomArea(table, step - 1)));
        }
    }
}

TEST(CaptureGeometry, ZoomModeEntriesPackStepModeAndCrop) {
    const capture::ZoomModeTable table{capture::SENSOR_1280x960, 640, 480, 52};
    // The step sits below bit 7, the sensor mode adds 1 at bit 7 and the crop width starts at bit
    // 11: 21 + 128 + 1310720 = 1310869. The height has the second word to itself.
    EXPECT_EQ(table.FirstWord(21), 21u | (1u << 7) | (640u << 11));
    EXPECT_EQ(table.SecondWord(), 480u);
    // The table has 52 entries counted from step 0, so the last step is 51.
    EXPECT_EQ(table.LastStep(), 51);
}

}  // namespace
