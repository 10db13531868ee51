/*
 * Builds the JPEG APP1 segment that carries a photo's Exif data. GatherExifValues collects the
 * values from the registry, the system and its arguments; WriteApp1 then serializes them into
 * m_segment as header, IFD0, Exif IFD and, when there is a position, GPS IFD. Each directory is
 * queued in m_entries by the Add methods, then sorted, laid out and cleared by FlushIfd. The order
 * of these steps matters, because the pointers between directories are patched from the current
 * end of the segment. The caller's buffer is written only once the finished segment is known to
 * fit.
 */
#include "capture/exif_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/cam_registry.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

using ce::BYTE;
using ce::DWORD;
using ce::LONG;
using ce::WORD;

constexpr std::size_t kMaxConverted = 640;  // bytes of one text in the system code page
constexpr std::size_t kMaxSegment = 0xFFFF + 2;  // the length field counts all but the marker

const ce::WCHAR kExifInfoKey[] = u"SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo\\";

// A registry DWORD of 0xFFFFFFFF becomes -1 in ReadOptionalDword and so counts as missing too.
bool Present(LONG value) { return value != -1; }

bool ValidDate(CamTime time) { return time.Year() != 0 && time.Month() != 0 && time.Day() != 0; }

CamString ExifInfoPath(const ce::WCHAR* name) {
    std::u16string path = kExifInfoKey;
    path += name;
    return CamString(path.c_str());
}

// A DWORD of ExifInfo, or -1 when it is missing.
LONG ReadOptionalDword(const ce::WCHAR* name) {
    DWORD value = 0;
    return CamRegReadDword(ExifInfoPath(name), &value, ce::HKEY_LOCAL_MACHINE) ? static_cast<LONG>(value) : -1;
}

// A string of ExifInfo; empty when it is missing, defaultText when it exists but is not a text.
CamString ReadOptionalString(const ce::WCHAR* name, const ce::WCHAR* defaultText) {
    CamString text;
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo", 0, ce::KEY_READ,
                         &key) != ce::ERROR_SUCCESS)
        return text;
    DWORD type = 0, size = 0;
    // Without a data buffer this only probes that the value exists. A missing one skips the call
    // that takes defaultText and leaves the text empty.
    if (ce::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ce::ERROR_SUCCESS)
        CamRegQueryString(key, name, text, 0, defaultText);
    ce::RegCloseKey(key);
    return text;
}

// The owner's name: a binary value of UTF-16 characters up to the first zero, at most 320
// characters; any length is taken.
CamString ReadOwnerName() {
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Owner", 0, ce::KEY_READ, &key) != ce::ERROR_SUCCESS)
        return CamString();
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    if (ce::RegQueryValueEx(key, u"Owner", nullptr, &type, nullptr, &size) == ce::ERROR_SUCCESS &&
        type == ce::REG_BINARY && size > 0) {
        data.resize(size);
        if (ce::RegQueryValueEx(key, u"Owner", nullptr, &type, data.data(), &size) != ce::ERROR_SUCCESS) data.clear();
        // The second query may return fewer bytes than the first announced; the rest of the buffer
        // must not be read as characters.
        data.resize(std::min<std::size_t>(data.size(), size));
    }
    ce::RegCloseKey(key);
    std::u16string name;
    // Pairs the bytes low byte first, so 4F 00 gives the letter O. The test on i + 1 drops an odd
    // last byte.
    for (std::size_t i = 0; i + 1 < data.size() && name.size() < 320; i += 2) {
        auto ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (ch == 0) break;
        name += ch;
    }
    return CamString(name.c_str());
}

CamString OemInfo() {
    ce::WCHAR text[256] = {};
    if (!ce::SystemParametersInfo(ce::SPI_GETOEMINFO, sizeof(text), text, 0)) return CamString();
    text[255] = 0;
    return CamString(text);
}

// Converts in two passes, the first one only measuring. The length is passed explicitly, so the
// result has no terminating zero; AddStringEntry makes room for it.
std::string ToCodePage(const CamString& text) {
    if (text.IsEmpty()) return {};
    int size = ce::WideCharToMultiByte(ce::CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        ce::WideCharToMultiByte(ce::CP_ACP, 0, text.CStr(), text.Length(), converted.data(), size, nullptr, nullptr);
    if (converted.size() > kMaxConverted) converted.resize(kMaxConverted);
    return converted;
}

}  // namespace

// Bytes per element of a TIFF field type. An unknown type gives 0, which makes the Add methods
// drop the entry.
DWORD CExifWriter::TypeSize(WORD type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Low byte first, as the II mark in the TIFF header promises. The segment must already reach past
// the written bytes; nothing grows here.
void CExifWriter::PutWord(std::size_t at, WORD value) {
    m_segment[at] = static_cast<BYTE>(value);
    m_segment[at + 1] = static_cast<BYTE>(value >> 8);
}

void CExifWriter::PutDword(std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) m_segment[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// Queues one value that fits the four-byte field of a directory entry. Eight-byte types are
// refused, since they need AddRationalEntry.
void CExifWriter::AddNumericEntry(WORD tag, WORD type, LONG value) {
    const DWORD size = TypeSize(type);
    if (size == 0 || size > 4) return;
    std::vector<BYTE> bytes(4, 0);
    const auto v = static_cast<DWORD>(value);
    if (size == 1) {
        // The pad bytes repeat the value's sign bit.
        bytes[0] = static_cast<BYTE>(v);
        const BYTE fill = (v & 0x80) ? 0xFF : 0x00;
        bytes[1] = bytes[2] = bytes[3] = fill;
    } else {
        for (DWORD i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(v >> (8 * i));
    }
    m_entries.push_back({tag, type, 1, std::move(bytes)});
}

// Writes each numerator over the denominator 1, so 72 becomes the bytes 48 00 00 00 01 00 00 00.
// Fractions cannot be expressed this way.
void CExifWriter::AddRationalEntry(WORD tag, WORD type, std::initializer_list<LONG> numerators) {
    if (TypeSize(type) != 8) return;
    std::vector<BYTE> bytes;
    for (LONG n : numerators) {
        for (DWORD word : {static_cast<DWORD>(n), DWORD{1}})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(word >> (8 * i)));
    }
    m_entries.push_back({tag, type, static_cast<DWORD>(numerators.size()), std::move(bytes)});
}

// A count of 0 means the converted length plus a terminating zero: a five-byte text gets count 6.
// A fixed count pads short text with zeros and cuts longer text, without adding a terminator.
void CExifWriter::AddStringEntry(WORD tag, WORD type, DWORD count, const CamString& text) {
    if (TypeSize(type) != 1) return;
    std::string converted = ToCodePage(text);
    if (count == 0) count = static_cast<DWORD>(converted.size() + 1);
    // At least four bytes are kept, because FlushIfd copies four for an inline value whatever its
    // count.
    std::vector<BYTE> bytes(std::max<DWORD>(count, 4), 0);
    for (std::size_t i = 0; i < count && i < converted.size(); ++i) {
        const auto ch = static_cast<BYTE>(converted[i]);
        // For the byte type digits become their numeric values: "2200" is stored as 2, 2, 0, 0.
        bytes[i] = type == kExifByte ? static_cast<BYTE>(ch - '0') : ch;
    }
    m_entries.push_back({tag, type, count, std::move(bytes)});
}

void CExifWriter::AddDateEntry(WORD tag, CamTime time) {
    if (!ValidDate(time)) return;
    // The text has 19 characters, which with the terminating zero gives the fixed count of 20. A
    // date with a zero year, month or day adds no entry.
    std::u16string text = ce::Format(u"%04d:%02d:%02d %02d:%02d:%02d", time.Year(), time.Month(), time.Day(),
                                     time.Hour(), time.Minute(), time.Second());
    AddStringEntry(tag, kExifAscii, 20, CamString(text.c_str()));
}

// Appends the queued entries as one directory followed by its long values, and empties the queue
// for the next one. Returns the position of the value field of pointerTag, or 0 when that tag is
// absent. Positions are indexes into m_segment, so they stay valid while it grows.
std::size_t CExifWriter::FlushIfd(bool subIfd, WORD pointerTag, std::size_t* secondPointer, WORD secondTag) {
    // TIFF wants the tags of a directory in ascending order, so the callers may add them in
    // whatever order suits them.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const std::size_t start = m_segment.size();
    const std::size_t count = m_entries.size();
    // A directory is a two-byte count, 12 bytes per entry and a four-byte next offset;
    // sub-directories reserve two more. With seven entries starting at 18, the long values of IFD0
    // begin at 18 + 2 + 84 + 4 = 108.
    std::size_t data = start + 2 + 12 * count + 4 + (subIfd ? 2 : 0);
    m_segment.resize(data, 0);
    PutWord(start, static_cast<WORD>(count));
    std::size_t pointerField = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& e = m_entries[i];
        const std::size_t at = start + 2 + 12 * i;
        PutWord(at, e.tag);
        PutWord(at + 2, e.type);
        PutDword(at + 4, e.count);
        if (e.tag == pointerTag) pointerField = at + 8;
        if (secondPointer && e.tag == secondTag) *secondPointer = at + 8;
        const std::size_t bytes = static_cast<std::size_t>(e.count) * TypeSize(e.type);
        // A value of up to four bytes sits in the entry itself; a longer one goes behind the
        // directory and the entry holds its offset. Three rationals take 24 bytes and so go
        // behind.
        if (bytes <= 4) {
            std::copy_n(e.value.begin(), 4, m_segment.begin() + static_cast<std::ptrdiff_t>(at + 8));
        } else {
            PutDword(at + 8, TiffOffset(data));
            m_segment.insert(m_segment.end(), e.value.begin(), e.value.begin() + static_cast<std::ptrdiff_t>(bytes));
            // The pad byte keeps the next value at an even offset. It is not included in the
            // entry's count.
            if (m_segment.size() % 2) m_segment.push_back(0);
            data = m_segment.size();
        }
    }
    // The next-IFD offset and the reserved bytes stay zero.
    m_entries.clear();
    return pointerField;
}

// Replaces whatever an earlier run left in m_segment. The two zero bytes after the marker are the
// segment length, filled in by WriteApp1. The TIFF header starts at index 10, and its offset 8
// places IFD0 directly behind it, at index 18.
void CExifWriter::WriteHeader() {
    const BYTE header[] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    m_segment.assign(std::begin(header), std::end(header));
    m_nTiffOrigin = m_segment.size();
    const BYTE tiff[] = {'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
    m_segment.insert(m_segment.end(), std::begin(tiff), std::end(tiff));
}

int CExifWriter::CountIfd0Entries() const { return static_cast<int>(m_entries.size()); }

int CExifWriter::CountExifEntries() const { return static_cast<int>(m_entries.size()); }

void CExifWriter::WriteIfd0() {
    const CExifValues& v = *m_pValues;
    if (!v.strImageDescription.IsEmpty()) AddStringEntry(270, kExifAscii, 0, v.strImageDescription);
    if (!v.strMake.IsEmpty()) AddStringEntry(271, kExifAscii, 0, v.strMake);
    if (!v.strModel.IsEmpty()) AddStringEntry(272, kExifAscii, 0, v.strModel);
    if (Present(v.nOrientation)) AddNumericEntry(274, kExifShort, v.nOrientation);
    AddRationalEntry(282, kExifRational, {static_cast<LONG>(v.dwXResolution)});
    AddRationalEntry(283, kExifRational, {static_cast<LONG>(v.dwYResolution)});
    AddNumericEntry(296, kExifShort, static_cast<LONG>(v.dwResolutionUnit));
    if (!v.strSoftware.IsEmpty()) AddStringEntry(305, kExifAscii, 0, v.strSoftware);
    AddDateEntry(306, v.timeDateTime);
    if (!v.strArtist.IsEmpty()) AddStringEntry(315, kExifAscii, 0, v.strArtist);
    if (Present(v.nYCbCrPositioning)) AddNumericEntry(531, kExifShort, v.nYCbCrPositioning);
    // The two pointer entries are queued with 0 to reserve their fields. The real offsets are
    // known only after this directory has been laid out.
    AddNumericEntry(34665, kExifLong, 0);
    if (v.pGps) AddNumericEntry(34853, kExifLong, 0);
    // The Exif IFD follows IFD0's data at once.
    const std::size_t exifPointer = FlushIfd(false, 34665, &m_nGpsPointer, 34853);
    // This offset is the current end of the segment, so WriteExifIfd must run next, with nothing
    // appended in between.
    PutDword(exifPointer, TiffOffset(m_segment.size()));
}

void CExifWriter::WriteExifIfd() {
    const CExifValues& v = *m_pValues;
    AddDateEntry(36867, v.timeCapture);
    // The count of 4 stores exactly the four version characters, with no terminating zero.
    AddStringEntry(36864, kExifUndefined, 4, v.strExifVersion);
    AddNumericEntry(37385, kExifShort, static_cast<LONG>(v.dwFlash));
    AddNumericEntry(40962, kExifLong, static_cast<LONG>(v.dwPixelWidth));
    AddNumericEntry(40963, kExifLong, static_cast<LONG>(v.dwPixelHeight));
    // The entry is left out for values other than these two, whatever the registry held.
    if (v.dwColorSpace == 1 || v.dwColorSpace == 65535) AddNumericEntry(40961, kExifShort, static_cast<LONG>(v.dwColorSpace));
    AddDateEntry(36868, v.timeCapture);
    if (Present(v.nShutterSpeed)) AddRationalEntry(37377, kExifSRational, {v.nShutterSpeed});
    AddStringEntry(37510, kExifUndefined, 0, v.strUserComment);
    if (Present(v.nFileSource)) AddNumericEntry(41728, kExifUndefined, v.nFileSource);
    if (Present(v.nSceneType)) AddNumericEntry(41729, kExifUndefined, v.nSceneType);
    if (!v.strFlashpixVersion.IsEmpty()) AddStringEntry(40960, kExifUndefined, 4, v.strFlashpixVersion);
    if (!v.strComponentsConfiguration.IsEmpty())
        AddStringEntry(37121, kExifUndefined, 4, v.strComponentsConfiguration);
    FlushIfd(true);
}

// Fills the members WriteGpsIfd writes and returns the number of entries it will add, or 0 without
// a position. The caller only tests for 0.
int CExifWriter::PrepareGpsValues() {
    const ExifGpsPosition* gps = m_pValues->pGps;
    if (!gps) return 0;
    auto split = [](double degrees, LONG& d, LONG& m, LONG& s) {
        const double a = std::fabs(degrees);
        d = static_cast<LONG>(a);
        // Each step keeps the whole part and passes the fraction on: 25.033 degrees gives 25, then
        // 1.98 minutes gives 1, then 58.8 seconds gives 58. The sign is dropped here and survives
        // only in the reference letters.
        const double minutes = (a - d) * 60.0;
        m = static_cast<LONG>(minutes);
        s = static_cast<LONG>((minutes - m) * 60.0);
    };
    m_strLatRef = gps->dblLatitude > 0.0 ? u"N" : u"S";
    m_strLonRef = gps->dblLongitude > 0.0 ? u"E" : u"W";
    split(gps->dblLatitude, m_nLatDeg, m_nLatMin, m_nLatSec);
    split(gps->dblLongitude, m_nLonDeg, m_nLonMin, m_nLonSec);
    m_strDateStamp = ce::Format(u"%04d:%02d:%02d", gps->wYear, gps->wMonth, gps->wDay).c_str();
    m_nUtcHour = gps->wHour;
    m_nUtcMinute = gps->wMinute;
    m_nUtcSecond = gps->wSecond;
    return 7;
}

void CExifWriter::WriteGpsIfd() {
    if (PrepareGpsValues() == 0) return;
    // The GPS directory will start at the current end, so the field reserved in IFD0 is patched
    // before FlushIfd grows the segment. Both methods test the same position pointer, so the field
    // exists whenever this line is reached.
    PutDword(m_nGpsPointer, TiffOffset(m_segment.size()));
    AddStringEntry(0, kExifByte, 4, u"2200");
    AddStringEntry(1, kExifAscii, 2, m_strLatRef);
    AddRationalEntry(2, kExifRational, {m_nLatDeg, m_nLatMin, m_nLatSec});
    AddStringEntry(3, kExifAscii, 2, m_strLonRef);
    AddRationalEntry(4, kExifRational, {m_nLonDeg, m_nLonMin, m_nLonSec});
    AddRationalEntry(7, kExifRational, {m_nUtcHour, m_nUtcMinute, m_nUtcSecond});
    AddStringEntry(29, kExifAscii, 11, m_strDateStamp);
    FlushIfd(true);
}

// Returns false for null values, a null buffer or a segment too large for the room or the length
// field; *outLength is then 0 and the buffer untouched. Values that were passed in are reset even
// on failure, so a retry has to gather them again.
bool CExifWriter::WriteApp1(CExifValues* values, BYTE* out, DWORD room, DWORD* outLength) {
    if (outLength) *outLength = 0;
    if (!values) return false;
    m_pValues = values;
    m_entries.clear();
    m_nGpsPointer = 0;
    WriteHeader();
    WriteIfd0();
    WriteExifIfd();
    WriteGpsIfd();
    if (m_segment.size() % 2) m_segment.push_back(0);
    *values = CExifValues{};
    m_pValues = nullptr;
    if (!out || m_segment.size() > room || m_segment.size() > kMaxSegment) return false;
    // The length counts itself but not the two marker bytes. JPEG stores it high byte first,
    // unlike the TIFF data: a 300-byte segment gives 298, written as 01 2A.
    const auto length = static_cast<WORD>(m_segment.size() - 2);
    m_segment[2] = static_cast<BYTE>(length >> 8);
    m_segment[3] = static_cast<BYTE>(length);
    std::copy(m_segment.begin(), m_segment.end(), out);
    if (outLength) *outLength = static_cast<DWORD>(m_segment.size());
    return true;
}

namespace CamGFunc {

CExifValues CopyExifValues(const CExifValues& source) { return source; }

// Orientation, size, flash and position come from the caller; the rest is read from the system or
// fixed here.
CExifValues GatherExifValues(DWORD width, DWORD height, bool flashFired, const ExifGpsPosition* gps, WORD orientation) {
    CExifValues v;
    CamString nextName;
    CamRegReadString(ExifInfoPath(u"NEXTFILENAME"), nextName, 0, u"IMAGE_001", ce::HKEY_LOCAL_MACHINE);
    v.strImageDescription = (std::u16string(nextName.CStr()) + u".JPG").c_str();
    v.strUserComment = (std::u16string(u"00000000") + nextName.CStr()).c_str();
    v.nShutterSpeed = ReadOptionalDword(u"ShutterSpeedValue");
    CamString software;
    if (CamRegReadString(CamString(u"SOFTWARE\\OEM\\QIVR\\CAMERA"), software, 0, nullptr, ce::HKEY_LOCAL_MACHINE))
        v.strSoftware = software;
    v.nYCbCrPositioning = ReadOptionalDword(u"YCbCrPositioning");
    CamString components = ReadOptionalString(u"ComponentsConfiguration", u"1230");
    if (!components.IsEmpty()) {
        ce::WCHAR codes[5] = {};
        // Turns digits into component codes, "1230" into 1, 2, 3, 0. The last 0 ends the string
        // early, and the fixed count of 4 in WriteExifIfd puts it back as padding.
        for (int i = 0; i < 4 && i < components.Length(); ++i)
            codes[i] = static_cast<ce::WCHAR>(components.CharAt(i) - u'0');
        v.strComponentsConfiguration = codes;
    }
    v.strFlashpixVersion = ReadOptionalString(u"FlashpixVersion", u"0100");
    v.nFileSource = ReadOptionalDword(u"FileSource");
    v.nSceneType = ReadOptionalDword(u"SceneType");
    CamRegReadString(ExifInfoPath(u"Make"), v.strMake, 0, u"Orlix", ce::HKEY_LOCAL_MACHINE);
    CamRegReadString(ExifInfoPath(u"Model"), v.strModel, 0, nullptr, ce::HKEY_LOCAL_MACHINE);
    if (v.strModel.IsEmpty()) v.strModel = OemInfo();
    v.nOrientation = orientation;
    v.timeDateTime = v.timeCapture = CamTime::Now();
    v.strArtist = ReadOwnerName();
    v.strExifVersion = u"0220";
    v.dwFlash = flashFired ? 1 : 32;
    v.dwPixelWidth = width;
    v.dwPixelHeight = height;
    DWORD colorSpace = 65535;
    CamRegReadDword(ExifInfoPath(u"ColorSpace"), &colorSpace, ce::HKEY_LOCAL_MACHINE);
    v.dwColorSpace = colorSpace;
    // Only the pointer is kept, so the position must outlive the call to WriteApp1.
    v.pGps = gps;
    return v;
}

// On entry *length is the room in the buffer, on return the bytes written. It is cleared before
// the other checks, so 0 is the one sign that no segment was produced.
void BuildExifApp1(BYTE* out, DWORD* length, DWORD width, DWORD height, bool flashFired, const ExifGpsPosition* gps,
                   WORD orientation) {
    if (!length) return;
    const DWORD room = *length;
    *length = 0;
    if (!out || room == 0) return;
    CExifValues values = CopyExifValues(GatherExifValues(width, height, flashFired, gps, orientation));
    CExifWriter writer;
    writer.WriteApp1(&values, out, room, length);
}

}  // namespace CamGFunc
