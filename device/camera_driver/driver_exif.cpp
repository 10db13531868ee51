#include "device/camera_driver/driver_exif.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/text.h"
#include "platform/window.h"

namespace phone {

namespace {

enum : ce::WORD { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

struct Entry {
    ce::WORD tag;
    ce::WORD type;
    ce::DWORD count;
    std::vector<ce::BYTE> data;  // the value's bytes, little-endian
};

void Put16(std::vector<ce::BYTE>& out, ce::DWORD v) {
    out.push_back(static_cast<ce::BYTE>(v));
    out.push_back(static_cast<ce::BYTE>(v >> 8));
}

void Put32(std::vector<ce::BYTE>& out, ce::DWORD v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

Entry Ascii(ce::WORD tag, const std::string& text) {
    std::vector<ce::BYTE> data(text.begin(), text.end());
    data.push_back(0);
    const auto count = static_cast<ce::DWORD>(data.size());
    return {tag, kAscii, count, std::move(data)};
}

Entry Short(ce::WORD tag, ce::DWORD value) {
    std::vector<ce::BYTE> data;
    Put16(data, value);
    return {tag, kShort, 1, std::move(data)};
}

Entry Long(ce::WORD tag, ce::DWORD value) {
    std::vector<ce::BYTE> data;
    Put32(data, value);
    return {tag, kLong, 1, std::move(data)};
}

Entry Rational(ce::WORD tag, ce::DWORD numerator, ce::DWORD denominator) {
    std::vector<ce::BYTE> data;
    Put32(data, numerator);
    Put32(data, denominator);
    return {tag, kRational, 1, std::move(data)};
}

// Values in hundredths.
Entry Rationals(ce::WORD tag, std::initializer_list<double> values) {
    std::vector<ce::BYTE> data;
    for (const double value : values) {
        Put32(data, static_cast<ce::DWORD>(std::lround(value * 100)));
        Put32(data, 100);
    }
    return {tag, kRational, static_cast<ce::DWORD>(values.size()), std::move(data)};
}

Entry Bytes(ce::WORD tag, std::vector<ce::BYTE> data) {
    const auto count = static_cast<ce::DWORD>(data.size());
    return {tag, kByte, count, std::move(data)};
}

Entry Undefined(ce::WORD tag, std::vector<ce::BYTE> data) {
    const auto count = static_cast<ce::DWORD>(data.size());
    return {tag, kUndefined, count, std::move(data)};
}

std::size_t IfdSize(const std::vector<Entry>& entries) {
    std::size_t size = 2 + 12 * entries.size() + 4;
    for (const Entry& e : entries) {
        if (e.data.size() > 4) size += (e.data.size() + 1) & ~std::size_t{1};
    }
    return size;
}

// The directory at the TIFF block's end, its longer values right after it at even offsets;
// `next` is the following directory's offset.
void PutIfd(std::vector<ce::BYTE>& tiff, const std::vector<Entry>& entries, ce::DWORD next) {
    const std::size_t start = tiff.size();
    std::size_t values = start + 2 + 12 * entries.size() + 4;
    std::vector<ce::BYTE> tail;
    Put16(tiff, static_cast<ce::DWORD>(entries.size()));
    for (const Entry& e : entries) {
        Put16(tiff, e.tag);
        Put16(tiff, e.type);
        Put32(tiff, e.count);
        if (e.data.size() <= 4) {
            std::vector<ce::BYTE> inline4 = e.data;
            inline4.resize(4, 0);
            tiff.insert(tiff.end(), inline4.begin(), inline4.end());
        } else {
            Put32(tiff, static_cast<ce::DWORD>(values + tail.size()));
            tail.insert(tail.end(), e.data.begin(), e.data.end());
            if (tail.size() % 2) tail.push_back(0);
        }
    }
    Put32(tiff, next);
    tiff.insert(tiff.end(), tail.begin(), tail.end());
}

std::string Model() {
    ce::WCHAR text[256] = {};
    if (!ce::SystemParametersInfo(ce::SPI_GETOEMINFO, sizeof(text), text, 0)) return "Orlix Phone";
    text[255] = 0;
    return ce::ToAnsi(text);
}

std::string OwnerName(const ExifInfoParam* owner) {
    if (!owner) return {};
    std::u16string name;
    for (const ce::WCHAR ch : owner->szOwnerName) {
        if (ch == 0) break;
        name += ch;
    }
    return ce::ToAnsi(name);
}

std::string ExifTime(const ce::SYSTEMTIME& t) {
    char text[40];
    std::snprintf(text, sizeof(text), "%04u:%02u:%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Degrees as degrees, minutes and seconds.
Entry Dms(ce::WORD tag, double degrees) {
    const double whole = std::floor(std::fabs(degrees));
    const double minutes = (std::fabs(degrees) - whole) * 60;
    return Rationals(tag, {whole, std::floor(minutes), (minutes - std::floor(minutes)) * 60});
}

std::vector<Entry> GpsDirectory(const GPS_POSITION& gps) {
    char date[16];
    std::snprintf(date, sizeof(date), "%04u:%02u:%02u", gps.stUTCTime.wYear % 10000u, gps.stUTCTime.wMonth % 100u,
                  gps.stUTCTime.wDay % 100u);
    std::vector<Entry> entries = {Bytes(0x0000, {2, 2, 0, 0}),
                                  Ascii(0x0001, gps.dblLatitude < 0 ? "S" : "N"),
                                  Dms(0x0002, gps.dblLatitude),
                                  Ascii(0x0003, gps.dblLongitude < 0 ? "W" : "E"),
                                  Dms(0x0004, gps.dblLongitude)};
    if (gps.dwValidFields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL) {
        entries.push_back(Bytes(0x0005, {static_cast<ce::BYTE>(gps.flAltitudeWRTSeaLevel < 0 ? 1 : 0)}));
        entries.push_back(Rationals(0x0006, {std::fabs(gps.flAltitudeWRTSeaLevel)}));
    }
    if (gps.dwValidFields & GPS_VALID_UTC_TIME) {
        entries.push_back(Rationals(0x0007, {static_cast<double>(gps.stUTCTime.wHour),
                                             static_cast<double>(gps.stUTCTime.wMinute),
                                             static_cast<double>(gps.stUTCTime.wSecond)}));
        entries.push_back(Ascii(0x001D, date));
    }
    return entries;
}

}  // namespace

std::vector<ce::BYTE> DriverExifSegment(const ExifInfoParam* owner, const ce::SYSTEMTIME& taken, ce::DWORD width,
                                        ce::DWORD height, const GPS_POSITION* gps) {
    const std::string time = ExifTime(taken);
    const std::string artist = OwnerName(owner);
    std::vector<Entry> ifd0 = {Ascii(0x010F, kDriverExifMake), Ascii(0x0110, Model()), Short(0x0112, 1),
                               Rational(0x011A, 72, 1), Rational(0x011B, 72, 1), Short(0x0128, 2),
                               Ascii(0x0132, time)};
    if (!artist.empty()) ifd0.push_back(Ascii(0x013B, artist));
    ifd0.push_back(Short(0x0213, 1));  // centred chroma, as the encoder samples it
    ifd0.push_back(Long(0x8769, 0));  // the Exif directory's offset, set below
    if (gps) ifd0.push_back(Long(0x8825, 0));  // the GPS directory's, likewise
    const std::vector<Entry> exif = {Undefined(0x9000, {'0', '2', '2', '0'}),
                                     Ascii(0x9003, time),
                                     Ascii(0x9004, time),
                                     Undefined(0x9101, {1, 2, 3, 0}),
                                     Short(0x9209, owner && owner->dwFlashFired ? 1 : 0),
                                     Undefined(0xA000, {'0', '1', '0', '0'}),
                                     Short(0xA001, 1),
                                     Long(0xA002, width),
                                     Long(0xA003, height)};
    const auto exifOffset = static_cast<ce::DWORD>(8 + IfdSize(ifd0));
    ifd0[ifd0.size() - (gps ? 2 : 1)] = Long(0x8769, exifOffset);
    const std::vector<Entry> gpsIfd = gps ? GpsDirectory(*gps) : std::vector<Entry>{};
    if (gps) ifd0.back() = Long(0x8825, static_cast<ce::DWORD>(exifOffset + IfdSize(exif)));

    std::vector<ce::BYTE> tiff = {'I', 'I', 0x2A, 0};
    Put32(tiff, 8);
    PutIfd(tiff, ifd0, 0);
    PutIfd(tiff, exif, 0);
    if (gps) PutIfd(tiff, gpsIfd, 0);

    std::vector<ce::BYTE> segment = {0xFF, 0xE1};
    Put16(segment, 0);  // the length, set below
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<ce::BYTE>(length >> 8);  // JPEG lengths are big-endian
    segment[3] = static_cast<ce::BYTE>(length);
    return segment;
}

bool JoinAfterStartOfImage(std::span<const ce::BYTE> jpeg, const std::vector<ce::BYTE>& segment,
                           std::vector<ce::BYTE>& out) {
    const bool marked = jpeg.size() >= 2 && jpeg[0] == 0xFF && jpeg[1] == 0xD8;
    const std::size_t head = marked ? 2 : 0;
    out.clear();
    out.reserve(jpeg.size() + (marked ? segment.size() : 0));
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(head));
    if (marked) out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(head), jpeg.end());
    return marked;
}

}  // namespace phone
