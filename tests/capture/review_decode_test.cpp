// Decoding stored JPEGs for review: the planes copied into the target, the size check before any
// copy (a file from another program), and the review frame the load hands on.
#include "capture/review_decode.h"

#include <turbojpeg.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/codecs/vo_jpeg_dec.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "tests/capture/largest_new.h"
#include "tests/capture/pixel_frames.h"
#include "tests/support/device_fixture.h"

namespace {

using pixel_frames::Bytes;

std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

// A w x h JPEG of a smooth picture in the given subsampling, at quality 95.
Bytes Jpeg(int w, int h, int subsamp) {
    Bytes rgb(Area(w, h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = rgb.data() + (Area(y, w) + x) * 3;
            // The top-left pixel is (60, 80, 120) in every picture made here; the luma checks
            // below are computed from it.
            p[0] = static_cast<std::uint8_t>(60 + 2 * x);
            p[1] = static_cast<std::uint8_t>(80 + y);
            p[2] = 120;
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and no TJFLAG_NOREALLOC, TurboJPEG allocates the output itself, so it has
    // to be released with tjFree. A pitch of 0 means the rows are tightly packed.
    if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, subsamp, 95, 0) != 0) std::abort();
    Bytes jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// The JPEG with its frame header claiming width x height: a few hundred bytes that decode to
// nothing, as a file on a card may be.
Bytes ClaimingSize(Bytes jpeg, int width, int height) {
    const std::uint8_t sof0[] = {0xFF, 0xC0};
    const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(sof0), std::end(sof0));
    // Offsets up to 8 are written below, so nine bytes must remain from the marker on.
    if (at + 9 > jpeg.end()) std::abort();
    // Marker, length (2), precision (1), then height and width, big-endian.
    at[5] = static_cast<std::uint8_t>(height >> 8);
    at[6] = static_cast<std::uint8_t>(height);
    at[7] = static_cast<std::uint8_t>(width >> 8);
    at[8] = static_cast<std::uint8_t>(width);
    return jpeg;
}

class ReviewDecodeTest : public ce::test::DeviceTest {
protected:
    // A failed assertion returns only from this helper, so the test would go on without the file.
    void Store(const ce::WCHAR* path, const Bytes& bytes) {
        ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
        ce::DWORD written = 0;
        ASSERT_TRUE(ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr));
        ce::CloseHandle(f);
    }
    // Passed to every LoadReviewJpegFile call; each test has its own, as GoogleTest builds a new
    // fixture per test.
    COrlixVoColorConv conv;
};

TEST_F(ReviewDecodeTest, PlanesAndTypeBySubsampling) {
    constexpr int w = 32, h = 16;
    struct Case {
        int subsamp;
        CamVideoType type;
        std::size_t bytes;
    } cases[] = {
        {TJSAMP_420, CAM_YUV420_PLANAR, Area(w, h) * 3 / 2},
        {TJSAMP_422, CAM_YUV422_PLANAR, Area(w, h) * 2},
        {TJSAMP_444, CAM_YUV444_PLANAR, Area(w, h) * 3},
        {TJSAMP_GRAY, 0, Area(w, h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subsamp);
        const Bytes jpeg = Jpeg(w, h, c.subsamp);
        // The 16 spare bytes leave room to look one past the planes even for 4:4:4, the largest
        // case.
        Bytes out(Area(w, h) * 3 + 16, 0xAB);
        // Starts at a value no case expects, so the 0 for grey must really have been written.
        CamVideoType type = 0xFFFF;
        int stride = 0;
        ASSERT_EQ(DecodeJpegVo(jpeg.data(), static_cast<ce::DWORD>(jpeg.size()),
                               {out.data(), static_cast<ce::DWORD>(out.size()), w, h}, &type, &stride),
                  1);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(stride, w);
        // The last plane byte must have changed and the one after it must not, which together pin
        // the copied length.
        EXPECT_NE(out[c.bytes - 1], 0xAB);
        EXPECT_EQ(out[c.bytes], 0xAB) << "nothing past the planes";
        EXPECT_NEAR(out[0], 0.299 * 60 + 0.587 * 80 + 0.114 * 120, 3) << "luma of the top-left pixel";
    }
}

TEST_F(ReviewDecodeTest, APictureOfAnotherSizeIsRefusedBeforeAnyCopy) {
    const Bytes jpeg = Jpeg(64, 32, TJSAMP_420);
    struct Case {
        const char* what;
        int width, height;
        ce::DWORD capacity;
        int stride;  // 0: refused on the header, nothing decoded
    } cases[] = {
        {"larger than the target", 32, 16, 64 * 32 * 2, 0},
        {"same width, other height", 64, 30, 64 * 32 * 2, 0},
        {"too small a buffer", 64, 32, 64 * 32 * 3 / 2 - 1, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(64 * 32 * 2, 0xAB);
        int stride = -1;
        EXPECT_EQ(DecodeJpegVo(jpeg.data(), static_cast<ce::DWORD>(jpeg.size()), {out.data(), c.capacity, c.width, c.height},
                               nullptr, &stride),
                  0);
        EXPECT_EQ(out, Bytes(64 * 32 * 2, 0xAB));
        EXPECT_EQ(stride, c.stride);
    }
    const Bytes junk = {0xFF, 0xD8, 0x00, 0x01};
    Bytes out(16);
    EXPECT_EQ(DecodeJpegVo(junk.data(), 4, {out.data(), 16, 2, 2}, nullptr, nullptr), 0);
    EXPECT_NE(DebugText().find("[Camera] voJPEGDecProcess failed, "), std::string::npos);
}

// A tiny file whose header claims a huge picture is refused on its header: the decoder never
// lays out (nor zero-fills) planes for the claimed size.
TEST_F(ReviewDecodeTest, AHeaderClaimingAnotherSizeIsRefusedBeforeAnyAllocation) {
    constexpr int w = 64, h = 32;
    // A bound of 1 MiB lies well above what the small picture needs and well below the 16 MiB that
    // luma alone would take at 4096 x 4096.
    constexpr std::size_t kSmall = 1 << 20;
    const Bytes real = Jpeg(w, h, TJSAMP_420);
    struct Case {
        const char* what;
        int width, height;
        std::uint32_t process;  // voJPEGDecProcess's own answer
    } cases[] = {
        {"65296 x 8437, above the pixel cap", 65296, 8437, VO_JPEGDEC_ERR_SIZE},
        {"4096 x 4096, at the cap", 4096, 4096, VO_JPEGDEC_ERR_DATA},
    };
    // One decoder serves all the direct calls, so the good decode at the end also shows that
    // earlier failures leave it usable.
    VO_HANDLE handle = nullptr;
    ASSERT_EQ(voJPEGDecInit(&handle), VO_JPEGDEC_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes jpeg = ClaimingSize(real, c.width, c.height);
        const VoJpegDecInput input{jpeg.data(), static_cast<std::uint32_t>(jpeg.size())};
        VoJpegDecInfo info{};
        EXPECT_EQ(voJPEGDecGetInfo(handle, &input, &info), c.process == VO_JPEGDEC_ERR_SIZE ? c.process : VO_JPEGDEC_OK);

        Bytes out(Area(w, h) * 2, 0xAB);
        const std::size_t logged = DebugEntries().size();
        // Reset after the test's own buffer is made, so only allocations from here on are
        // measured.
        largest_new::Reset();
        EXPECT_EQ(DecodeJpegVo(jpeg.data(), static_cast<ce::DWORD>(jpeg.size()),
                               {out.data(), static_cast<ce::DWORD>(out.size()), w, h}, nullptr, nullptr),
                  0);
        EXPECT_LT(largest_new::Largest(), kSmall);
        EXPECT_EQ(out, Bytes(Area(w, h) * 2, 0xAB));
        const std::vector<std::string> entries = DebugEntries();
        ASSERT_EQ(entries.size(), logged + 1);
        // The two messages show which check refused the picture. The 4096 bytes in the second
        // match the size of out, 64 * 32 * 2, not the claimed picture.
        EXPECT_EQ(entries.back(), c.process == VO_JPEGDEC_ERR_SIZE
                                      ? "[Camera] voJPEGDecProcess failed, 80000006\r\n"
                                      : "[Camera] DecodeJpegVo: picture 4096x4096 does not fit 64x32 (4096 bytes)\r\n");

        // The decoder's own cap, whoever calls it.
        VoJpegDecPlanes planes{};
        largest_new::Reset();
        EXPECT_EQ(voJPEGDecProcess(handle, &input, &planes, &info), c.process);
        // No bound is checked at the cap, where the decoder may lay out planes before it finds the
        // data lacking.
        if (c.process == VO_JPEGDEC_ERR_SIZE) {
            EXPECT_LT(largest_new::Largest(), kSmall);
        }
        EXPECT_EQ(planes.plane[0], nullptr);
        // A failed decode must also clear the size, even where voJPEGDecGetInfo had just succeeded
        // with the same info.
        EXPECT_EQ(info.width, 0u);
    }

    // The real picture still decodes, into planes of its own size.
    const VoJpegDecInput input{real.data(), static_cast<std::uint32_t>(real.size())};
    VoJpegDecInfo info{};
    ASSERT_EQ(voJPEGDecGetInfo(handle, &input, &info), VO_JPEGDEC_OK);
    EXPECT_EQ(info.width, static_cast<std::uint32_t>(w));
    EXPECT_EQ(info.height, static_cast<std::uint32_t>(h));
    VoJpegDecPlanes planes{};
    ASSERT_EQ(voJPEGDecProcess(handle, &input, &planes, &info), VO_JPEGDEC_OK);
    EXPECT_EQ(planes.colorType, VO_JPEGDEC_COLOR_YUV420);
    EXPECT_NE(planes.plane[2], nullptr);
    EXPECT_EQ(voJPEGDecUninit(handle), VO_JPEGDEC_OK);
}

TEST_F(ReviewDecodeTest, LoadedFileBecomesTheReviewFrame) {
    constexpr int w = 64, h = 32, rw = 32, rh = 16;
    Store(u"\\a422.jpg", Jpeg(w, h, TJSAMP_422));
    Store(u"\\a420.jpg", Jpeg(w, h, TJSAMP_420));
    Bytes target(Area(w, h) * 2);
    const CamDecodeTarget420 into{target.data(), static_cast<ce::DWORD>(target.size()), w, h};

    CamReviewFrame frame;
    ASSERT_EQ(LoadReviewJpegFile(u"\\a422.jpg", w, h, rw, rh, into, conv, &frame), 0);
    EXPECT_EQ(frame.format, CAM_YUV422_CrY1CbY0);
    EXPECT_EQ(frame.firstBuffer, target.data()) << "4:2:2 is repacked and scaled into the target";
    // The two buffers trade places with the format: one holds the picture, the other is left as
    // the second. Both pointers refer to storage in the target or in the frame's own file buffer,
    // so they last only as long as those do.
    EXPECT_EQ(frame.secondBuffer, frame.fileBuffer.data());
    EXPECT_EQ(frame.width, rw);
    EXPECT_EQ(frame.height, rh);
    // In CrY1CbY0 order byte 0 is Cr, 1 the right luma, 2 Cb and 3 the left luma.
    EXPECT_NEAR(target[3], 0.299 * 60 + 0.587 * 80 + 0.114 * 120, 4) << "left luma of the first pair";
    EXPECT_GT(target[2], target[0]) << "Cb above Cr: a blue-leaning picture";

    ASSERT_EQ(LoadReviewJpegFile(u"\\a420.jpg", w, h, rw, rh, into, conv, &frame), 0);
    EXPECT_EQ(frame.format, CAM_YUV420_PLANAR);
    EXPECT_EQ(frame.firstBuffer, frame.fileBuffer.data()) << "4:2:0 is scaled into the file buffer";
    EXPECT_EQ(frame.secondBuffer, target.data());
}

TEST_F(ReviewDecodeTest, LoadResults) {
    constexpr int w = 64, h = 32;
    Store(u"\\big.jpg", Jpeg(128, 64, TJSAMP_420));
    Store(u"\\junk.jpg", Bytes(100, 0x11));
    Bytes target(Area(w, h) * 2, 0xAB);
    const CamDecodeTarget420 into{target.data(), static_cast<ce::DWORD>(target.size()), w, h};
    CamReviewFrame frame;
    // A marker value: a missing file and a loaded one both return 0, so only the untouched frame
    // tells them apart.
    frame.width = 7;
    EXPECT_EQ(LoadReviewJpegFile(u"\\missing.jpg", w, h, 32, 16, into, conv, &frame), 0);
    EXPECT_EQ(frame.width, 7) << "a missing file changes nothing";
    // A picture of the wrong size and a file that is no JPEG give the same result, 12, and neither
    // may write to the target.
    EXPECT_EQ(LoadReviewJpegFile(u"\\big.jpg", w, h, 32, 16, into, conv, &frame), 12);
    EXPECT_EQ(LoadReviewJpegFile(u"\\junk.jpg", w, h, 32, 16, into, conv, &frame), 12);
    EXPECT_EQ(target, Bytes(Area(w, h) * 2, 0xAB));
    // The same file gave 12 with a real target, so an empty target is reported ahead of the size
    // mismatch.
    EXPECT_EQ(LoadReviewJpegFile(u"\\big.jpg", w, h, 32, 16, {}, conv, &frame), 8);
}

}  // namespace
