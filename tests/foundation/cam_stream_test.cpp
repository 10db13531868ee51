/*
 * Tests reading streams over bytes in memory and over mapped files, and the function that tells an
 * image format from a stream's bytes. Expected failures are caught with RaisedBy and compared as
 * whole Raised values, so the error id and its three numbers both count. Most position tests run
 * one body against both kinds of stream through ForEachBufferStream, which passes the address of
 * the first byte so that positions can be checked as pointers too. Files are written by the
 * fixture and closed before a stream opens them.
 */
#include "foundation/cam_stream.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "tests/foundation/image_test_support.h"

namespace {

using image_test::kNothing;
using image_test::Raised;
using image_test::RaisedBy;

using Bytes = std::vector<std::uint8_t>;

// Raised values compare as a whole, so these expect the three numbers after the id to be zero. The
// out-of-memory test further down expects a nonzero triple instead.
const Raised kPastEnd{ERR_CAM_READ_PAST_END, {0, 0, 0}};
const Raised kBadArgument{ERR_CAM_BAD_ARGUMENT, {0, 0, 0}};

// Byte i holds i modulo 256, so a value read back tells where it came from: offset 2990 holds 2990
// - 11 * 256 = 174.
Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

class CamStreamTest : public image_test::LibTest {
protected:
    // The ASSERT macros return from this helper, not from the test that calls it, so a failed
    // write is reported but the caller runs on.
    void WriteDeviceFile(const ce::WCHAR* path, const Bytes& bytes) {
        // CREATE_ALWAYS lets the table tests write the same path again for each row.
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // An empty vector may have a null data pointer, so the write is skipped and a 0-byte file
        // is left, which the failure test needs.
        if (!bytes.empty()) {
            ASSERT_TRUE(ce::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        }
        // The handle was opened with share mode 0, so it has to be closed before a stream can open
        // the path.
        ASSERT_TRUE(ce::CloseHandle(file));
    }

    // body(stream, first byte) over the bytes held in memory, then mapped from a file: the
    // two streams share their reading.
    template <class Body>
    void ForEachBufferStream(const Bytes& bytes, Body&& body) {
        {
            // The inner block ends this trace and destroys the memory stream before the mapped
            // half begins.
            SCOPED_TRACE("memory");
            CamMemoryStream stream;
            // The stream points into the caller's vector, so bytes must stay alive and unchanged
            // while body runs.
            stream.Attach(bytes.data(), static_cast<DWORD>(bytes.size()));
            body(stream, static_cast<const BYTE*>(bytes.data()));
        }
        SCOPED_TRACE("mapped file");
        WriteDeviceFile(u"\\bytes.bin", bytes);
        CamMappedFileStream stream;
        ASSERT_EQ(RaisedBy([&] { stream.Open(u"\\bytes.bin"); }), kNothing);
        // Current() is read before body moves anything, at position 0, so it is the address of the
        // first mapped byte.
        body(stream, stream.Current());
    }
};

TEST_F(CamStreamTest, AttachNeedsABufferAndASize) {
    const Bytes bytes = Counting(4);
    CamMemoryStream stream;
    // A null buffer and a zero size are refused separately; each call has one valid argument, so
    // neither check can hide behind the other.
    EXPECT_EQ(RaisedBy([&] { stream.Attach(nullptr, 4); }), kBadArgument);
    EXPECT_EQ(RaisedBy([&] { stream.Attach(bytes.data(), 0); }), kBadArgument);
    EXPECT_EQ(RaisedBy([&] { stream.Attach(bytes.data(), 4); }), kNothing);
    EXPECT_EQ(stream.Size(), 4u);
    EXPECT_EQ(stream.Position(), 0u);
    // The same address comes back, which shows that Attach borrows the buffer rather than copying
    // it.
    EXPECT_EQ(stream.Current(), bytes.data());
    EXPECT_TRUE(stream.Name().IsEmpty());

    // Reset forgets the buffer, and the vector still owns the bytes.
    stream.Reset();
    EXPECT_EQ(stream.Size(), 0u);
    EXPECT_EQ(stream.Current(), nullptr);
}

// Every seek lands inside 0..size or raises 46023 and leaves the stream where it was.
TEST_F(CamStreamTest, SeekStaysInsideTheStream) {
    struct Case {
        DWORD start;
        LONG offset;
        int origin;
        Raised raised;
        DWORD position;  // afterwards
    };
    // The stream is 10 bytes long and starts at 5, so a refused seek must leave 5. The last two
    // raising rows test the arithmetic: 5 + INT32_MAX does not fit in a signed 32-bit value, and 5
    // + INT32_MIN lies far below 0. Neither may wrap into the valid range.
    const Case cases[] = {
        {5, 0, CAM_SEEK_BEGIN, kNothing, 0},
        {5, 10, CAM_SEEK_BEGIN, kNothing, 10},  // exactly the size
        {5, 11, CAM_SEEK_BEGIN, kPastEnd, 5},   // one further
        {5, -1, CAM_SEEK_BEGIN, kPastEnd, 5},
        {5, 0, CAM_SEEK_END, kNothing, 10},
        {5, -10, CAM_SEEK_END, kNothing, 0},
        {5, -11, CAM_SEEK_END, kPastEnd, 5},
        {5, 1, CAM_SEEK_END, kPastEnd, 5},
        {5, 0, CAM_SEEK_CURRENT, kNothing, 5},
        {5, 3, CAM_SEEK_CURRENT, kNothing, 8},
        {5, -5, CAM_SEEK_CURRENT, kNothing, 0},
        {5, -6, CAM_SEEK_CURRENT, kPastEnd, 5},
        {5, INT32_MAX, CAM_SEEK_CURRENT, kPastEnd, 5},
        {5, INT32_MIN, CAM_SEEK_CURRENT, kPastEnd, 5},
        {5, 2, 7, kNothing, 7},  // an unknown origin counts from the position
    };
    const Bytes bytes = Counting(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " offset " << c.offset << " origin " << c.origin);
        ForEachBufferStream(bytes, [&](CamStream& stream, const BYTE* base) {
            stream.Skip(c.start);
            EXPECT_EQ(RaisedBy([&] { stream.Seek(c.offset, c.origin); }), c.raised);
            EXPECT_EQ(stream.Position(), c.position);
            // Position and pointer are checked separately, so one cannot move without the other.
            EXPECT_EQ(stream.Current(), base + c.position);
        });
    }
}

// Advance returns the address of the bytes it passes, which is where the stream stood before the
// move. A count larger than what is left raises and moves nothing.
TEST_F(CamStreamTest, AdvanceChecksTheCountBeforeMoving) {
    struct Case {
        DWORD start;
        DWORD n;
        Raised raised;
        DWORD position;
    };
    // In 32 bits 4 + 0xFFFFFFFF gives 3 and 4 + 0xFFFFFFFD gives 1, both inside the 10 bytes.
    // Comparing the sum with the size would accept them; comparing the count with the 6 bytes left
    // does not.
    const Case cases[] = {
        {0, 10, kNothing, 10},
        {4, 6, kNothing, 10},
        {4, 7, kPastEnd, 4},
        {10, 0, kNothing, 10},
        {10, 1, kPastEnd, 10},
        // Counts that would wrap the position past 4 GB back into the stream.
        {4, 0xFFFFFFFFu, kPastEnd, 4},
        {4, 0xFFFFFFFDu, kPastEnd, 4},
    };
    const Bytes bytes = Counting(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " n " << c.n);
        ForEachBufferStream(bytes, [&](CamStream& stream, const BYTE* base) {
            stream.Skip(c.start);
            const std::uint8_t* passed = nullptr;
            EXPECT_EQ(RaisedBy([&] { passed = stream.Advance(c.n); }), c.raised);
            EXPECT_EQ(stream.Position(), c.position);
            EXPECT_EQ(stream.Current(), base + c.position);
            // When the call raises, passed is not assigned, so its value is checked just for the
            // rows that succeed.
            if (c.raised == kNothing) {
                EXPECT_EQ(passed, base + c.start);
            }
        });
    }
}

TEST_F(CamStreamTest, ReadingHelpers) {
    const Bytes bytes = Counting(5);
    ForEachBufferStream(bytes, [&](CamStream& stream, const BYTE* base) {
        EXPECT_EQ(*stream.NextByte(), 0);
        // The two bytes are compared one by one, so the result does not depend on byte order. The
        // position is now 3.
        const std::uint8_t* word = stream.NextWord();
        EXPECT_EQ(word[0], 1);
        EXPECT_EQ(word[1], 2);
        // The count goes in as the number wanted and comes out as the number available: 100
        // becomes 5 - 3 = 2, and the position stays put.
        DWORD count = 100;
        EXPECT_EQ(stream.Peek(count), base + 3);
        EXPECT_EQ(count, 2u);  // cut to what is left
        EXPECT_EQ(stream.Position(), 3u);
        stream.SeekToEnd();
        stream.Skip(0);  // nothing to pass at the end is no error
        count = 1;
        // At the end Peek reports 0 bytes instead of raising, unlike NextByte below.
        stream.Peek(count);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(RaisedBy([&] { stream.NextByte(); }), kPastEnd);
        stream.SeekToBegin();
        EXPECT_EQ(stream.Position(), 0u);
        EXPECT_EQ(RaisedBy([&] { stream.CheckPosition(); }), kNothing);
    });
}

TEST_F(CamStreamTest, MappedFileStreamReadsTheWholeFile) {
    const Bytes bytes = Counting(3000);
    ASSERT_TRUE(ce::CreateDirectory(u"\\Templates", nullptr));
    WriteDeviceFile(u"\\Templates\\frame.gif", bytes);

    CamMappedFileStream first;
    CamMappedFileStream second;  // several streams may map one file
    ASSERT_EQ(RaisedBy([&] { first.Open(u"\\Templates\\frame.gif"); }), kNothing);
    // The path differs in case from the one written, so this open also needs a lookup that ignores
    // case.
    ASSERT_EQ(RaisedBy([&] { second.Open(u"\\templates\\FRAME.GIF"); }), kNothing);
    // The name is kept as it was passed to Open.
    EXPECT_EQ(ce::WideToUtf8(first.Name().CStr()), "\\Templates\\frame.gif");
    EXPECT_EQ(first.Size(), 3000u);
    EXPECT_EQ(Bytes(first.Current(), first.Current() + 3000), bytes);
    first.Seek(-10, CAM_SEEK_END);
    EXPECT_EQ(*first.NextByte(), static_cast<std::uint8_t>(2990));
    // After one byte from 2990 the position is 2991, and 10 more would end at 3001, one past the
    // size.
    EXPECT_EQ(RaisedBy([&] { first.Advance(10); }), kPastEnd);
    EXPECT_EQ(first.Position(), 2991u);
    // The second stream still stands at its first byte, so the two mappings do not share a
    // position.
    EXPECT_EQ(Bytes(second.Current(), second.Current() + 3000), bytes);

    first.Close();
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(first.Position(), 0u);
    EXPECT_EQ(first.Current(), nullptr);
    first.Close();  // twice is harmless
}

TEST_F(CamStreamTest, MappedFileStreamFailures) {
    ASSERT_TRUE(ce::CreateDirectory(u"\\Folder", nullptr));
    WriteDeviceFile(u"\\empty.gif", {});
    struct Case {
        const ce::WCHAR* path;
        DWORD id;
    };
    // A directory is reported like a missing file. Null and empty paths count as bad arguments,
    // not as failed lookups.
    const Case cases[] = {
        {nullptr, ERR_CAM_BAD_ARGUMENT},
        {u"", ERR_CAM_BAD_ARGUMENT},
        {u"\\missing.gif", ERR_CAM_FILE_NOT_FOUND},
        {u"\\Folder", ERR_CAM_FILE_NOT_FOUND},
        {u"\\empty.gif", ERR_CAM_FILE_IO},  // a 0-byte file cannot be mapped
    };
    for (const Case& c : cases) {
        // The first row's path is null and must not reach the conversion.
        SCOPED_TRACE(c.path ? ce::WideToUtf8(c.path) : "null");
        CamMappedFileStream stream;
        EXPECT_EQ(RaisedBy([&] { stream.Open(c.path); }), (Raised{c.id, {0, 0, 0}}));

        // The pointer starts out non-null so that the check below proves CamOpenFileStream clears
        // it on failure.
        CamStream* opened = &stream;
        EXPECT_EQ(RaisedBy([&] { CamOpenFileStream(c.path, &opened); }), (Raised{c.id, {0, 0, 0}}));
        EXPECT_EQ(opened, nullptr);
    }
}

TEST_F(CamStreamTest, OpenFileStreamHandsOverAnOpenStream) {
    WriteDeviceFile(u"\\a.gif", Counting(7));
    CamStream* stream = nullptr;
    ASSERT_EQ(RaisedBy([&] { CamOpenFileStream(u"\\a.gif", &stream); }), kNothing);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 7u);
    EXPECT_EQ(stream->Current()[6], 6);
    // The caller owns the stream it receives and deletes it through the base class pointer.
    delete stream;
}

TEST_F(CamStreamTest, OpenFileStreamWithoutMemoryRaisesItsLocation) {
    WriteDeviceFile(u"\\a.gif", Counting(7));
    // This gives the output pointer a non-null value to begin with, so finding null afterwards
    // means the call cleared it.
    CamMemoryStream sentinel;
    CamStream* stream = &sentinel;
    image_test::FailNothrowAllocation(0);
    const Raised raised = RaisedBy([&] { CamOpenFileStream(u"\\a.gif", &stream); });
    // The setting goes back to -1 before the expectations run, so that just the call above is
    // subject to the failure.
    image_test::FailNothrowAllocation(-1);
    // The location triple is compared exactly, so changing the numbers raised for this failure
    // breaks the test.
    EXPECT_EQ(raised, (Raised{ERR_CAM_NO_MEMORY, {30001, 143, 1}}));
    EXPECT_EQ(stream, nullptr);
}

// The sniffing table; each stream is sniffed from the middle and must be left there.
TEST_F(CamStreamTest, DetectImageFormat) {
    // The filler is nonzero, so bytes outside the signature cannot pass for zero fields. The copy
    // has no bounds check: offset plus signature length must fit in size.
    auto with = [](std::size_t size, std::size_t offset, Bytes signature) {
        Bytes bytes(size, 0x55);
        std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return bytes;
    };
    // The mark goes in at offset 522, so size must be at least 522 plus its length.
    auto pict = [&](std::size_t size, Bytes mark) {
        Bytes bytes(size, 0);
        std::copy(mark.begin(), mark.end(), bytes.begin() + 522);
        bytes[0] = 0x33;  // not a WBMP header
        return bytes;
    };
    // The filler from byte 20 on is zeroed first, otherwise 0x55 would count as offsets.
    // epsNoOffsets is copied before bytes 22 and 27 are set, and epsOneOffset builds on that copy,
    // so the order of these lines matters.
    Bytes eps = with(40, 0, {0xC5, 0xD0, 0xD3, 0xC6});
    std::fill(eps.begin() + 20, eps.end(), 0);
    Bytes epsNoOffsets = eps;
    eps[22] = 1;
    eps[27] = 1;
    Bytes epsOneOffset = epsNoOffsets;
    epsOneOffset[21] = 9;
    Bytes epsSwapped = eps;
    epsSwapped[0] = 0xC6;
    epsSwapped[1] = 0xD3;
    epsSwapped[2] = 0xD0;
    epsSwapped[3] = 0xC5;
    // Carries JPEG bytes at the start and a PICT mark at 522, so the expected JPEG result fixes
    // which one wins. longPng does the same for PNG.
    Bytes longJpeg = pict(2000, {0x00, 0x11, 0x02, 0xFF});
    longJpeg[0] = 0xFF;
    longJpeg[1] = 0xD8;
    longJpeg[2] = 0xFF;
    Bytes longPng = pict(2000, {0x00, 0x11, 0x01});
    longPng[0] = 0x89;
    longPng[1] = 0x50;
    longPng[2] = 0x4E;
    longPng[3] = 0x47;

    struct Case {
        const char* name;
        Bytes bytes;
        CamImageFormat format;
    };
    // Several rows are pairs around one condition. The 540-byte PICT holds its whole mark at 522
    // to 525 and is still refused, while 541 bytes are enough. For WBMP the second byte is masked:
    // 0x60 & 0x9F is 0 and matches, 0x01 & 0x9F is 1 and does not.
    const std::vector<Case> cases = {
        {"bmp", with(64, 0, {'B', 'M'}), CAM_IMAGE_BMP},
        {"gif89a", with(64, 0, {'G', 'I', 'F', '8', '9', 'a'}), CAM_IMAGE_GIF},
        {"gif87a", with(64, 0, {'G', 'I', 'F', '8', '7', 'a'}), CAM_IMAGE_GIF},
        {"gif7", with(64, 0, {'G', 'I', 'F', '7'}), CAM_IMAGE_UNKNOWN},
        {"tiff little", with(64, 0, {0x49, 0x49, 0x2A, 0x00}), CAM_IMAGE_TIFF},
        {"tiff big", with(64, 0, {0x4D, 0x4D, 0x00, 0x2A}), CAM_IMAGE_TIFF},
        {"pict 600", pict(600, {0x00, 0x11, 0x02, 0xFF}), CAM_IMAGE_PICT},
        {"pict 541", pict(541, {0x00, 0x11, 0x01}), CAM_IMAGE_PICT},
        {"pict v1", pict(600, {0x11, 0x01, 0x01, 0x00}), CAM_IMAGE_PICT},
        {"pict 540 is too short", pict(540, {0x00, 0x11, 0x02, 0xFF}), CAM_IMAGE_UNKNOWN},
        {"jpeg", with(64, 0, {0xFF, 0xD8, 0xFF, 0xE0}), CAM_IMAGE_JPEG},
        {"jpeg over 540 bytes with pict bytes", longJpeg, CAM_IMAGE_JPEG},
        {"png", with(64, 0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A}), CAM_IMAGE_PNG},
        {"png over 540 bytes with pict bytes", longPng, CAM_IMAGE_PNG},
        {"eps", eps, CAM_IMAGE_EPS},
        {"eps swapped", epsSwapped, CAM_IMAGE_EPS},
        {"eps without offsets", epsNoOffsets, CAM_IMAGE_UNKNOWN},
        {"eps with one offset", epsOneOffset, CAM_IMAGE_UNKNOWN},
        {"pcx", with(64, 0, {0x0A, 0x05, 0x01}), CAM_IMAGE_PCX},
        {"pcx without encoding", with(64, 0, {0x0A, 0x05, 0x00}), CAM_IMAGE_UNKNOWN},
        {"pgm text", with(64, 0, {'P', '2'}), CAM_IMAGE_PGM},
        {"pgm binary", with(64, 0, {'P', '5'}), CAM_IMAGE_PGM},
        {"ppm", with(64, 0, {'P', '6'}), CAM_IMAGE_UNKNOWN},
        {"wbmp", with(64, 0, {0x00, 0x60}), CAM_IMAGE_WBMP},
        {"wbmp with a bit of 0x9f", with(64, 0, {0x00, 0x01}), CAM_IMAGE_UNKNOWN},
        {"one byte", Bytes{'B'}, CAM_IMAGE_UNKNOWN},
        {"one zero byte reads as wbmp", Bytes{0x00}, CAM_IMAGE_WBMP},
        {"text", with(64, 0, {'h', 'e', 'l', 'l', 'o'}), CAM_IMAGE_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CamMemoryStream stream;
        stream.Attach(c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        // 64 bytes give 32 and a single byte gives 0. Detection therefore has to go back to the
        // start by itself and restore the position afterwards.
        const DWORD middle = static_cast<DWORD>(c.bytes.size() / 2);
        stream.Skip(middle);
        EXPECT_EQ(CamDetectImageFormat(&stream), c.format);
        EXPECT_EQ(stream.Position(), middle);
        EXPECT_EQ(stream.Current(), c.bytes.data() + middle);
    }
}

// A null stream and one with nothing attached both give the unknown format rather than an error.
TEST_F(CamStreamTest, DetectImageFormatWithoutBytes) {
    EXPECT_EQ(CamDetectImageFormat(nullptr), CAM_IMAGE_UNKNOWN);
    CamMemoryStream empty;
    EXPECT_EQ(CamDetectImageFormat(&empty), CAM_IMAGE_UNKNOWN);
}

}  // namespace
