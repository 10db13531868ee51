/*
 * Checks the EXIF segment the camera builds from registry settings, both inside a finished photo
 * and on its own. A test first writes its settings through the fixture, then calls Photo or
 * Segment, which build from what the registry holds at that time. A photo goes to disk for
 * exiftool, exiv2 and exif to read, so these three have to be installed; a lone segment goes to
 * Parse. Parse collects structural faults in a list rather than failing, so a test checks that
 * list before it relies on the entries.
 */
#include "capture/exif_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/jpeg_photo_file.h"
#include "foundation/cam_registry.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/capture/jpeg_test_frames.h"
#include "tests/support/command_run.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::BYTE;
using ce::DWORD;

// The trailing backslash lets the setters append a value name directly.
const char16_t kExifInfo[] = u"SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo\\";

// stdout and stderr together.
using ToolRun = ce::test::CommandRun;
ToolRun RunTool(const std::string& command) { return ce::test::RunCommandLine(command + " 2>&1"); }

// "Group:Tag" -> value text (strings without their quotes) of `exiftool -j -G1 -a -n`.
std::map<std::string, std::string> ExiftoolTags(const std::string& file) {
    std::map<std::string, std::string> tags;
    // The texts are in the system code page.
    ToolRun run = RunTool("exiftool -j -G1 -a -n -charset exif=cp1252 '" + file + "'");
    // One "Group:Tag": value per line; strings lose their quotes.
    std::size_t start = 0;
    // Splitting by hand keeps a last line that has no newline. Empty output gives an empty map.
    while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        std::string text = run.output.substr(start, end - start);
        start = end + 1;
        const std::size_t open = text.find('"');
        // For a line such as "IFD0:Make": "Orlix", open is the first quote and close the quote
        // before the colon. Lines without that pattern, such as the brackets around the list, are
        // passed over.
        const std::size_t close = open == std::string::npos ? open : text.find("\": ", open + 1);
        if (close == std::string::npos) continue;
        std::string value = text.substr(close + 3);
        // The comma has to go first, or the closing quote would not be the last character and the
        // text would keep its quotes.
        if (!value.empty() && value.back() == ',') value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With -a a tag can be listed twice, and the later line then wins. A duplicate is thus
        // invisible here; Parse reports it as a tag out of order.
        tags[text.substr(open + 1, close - open - 1)] = value;
    }
    return tags;
}

// The setters are public because the case table's lambdas call them through an ExifTest reference.
// Their ASSERT ends only the setter, not the test that called it.
class ExifTest : public ce::test::DeviceTest {
public:
    void SetExifString(const char16_t* name, const char16_t* value) {
        ASSERT_TRUE(CamRegWriteString(CamString((std::u16string(kExifInfo) + name).c_str()), value,
                                      ce::HKEY_LOCAL_MACHINE));
    }
    void SetExifDword(const char16_t* name, DWORD value) {
        ASSERT_TRUE(CamRegWriteDword(CamString((std::u16string(kExifInfo) + name).c_str()), value,
                                     ce::HKEY_LOCAL_MACHINE));
    }
    // Stores the name as little-endian UTF-16 in a value of exactly the given size, zero-filled
    // behind it. Only whole characters that fit are written: "Ann" in 6 bytes leaves no room for a
    // terminator, while in 640 bytes zeros follow it.
    void SetOwner(const std::u16string& name, std::size_t bytes) {
        std::vector<BYTE> data(bytes, 0);
        for (std::size_t i = 0; i < name.size() && 2 * i + 1 < bytes; ++i) {
            data[2 * i] = static_cast<BYTE>(name[i]);
            data[2 * i + 1] = static_cast<BYTE>(name[i] >> 8);
        }
        ASSERT_TRUE(CamRegWriteBinary(CamString(u"ControlPanel\\Owner\\Owner"), data.data(),
                                      static_cast<DWORD>(data.size()), ce::HKEY_CURRENT_USER));
    }
    // Every value a configured phone has.
    void ConfigureAll() {
        // This name is used twice in the segment: with ".JPG" added as the image description, and
        // without it in the user comment.
        SetExifString(u"NEXTFILENAME", u"IMAGE_042");
        SetExifString(u"Make", u"Orlix");
        SetExifString(u"Model", u"Zu 5");
        SetExifDword(u"ShutterSpeedValue", 7);
        SetExifDword(u"YCbCrPositioning", 1);
        SetExifString(u"ComponentsConfiguration", u"1230");
        SetExifString(u"FlashpixVersion", u"0100");
        SetExifDword(u"FileSource", 3);
        SetExifDword(u"SceneType", 1);
        SetExifDword(u"ColorSpace", 1);
        ASSERT_TRUE(CamRegWriteString(CamString(u"SOFTWARE\\OEM\\QIVR\\CAMERA"), u"Camera 2.1", ce::HKEY_LOCAL_MACHINE));
        SetOwner(u"J\u00f6rg \u015cmith", 640);
    }
    // A photo file through the software photo path, saved in the test's folder.
    std::string Photo(const ExifGpsPosition* gps = nullptr, bool flash = false, DWORD w = 64, DWORD h = 48) {
        std::vector<BYTE> frame = jpeg_test::I420Frame(static_cast<int>(w), static_cast<int>(h));
        std::vector<BYTE> work(38400), out(frame.size() + 100000);
        DWORD total = 0;
        // EXPECT rather than ASSERT, as gtest's fatal checks need a function that returns void.
        EXPECT_EQ(CamGFunc::EncodeJpegWithExif(frame.data(), w, h, flash, 8, CamGFunc::kVideoTypeI420, work.data(), w,
                                               h, 38400, out.data(), static_cast<DWORD>(out.size()), &total, gps, 1),
                  0);
        // The counter gives each photo of a test its own file, so photos made in a loop do not
        // overwrite each other.
        std::string path = (folder() / ("photo" + std::to_string(++photos_) + ".jpg")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), total);
        return path;
    }
    // The segment alone.
    std::vector<BYTE> Segment(const ExifGpsPosition* gps = nullptr) {
        // A JPEG segment is at most 65537 bytes, its marker and a 16-bit length included, so 70000
        // holds any.
        std::vector<BYTE> out(70000);
        // The length goes in as the room and comes back as the bytes written. A refusal sets it to
        // 0, which makes the result an empty vector.
        DWORD length = static_cast<DWORD>(out.size());
        CamGFunc::BuildExifApp1(out.data(), &length, 640, 480, false, gps, 1);
        out.resize(length);
        return out;
    }
    static std::string DateText(CamTime t) {
        char text[32];
        std::snprintf(text, sizeof(text), "%04d:%02d:%02d %02d:%02d:%02d", t.Year(), t.Month(), t.Day(), t.Hour(),
                      t.Minute(), t.Second());
        return text;
    }
    int photos_ = 0;
};


// The segment read back on its own: each IFD's entries in file order, checked as it goes.
struct TiffEntry {
    // field is the entry's last four bytes read as a number, either the value or an offset. bytes
    // is the value itself: all four field bytes, padding included, when the value fits there,
    // otherwise exactly count times the type's size.
    ce::WORD tag, type;
    DWORD count, field;
    std::vector<BYTE> bytes;
};
struct ParsedSegment {
    std::vector<std::vector<TiffEntry>> ifds;  // IFD0, Exif, GPS (when there)
    std::vector<std::string> faults;
    // Gives nullptr for a missing IFD as well as for a missing tag. The pointer goes into ifds, so
    // the ParsedSegment must be kept while it is used.
    const TiffEntry* Find(std::size_t ifd, ce::WORD tag) const {
        if (ifd >= ifds.size()) return nullptr;
        for (const TiffEntry& e : ifds[ifd])
            if (e.tag == tag) return &e;
        return nullptr;
    }
};

ParsedSegment Parse(const std::vector<BYTE>& seg) {
    ParsedSegment p;
    auto fault = [&](std::string text) { p.faults.push_back(std::move(text)); };
    // 18 bytes are marker, length and "Exif" with its two zeros (10) plus the TIFF header (8).
    // Without them nothing after can be read, so this is the one fault that ends the parse at
    // once.
    if (seg.size() < 18 || seg[0] != 0xFF || seg[1] != 0xE1 || std::string(seg.begin() + 4, seg.begin() + 10) != std::string("Exif\0\0", 6)) {
        fault("no Exif APP1 header");
        return p;
    }
    // The length field is big-endian and counts itself but not the two marker bytes.
    if ((std::size_t{seg[2]} << 8 | seg[3]) != seg.size() - 2) fault("length field");
    if (seg.size() % 2) fault("odd segment length");
    // TIFF offsets count from the "II", ten bytes into the segment.
    const BYTE* tiff = seg.data() + 10;
    const std::size_t tiffSize = seg.size() - 10;
    auto u16 = [&](std::size_t at) { return static_cast<ce::WORD>(tiff[at] | tiff[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return DWORD{tiff[at]} | DWORD{tiff[at + 1]} << 8 | DWORD{tiff[at + 2]} << 16 | DWORD{tiff[at + 3]} << 24; };
    if (std::string(tiff, tiff + 4) != std::string("II*\0", 4) || u32(4) != 8) fault("TIFF header");
    auto readIfd = [&](DWORD offset) {
        std::vector<TiffEntry> entries;
        // Six bytes are the smallest IFD: a two-byte count and a four-byte link to the next. An
        // offset that fails gives an empty list, so the IFD still takes its place in ifds.
        if (offset % 2 || offset + 6 > tiffSize) {
            fault("IFD offset " + std::to_string(offset));
            return entries;
        }
        const ce::WORD count = u16(offset);
        for (ce::WORD i = 0; i < count; ++i) {
            // Entries of 12 bytes follow the two-byte count: for the IFD at 8 the first is at 10,
            // the second at 22.
            const std::size_t at = offset + 2 + 12u * i;
            TiffEntry e{u16(at), u16(at + 2), u32(at + 4), u32(at + 8), {}};
            // The sizes come from the writer's own TypeSize, which EachTiffTypeHasItsOwnSize
            // checks against fixed numbers.
            const std::size_t size = std::size_t{e.count} * CExifWriter::TypeSize(e.type);
            // Tags must strictly ascend, so a repeated tag is a fault too.
            if (!entries.empty() && e.tag <= entries.back().tag) fault("tag " + std::to_string(e.tag) + " out of order");
            // A value of up to four bytes sits in the entry itself, such as the version text
            // "0220". Anything longer, such as the 24 bytes of a latitude, lies at an even offset
            // inside the segment.
            if (size <= 4) {
                e.bytes.assign(tiff + at + 8, tiff + at + 8 + 4);
            } else if (e.field % 2 || e.field + size > tiffSize) {
                fault("value offset of tag " + std::to_string(e.tag));
            } else {
                e.bytes.assign(tiff + e.field, tiff + e.field + size);
            }
            entries.push_back(std::move(e));
        }
        // No further IFD may be linked; the Exif and GPS ones are reached through tags of IFD0
        // instead.
        if (u32(offset + 2 + 12u * count) != 0) fault("next IFD");
        return entries;
    };
    p.ifds.push_back(readIfd(8));
    // The Exif pointer is followed before the GPS one, which puts Exif at index 1 and GPS at index
    // 2 when both are there.
    for (ce::WORD pointer : {ce::WORD{34665}, ce::WORD{34853}})
        if (const TiffEntry* e = p.Find(0, pointer)) p.ifds.push_back(readIfd(e->field));
    return p;
}

// Keeps zeros and inline padding, so comparisons have to spell out the terminator. A missing entry
// becomes a readable text instead of a crash.
std::string Text(const TiffEntry* e) {
    if (!e) return "(absent)";
    std::string text(e->bytes.begin(), e->bytes.end());
    return text;
}

TEST_F(ExifTest, EveryTagOfAConfiguredPhoneReadsBackAndValidates) {
    ConfigureAll();
    const std::string path = Photo();
    const std::string now = DateText(CamTime::Now());
    std::map<std::string, std::string> tags = ExiftoolTags(path);
    // The values as exiftool gives them with -n. The stored shutter value 7 is an exponent and
    // reads back as 1/2^7, or 0.0078125. The artist is stored in Windows-1252 and comes back in
    // UTF-8, so its o with dots is the two bytes C3 B6.
    const std::map<std::string, std::string> expected = {
        {"IFD0:ImageDescription", "IMAGE_042.JPG"},
        {"IFD0:Make", "Orlix"},
        {"IFD0:Model", "Zu 5"},
        {"IFD0:Orientation", "1"},
        {"IFD0:XResolution", "72"},
        {"IFD0:YResolution", "72"},
        {"IFD0:ResolutionUnit", "2"},
        {"IFD0:Software", "Camera 2.1"},
        {"IFD0:ModifyDate", now},
        {"IFD0:Artist", "J\xc3\xb6rg ?mith"},  // what Windows-1252 cannot hold becomes '?'
        {"IFD0:YCbCrPositioning", "1"},
        {"ExifIFD:ExifVersion", "0220"},
        {"ExifIFD:DateTimeOriginal", now},
        {"ExifIFD:CreateDate", now},
        {"ExifIFD:ComponentsConfiguration", "1 2 3 0"},
        {"ExifIFD:ShutterSpeedValue", "0.0078125"},
        {"ExifIFD:Flash", "32"},
        {"ExifIFD:UserComment", "00000000IMAGE_042"},
        {"ExifIFD:FlashpixVersion", "0100"},
        {"ExifIFD:ColorSpace", "1"},
        {"ExifIFD:ExifImageWidth", "64"},
        {"ExifIFD:ExifImageHeight", "48"},
        {"ExifIFD:FileSource", "3"},
        {"ExifIFD:SceneType", "1"},
    };
    // Indexing adds an empty text for a missing tag, so the failure shows "" against the expected
    // value. The names added this way are all expected ones and cannot trip the next loop.
    for (const auto& [tag, value] : expected) EXPECT_EQ(tags[tag], value) << tag;
    // The other direction: no tag beyond the list. Only these two groups are held to it, since
    // exiftool also reports groups that describe the file or are worked out from other tags.
    for (const auto& [tag, value] : tags)
        if (tag.rfind("IFD0:", 0) == 0 || tag.rfind("ExifIFD:", 0) == 0) {
            EXPECT_TRUE(expected.count(tag)) << "extra " << tag;
        }
    EXPECT_EQ(tags.count("GPS:GPSLatitude"), 0u);

    // The character code "00000000" the camera has always written in front of its comment is
    // the one thing a validator objects to; nothing else is.
    ToolRun validate = RunTool("exiftool -validate -warning -a '" + path + "'");
    // The output is compared whole, so one more warning fails the test.
    EXPECT_EQ(validate.output,
              "Validate                        : 1 Warning\n"
              "Warning                         : Invalid EXIF text encoding for UserComment\n");
    ToolRun exiv2 = RunTool("exiv2 -pa '" + path + "'");
    EXPECT_EQ(exiv2.status, 0) << exiv2.output;
    EXPECT_EQ(exiv2.output.find("Error"), std::string::npos) << exiv2.output;
    EXPECT_EQ(exiv2.output.find("Warning"), std::string::npos) << exiv2.output;
    EXPECT_NE(exiv2.output.find("Exif.Photo.PixelXDimension                   Long        1  64"), std::string::npos)
        << exiv2.output;
    ToolRun exif = RunTool("exif '" + path + "'");
    EXPECT_EQ(exif.status, 0) << exif.output;
    EXPECT_NE(exif.output.find("Pixel Y Dimension   |48"), std::string::npos) << exif.output;
    // The first letters are left off so that "Error" and "error" are both found.
    for (const char* word : {"rror", "orrupt", "nknown"}) EXPECT_EQ(exif.output.find(word), std::string::npos) << exif.output;
}

TEST_F(ExifTest, PhoneWithoutExifSettingsWritesTheDefaults) {
    // The model falls back to this OEM text when the registry names none. The size passed is in
    // bytes, not characters.
    ce::WCHAR oem[256] = {};
    ASSERT_TRUE(ce::SystemParametersInfo(ce::SPI_GETOEMINFO, sizeof(oem), oem, 0));
    // Flash fired, which is written as 1; the photo without flash in the test above has 32.
    const std::string photo = Photo(nullptr, true);
    std::map<std::string, std::string> tags = ExiftoolTags(photo);
    EXPECT_EQ(tags["IFD0:ImageDescription"], "IMAGE_001.JPG");
    EXPECT_EQ(tags["IFD0:Make"], "Orlix");
    EXPECT_EQ(tags["IFD0:Model"], ce::ToAnsi(oem));
    EXPECT_EQ(tags["ExifIFD:ColorSpace"], "65535");
    EXPECT_EQ(tags["ExifIFD:Flash"], "1");
    for (const char* absent : {"IFD0:Software", "IFD0:Artist", "IFD0:YCbCrPositioning", "ExifIFD:ComponentsConfiguration",
                               "ExifIFD:FlashpixVersion", "ExifIFD:ShutterSpeedValue", "ExifIFD:FileSource",
                               "ExifIFD:SceneType"})
        EXPECT_EQ(tags.count(absent), 0u) << absent;

    ParsedSegment seg = Parse(Segment());
    EXPECT_TRUE(seg.faults.empty()) << ::testing::PrintToString(seg.faults);
    const TiffEntry* comment = seg.Find(1, 37510);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->type, kExifUndefined);
    // 18 bytes: eight of character code, nine of the name and the terminator.
    EXPECT_EQ(Text(comment), std::string("00000000IMAGE_001\0", 18));
    ASSERT_EQ(seg.ifds.size(), 2u);
    // The exact counts catch an added or doubled entry that no single check looks for.
    EXPECT_EQ(seg.ifds[0].size(), 9u);  // 270 271 272 274 282 283 296 306 34665
    EXPECT_EQ(seg.ifds[1].size(), 8u);  // 36864 36867 36868 37385 37510 40961 40962 40963
}

TEST_F(ExifTest, RegistryValuesShapeTheirEntries) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain pointer, and they get the fixture as
        // their argument.
        void (*configure)(ExifTest&);
        std::size_t ifd;
        ce::WORD tag;
        std::vector<BYTE> field;  // the entry's four value bytes; empty: the tag is absent
    };
    // In the FileSource case 200 is 0xC8, which as a signed byte is -56; widened to four bytes it
    // is FFFFFFC8, stored low byte first as C8 FF FF FF. The value 3 has no sign to spread and is
    // followed by zeros. "Ann" and its terminator make exactly four bytes and so stay inside the
    // entry.
    const Case cases[] = {
        {"ColorSpace 2 drops the tag", [](ExifTest& t) { t.SetExifDword(u"ColorSpace", 2); }, 1, 40961, {}},
        {"ColorSpace 1", [](ExifTest& t) { t.SetExifDword(u"ColorSpace", 1); }, 1, 40961, {1, 0, 0, 0}},
        {"one-byte 200 fills with its sign", [](ExifTest& t) { t.SetExifDword(u"FileSource", 200); }, 1, 41728,
         {0xC8, 0xFF, 0xFF, 0xFF}},
        {"one-byte 3", [](ExifTest& t) { t.SetExifDword(u"SceneType", 3); }, 1, 41729, {3, 0, 0, 0}},
        {"components as codes", [](ExifTest& t) { t.SetExifString(u"ComponentsConfiguration", u"1230"); }, 1, 37121,
         {1, 2, 3, 0}},
        {"Flashpix version as text", [](ExifTest& t) { t.SetExifString(u"FlashpixVersion", u"0100"); }, 1, 40960,
         {'0', '1', '0', '0'}},
        {"positioning", [](ExifTest& t) { t.SetExifDword(u"YCbCrPositioning", 2); }, 0, 531, {2, 0, 0, 0}},
        {"short owner", [](ExifTest& t) { t.SetOwner(u"Ann", 6); }, 0, 315, {'A', 'n', 'n', 0}},
        {"empty owner", [](ExifTest& t) { t.SetOwner(u"", 640); }, 0, 315, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both keys go before each case, so no value of an earlier case can shape this one. A key
        // that does not exist yet is no failure here.
        ASSERT_EQ(ce::RegDeleteKey(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo") >= 0, true);
        ce::RegDeleteKey(ce::HKEY_CURRENT_USER, u"ControlPanel\\Owner");
        c.configure(*this);
        ParsedSegment seg = Parse(Segment());
        EXPECT_TRUE(seg.faults.empty()) << ::testing::PrintToString(seg.faults);
        const TiffEntry* e = seg.Find(c.ifd, c.tag);
        if (c.field.empty()) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            // These values lie in the entry itself, so bytes holds all four and the padding is
            // checked along with the value.
            EXPECT_EQ(e->bytes, c.field);
        }
    }
}

TEST_F(ExifTest, OwnerNameOfAnyLengthIsTerminated) {
    struct Case {
        std::u16string name;
        std::size_t bytes;
        std::size_t expectedLength;
    };
    const Case cases[] = {
        {u"Ann", 6, 3},                              // no terminator in the value
        {u"Maria Lopez", 640, 11},                   // the usual 640 bytes
        {std::u16string(400, u'A'), 800, 320},       // longer: at most 320 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        SetOwner(c.name, c.bytes);
        ParsedSegment seg = Parse(Segment());
        EXPECT_TRUE(seg.faults.empty());
        const TiffEntry* artist = seg.Find(0, 315);
        ASSERT_NE(artist, nullptr);
        // The count of a text includes its terminator: 4 for "Ann", 321 for the name cut at 320.
        EXPECT_EQ(artist->count, c.expectedLength + 1);
        std::string text = Text(artist);
        // The first zero right after the name shows both that the text is terminated and that
        // nothing cut it earlier.
        EXPECT_EQ(text.find('\0'), c.expectedLength);
    }
}

TEST_F(ExifTest, GpsPositionRoundTrips) {
    struct Case {
        double latitude, longitude;
        const char *latRef, *lonRef;
        std::vector<DWORD> latitudeRationals;
    };
    // The rationals are degrees, minutes and seconds, each over 1: 51.125 is 51 degrees, 0.125 *
    // 60 = 7.5 minutes, and the half minute is 30 seconds. The numbers carry no sign, so -0.5 is 0
    // degrees 30 minutes and only the "S" says which side.
    const Case cases[] = {
        {-33.5, -70.75, "S", "W", {33, 1, 30, 1, 0, 1}},
        {51.125, 0.25, "N", "E", {51, 1, 7, 1, 30, 1}},
        {-0.5, 12.0, "S", "E", {0, 1, 30, 1, 0, 1}},
        {0.0, 0.0, "S", "W", {0, 1, 0, 1, 0, 1}},  // zero is neither north nor east
    };
    ConfigureAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " " << c.longitude);
        const ExifGpsPosition gps{2009, 5, 7, 13, 45, 9, c.latitude, c.longitude};
        const std::string path = Photo(&gps);
        std::map<std::string, std::string> tags = ExiftoolTags(path);
        EXPECT_EQ(tags["GPS:GPSVersionID"], "2 2 0 0");
        EXPECT_EQ(tags["GPS:GPSLatitudeRef"], c.latRef);
        EXPECT_EQ(tags["GPS:GPSLongitudeRef"], c.lonRef);
        // exiftool's composite value joins the rationals with the reference letter, so a wrong
        // letter shows here as a wrong sign.
        EXPECT_DOUBLE_EQ(std::stod(tags["Composite:GPSLatitude"]), c.latitude);
        EXPECT_DOUBLE_EQ(std::stod(tags["Composite:GPSLongitude"]), c.longitude);
        EXPECT_EQ(tags["GPS:GPSDateStamp"], "2009:05:07");
        EXPECT_EQ(tags["GPS:GPSTimeStamp"], "13:45:09");

        ParsedSegment seg = Parse(Segment(&gps));
        EXPECT_TRUE(seg.faults.empty()) << ::testing::PrintToString(seg.faults);
        ASSERT_EQ(seg.ifds.size(), 3u);
        // Version, date and time, and a letter and a value each for latitude and longitude.
        EXPECT_EQ(seg.ifds[2].size(), 7u);
        const TiffEntry* lat = seg.Find(2, 2);
        ASSERT_NE(lat, nullptr);
        std::vector<DWORD> rationals;
        // Six little-endian numbers in 24 bytes. The low two bytes of each are enough, as no
        // number in the cases goes above 51.
        for (std::size_t i = 0; i + 3 < lat->bytes.size(); i += 4)
            rationals.push_back(DWORD{lat->bytes[i]} | DWORD{lat->bytes[i + 1]} << 8);
        EXPECT_EQ(rationals, c.latitudeRationals);
        EXPECT_EQ(Text(seg.Find(2, 29)), std::string("2009:05:07\0", 11));

        ToolRun validate = RunTool("exiftool -validate -warning -a '" + path + "'");
        // The last "Warning" in the output must be the start of the known line about the comment,
        // so no other warning may follow it.
        EXPECT_EQ(validate.output.find("Warning                         : Invalid EXIF text encoding for UserComment\n"),
                  validate.output.rfind("Warning"))
            << validate.output;
        ToolRun exiv2 = RunTool("exiv2 -pa '" + path + "'");
        EXPECT_EQ(exiv2.status, 0) << exiv2.output;
        ToolRun exif = RunTool("exif '" + path + "'");
        EXPECT_EQ(exif.status, 0) << exif.output;
        EXPECT_EQ(exif.output.find("rror"), std::string::npos) << exif.output;
    }
}

TEST_F(ExifTest, SegmentThatDoesNotFitIsNotWritten) {
    const std::vector<BYTE> whole = Segment();
    ASSERT_FALSE(whole.empty());
    // The filler shows that a refused call wrote nothing, not even a first part of the segment.
    std::vector<BYTE> out(whole.size(), 0x55);
    // One byte short is refused with length 0, and further down the exact size is enough: the
    // writer asks for no spare room. The length is set again before each call because the call
    // overwrites it.
    DWORD length = static_cast<DWORD>(whole.size() - 1);
    CamGFunc::BuildExifApp1(out.data(), &length, 640, 480, false, nullptr, 1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out, std::vector<BYTE>(whole.size(), 0x55));
    length = static_cast<DWORD>(whole.size());
    CamGFunc::BuildExifApp1(nullptr, &length, 640, 480, false, nullptr, 1);
    EXPECT_EQ(length, 0u);
    length = static_cast<DWORD>(whole.size());
    CamGFunc::BuildExifApp1(out.data(), &length, 640, 480, false, nullptr, 1);
    EXPECT_EQ(length, whole.size());
}

// The bytes of one value of each TIFF 6.0 field type; the entries' value offsets rest on them.
TEST(ExifTypeSize, EachTiffTypeHasItsOwnSize) {
    // Types 0 and 13 lie outside the twelve that TIFF 6.0 defines and have size 0. The rationals,
    // 5 and 10, are two four-byte numbers each.
    const DWORD sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};  // types 0 to 13
    for (ce::WORD type = 0; type < std::size(sizes); ++type) {
        EXPECT_EQ(CExifWriter::TypeSize(type), sizes[type]) << "type " << type;
    }
}

}  // namespace
