// The EXIF values of a photo the program encodes itself, and the APP1 segment they are written
// into: little-endian TIFF with IFD0, the Exif IFD and, for GPS photos, the GPS IFD, every IFD in
// ascending tag order and every value offset even.
#pragma once

#include <array>
#include <vector>

#include "foundation/cam_string.h"
#include "foundation/cam_time.h"
#include "platform/types.h"

// The position of a GPS photo: the fix's UTC time and its place in degrees (south and west
// negative).
struct ExifGpsPosition {
    ce::WORD wYear;
    ce::WORD wMonth;
    ce::WORD wDay;
    ce::WORD wHour;
    ce::WORD wMinute;
    ce::WORD wSecond;
    double dblLatitude;
    double dblLongitude;
};

// What one segment says. A number of -1 is absent and an empty text is not written.
struct CExifValues {
    CamString strImageDescription;
    CamString strMake;
    CamString strModel;
    ce::LONG nOrientation = -1;
    ce::DWORD dwXResolution = 72;
    ce::DWORD dwYResolution = 72;
    ce::DWORD dwResolutionUnit = 2;  // inches
    CamString strSoftware;
    CamTime timeDateTime;
    CamString strArtist;
    ce::LONG nYCbCrPositioning = -1;
    CamString strComponentsConfiguration;  // four character codes, such as 1, 2, 3, 0
    ce::LONG nShutterSpeed = -1;
    CamTime timeCapture;  // DateTimeOriginal and DateTimeDigitized
    CamString strExifVersion;
    ce::DWORD dwFlash = 0;
    CamString strUserComment;
    ce::DWORD dwPixelWidth = 0;
    ce::DWORD dwPixelHeight = 0;
    CamString strFlashpixVersion;
    ce::DWORD dwColorSpace = 65535;  // only 1 and 65535 are written
    ce::LONG nFileSource = -1;
    ce::LONG nSceneType = -1;
    const ExifGpsPosition* pGps = nullptr;
};

// EXIF tag types.
inline constexpr ce::WORD kExifByte = 1;
inline constexpr ce::WORD kExifAscii = 2;
inline constexpr ce::WORD kExifShort = 3;
inline constexpr ce::WORD kExifLong = 4;
inline constexpr ce::WORD kExifRational = 5;
inline constexpr ce::WORD kExifUndefined = 7;
inline constexpr ce::WORD kExifSRational = 10;

class CExifWriter {
public:
    // Writes the whole segment (from its FF E1 marker) into out. False, with *outLength 0 and
    // nothing written, when out is null or the segment does not fit in room (or in the 64 KB
    // an APP1 segment can hold). The segment's length is even. The values are used up.
    bool WriteApp1(CExifValues* values, ce::BYTE* out, ce::DWORD room, ce::DWORD* outLength);

    // Bytes of one value of a TIFF type; 0 for an unknown type.
    static ce::DWORD TypeSize(ce::WORD type);

private:
    struct Entry {
        ce::WORD tag;
        ce::WORD type;
        ce::DWORD count;
        std::vector<ce::BYTE> value;  // inline (padded to 4) or in the data area
    };

    // Entries go into the IFD being gathered; a type outside the list writes nothing.
    void AddNumericEntry(ce::WORD tag, ce::WORD type, ce::LONG value);
    void AddRationalEntry(ce::WORD tag, ce::WORD type, std::initializer_list<ce::LONG> numerators);
    // The text in the system code page ('?' for what it cannot hold), count bytes (0: its
    // length + 1) padded with zeros; with BYTE each character stands for its digit's value.
    void AddStringEntry(ce::WORD tag, ce::WORD type, ce::DWORD count, const CamString& text);
    void AddDateEntry(ce::WORD tag, CamTime time);

    void WriteHeader();
    void WriteIfd0();
    void WriteExifIfd();
    void WriteGpsIfd();
    int CountIfd0Entries() const;
    int CountExifEntries() const;
    int PrepareGpsValues();
    // Lays the gathered entries out at the end of the segment, sorted by tag, and empties the
    // list. A sub-IFD has two reserved bytes after its next-IFD offset. Gives the segment
    // position of the value field of pointerTag (0 when it has none).
    std::size_t FlushIfd(bool subIfd, ce::WORD pointerTag = 0, std::size_t* secondPointer = nullptr,
                         ce::WORD secondTag = 0);
    void PutWord(std::size_t at, ce::WORD value);
    void PutDword(std::size_t at, ce::DWORD value);
    ce::DWORD TiffOffset(std::size_t position) const { return static_cast<ce::DWORD>(position - m_nTiffOrigin); }

    const CExifValues* m_pValues = nullptr;
    std::vector<ce::BYTE> m_segment;
    std::vector<Entry> m_entries;
    std::size_t m_nTiffOrigin = 0;
    std::size_t m_nGpsPointer = 0;  // value field of IFD0's GPS pointer, filled when the GPS IFD is placed
    ce::LONG m_nLatDeg = 0, m_nLatMin = 0, m_nLatSec = 0;
    ce::LONG m_nLonDeg = 0, m_nLonMin = 0, m_nLonSec = 0;
    ce::LONG m_nUtcHour = 0, m_nUtcMinute = 0, m_nUtcSecond = 0;
    CamString m_strLatRef, m_strLonRef, m_strDateStamp;
};

namespace CamGFunc {

CExifValues CopyExifValues(const CExifValues& source);

// The values of a photo from the phone's settings: the ExifInfo registry values, the owner's
// name, the OEM text and the local time, with the capture's own size, flash and orientation.
CExifValues GatherExifValues(ce::DWORD width, ce::DWORD height, bool flashFired, const ExifGpsPosition* gps,
                             ce::WORD orientation);

// Writes the segment of a photo from the byte after its SOI. *length: in, the room; out, the
// segment's (even) length, or 0 when nothing was written (null output, no room, or a segment
// that does not fit).
void BuildExifApp1(ce::BYTE* out, ce::DWORD* length, ce::DWORD width, ce::DWORD height, bool flashFired,
                   const ExifGpsPosition* gps, ce::WORD orientation);

}  // namespace CamGFunc
