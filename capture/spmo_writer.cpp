/*
 * Turns a photo's JPEG, fed in pieces, into a small preview object and splices that object into
 * the photo. Begin makes a builder, each Iterate feeds bytes and decodes the MCU rows they
 * complete, and End pads what is missing, indexes the preview's scan and packs the object. Decoded
 * rows collect in one shared band, which Flush hands to the encoder and then reuses. The first
 * error stays in the builder and answers later calls. Insertion works on a finished object: it
 * fills in the checksum, finds the place, writes the segments, then cuts out older ones.
 */
#include "capture/spmo_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kPreviewQuality = 75;
constexpr std::uint8_t kSegmentId[8] = {'S', 'C', 'A', 'L', 'A', 'D', 'O', 0};
constexpr ce::DWORD kChecksumBytes = 1024;

// Big-endian, filled from the last byte back. Bits above the given width are dropped: 0x12345 in 2
// bytes gives 23 45.
void PutBe(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<std::uint8_t>(value & 0xFF);
}
ce::DWORD GetBe32(const std::uint8_t* at) {
    // Each byte widens to DWORD before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (ce::DWORD{at[0]} << 24) | (ce::DWORD{at[1]} << 16) | (ce::DWORD{at[2]} << 8) | at[3];
}
// The length field counts its own two bytes but not the marker, so a whole segment takes this
// value plus 2.
std::size_t SegmentLength(const std::uint8_t* marker) {
    return (static_cast<std::size_t>(marker[2]) << 8) | marker[3];
}

// The kit's corrupt data is a JPEG the writer cannot use.
int FromKit(int code) { return code == caps::kKitCorrupt ? CAPS_ERR_BAD_JPEG : code; }

}  // namespace

// The reduced rows of the photo, gathered into the preview encoder's bands: 16 luma rows, 8 of
// each chroma plane at half the luma's size both ways.
struct SpmoBuilder {
    CapsSize target;
    CapsSize preview;
    int scale = 1;
    bool headerParsed = false;
    bool decoding = false;
    int error = CAPS_OK;
    caps::JpegHeader header;
    std::unique_ptr<caps::ScaledDecoder> decoder;
    caps::BaselineEncoder encoder;

    int yWidth = 0, cWidth = 0;        // padded band widths
    int chromaAcross = 2, chromaDown = 2;  // luma pixels per decoded chroma pixel
    int yRows = 0, cRows = 0;          // in the band
    int yTotal = 0, cTotal = 0;        // of the preview, so far
    std::vector<std::uint8_t> y, cb, cr;
    std::vector<std::uint8_t> heldCb, heldCr;  // a chroma row waiting for its pair
    std::vector<std::uint8_t> rowCb, rowCr;    // the row being taken
    // Lasts across MCU rows and Iterate calls, because an MCU row with an odd number of chroma
    // rows leaves a pair half done.
    bool held = false;

    std::uint8_t* YRow(int r) { return y.data() + static_cast<std::size_t>(r) * yWidth; }
    std::uint8_t* CbRow(int r) { return cb.data() + static_cast<std::size_t>(r) * cWidth; }
    std::uint8_t* CrRow(int r) { return cr.data() + static_cast<std::size_t>(r) * cWidth; }

    // Widths round up to whole 16-pixel MCUs: a preview 250 wide gets 256 luma and 128 chroma
    // columns. The 128 fill is the middle level, so a band that never received a row encodes as
    // plain grey.
    void LayOutBands() {
        yWidth = (preview.width + 15) / 16 * 16;
        cWidth = yWidth / 2;
        y.assign(static_cast<std::size_t>(yWidth) * 16, 128);
        cb.assign(static_cast<std::size_t>(cWidth) * 8, 128);
        cr.assign(static_cast<std::size_t>(cWidth) * 8, 128);
        heldCb.assign(static_cast<std::size_t>(cWidth), 128);
        heldCr.assign(static_cast<std::size_t>(cWidth), 128);
        rowCb.assign(static_cast<std::size_t>(cWidth), 0);
        rowCr.assign(static_cast<std::size_t>(cWidth), 0);
    }
    int Flush() {
        // Waits until luma and chroma are both complete, so it can be called after every MCU row,
        // even one that adds fewer than 16 luma rows.
        if (yRows < 16 || cRows < 8 || encoder.BandsLeft() == 0) return CAPS_OK;
        const std::uint8_t* yr[16];
        const std::uint8_t* cbr[8];
        const std::uint8_t* crr[8];
        for (int r = 0; r < 16; ++r) yr[r] = YRow(r);
        for (int r = 0; r < 8; ++r) {
            cbr[r] = CbRow(r);
            crr[r] = CrRow(r);
        }
        // Only the counters are reset. The pixels stay, and PadAndFinish relies on rows 15 and 7
        // still holding the last rows written.
        yRows = cRows = 0;
        return FromKit(encoder.WriteBand(yr, cbr, crr));
    }
    // Takes width valid pixels, at least 1, and repeats the last one out to the padded width, so
    // the padding adds no sharp edge to the final block. Rows beyond a full band are dropped.
    void AddY(const std::uint8_t* row, int width) {
        if (yRows == 16) return;
        std::uint8_t* out = YRow(yRows++);
        std::memcpy(out, row, static_cast<std::size_t>(width));
        std::fill(out + width, out + yWidth, row[width - 1]);
    }
    // Expects rows already cWidth long, as TakeChroma makes them.
    void AddC(const std::uint8_t* b, const std::uint8_t* r) {
        if (cRows == 8) return;
        std::memcpy(CbRow(cRows), b, static_cast<std::size_t>(cWidth));
        std::memcpy(CrRow(cRows), r, static_cast<std::size_t>(cWidth));
        ++cRows;
    }
    // One decoded chroma row to the band's width; rows in pairs when the photo's chroma has
    // the luma's height.
    // Past the valid width the last valid pixel repeats.
    void TakeChroma(const std::uint8_t* b, const std::uint8_t* r, int validWidth) {
        // Fetched anew on each call, because the swap below exchanges the buffers behind these
        // vectors.
        std::uint8_t* nb = rowCb.data();
        std::uint8_t* nr = rowCr.data();
        const int last = validWidth - 1;
        if (chromaAcross == 2) {
            const int whole = std::min(cWidth, validWidth);
            std::memcpy(nb, b, static_cast<std::size_t>(whole));
            std::memcpy(nr, r, static_cast<std::size_t>(whole));
            std::fill(nb + whole, nb + cWidth, b[last]);
            std::fill(nr + whole, nr + cWidth, r[last]);
        } else {
            // Chroma as wide as the luma is halved by averaging neighbours, rounding up: 10 and 13
            // give 12.
            const int pairs = std::min(cWidth, validWidth / 2);
            for (int i = 0; i < pairs; ++i) {
                nb[i] = static_cast<std::uint8_t>((b[2 * i] + b[2 * i + 1] + 1) / 2);
                nr[i] = static_cast<std::uint8_t>((r[2 * i] + r[2 * i + 1] + 1) / 2);
            }
            // Columns without a full valid pair clamp to the last pixel. With 5 valid pixels,
            // columns 0 and 1 use whole pairs, and column 2 onwards takes pixel 4 for both halves.
            for (int i = pairs; i < cWidth; ++i) {
                const int x0 = std::min(2 * i, last), x1 = std::min(2 * i + 1, last);
                nb[i] = static_cast<std::uint8_t>((b[x0] + b[x1] + 1) / 2);
                nr[i] = static_cast<std::uint8_t>((r[x0] + r[x1] + 1) / 2);
            }
        }
        if (chromaDown == 2) {
            AddC(nb, nr);
            ++cTotal;
            return;
        }
        if (!held) {
            // Swapping keeps the row without a copy. The buffer that comes back holds old data,
            // but the next call overwrites all of it before use.
            heldCb.swap(rowCb);
            heldCr.swap(rowCr);
            held = true;
            return;
        }
        for (int i = 0; i < cWidth; ++i) {
            nb[i] = static_cast<std::uint8_t>((heldCb[i] + nb[i] + 1) / 2);
            nr[i] = static_cast<std::uint8_t>((heldCr[i] + nr[i] + 1) / 2);
        }
        held = false;
        AddC(nb, nr);
        ++cTotal;
    }
    // caps_spmoDecodeScan: every complete row of MCUs the bytes hold.
    int DecodeScan() {
        const int chromaHeight = (preview.height + 1) / 2;
        while (!decoder->Done()) {
            const int r = decoder->ReadMcuRow();
            // Running out of bytes is no error here: the rows taken so far stay in the band and
            // the next Iterate carries on from them.
            if (r == caps::kKitMoreData) return CAPS_OK;
            if (r) return FromKit(r);
            // The last MCU row can reach below the picture, so its rows are cut at the preview's
            // height: at height 100 with 16 rows each, the seventh adds only 4.
            const int lumaRows = std::min(decoder->PlaneRows(0), preview.height - yTotal);
            for (int row = 0; row < lumaRows; ++row) AddY(decoder->Row(0, row), preview.width);
            yTotal += std::max(lumaRows, 0);
            // An odd luma count rounds up, since the last chroma row covers a single luma row.
            const int chromaRows = chromaDown == 2 ? (lumaRows + 1) / 2 : lumaRows;
            const int validWidth = chromaAcross == 2 ? (preview.width + 1) / 2 : preview.width;
            for (int row = 0; row < chromaRows && cTotal < chromaHeight; ++row) {
                TakeChroma(decoder->Row(1, row), decoder->Row(2, row), validWidth);
            }
            if (const int f = Flush()) return f;
        }
        return CAPS_OK;
    }
    // The bands the photo's bytes did not fill repeat the last rows.
    int PadAndFinish(std::vector<std::uint8_t>* jpeg) {
        // An odd row count leaves one chroma row without a partner, so it goes in unaveraged.
        if (held) {
            AddC(heldCb.data(), heldCr.data());
            held = false;
        }
        while (encoder.BandsLeft() > 0) {
            // With a partly filled band the last row is yRows - 1. With an empty one it is row 15
            // of the band flushed before, or the initial grey if there was none.
            const std::uint8_t* y0 = YRow(yRows ? yRows - 1 : 15);
            // A copy is needed because AddY writes into the same band, and filling from row 0
            // would in the end copy row 15 onto itself.
            const std::vector<std::uint8_t> lastY(y0, y0 + yWidth);
            while (yRows < 16) AddY(lastY.data(), yWidth);
            // Chroma is padded by its own count, separately from luma: row 7 is the last row of a
            // flushed band.
            const int c = cRows ? cRows - 1 : 7;
            std::vector<std::uint8_t> lastCb(CbRow(c), CbRow(c) + cWidth), lastCr(CrRow(c), CrRow(c) + cWidth);
            while (cRows < 8) AddC(lastCb.data(), lastCr.data());
            if (const int f = Flush()) return f;
        }
        return FromKit(encoder.Finish(jpeg));
    }
};

// Halves while the longer side stays at least the target's longer side. A 2048 x 1536 photo for
// 240 x 240 passes 480, 960 and 1920, so s is 3 and the preview 256 x 192; the shorter side may
// thus end below the target. A photo smaller than the target in either direction is left at full
// size.
int caps_spmoPreviewSize(CapsSize photo, CapsSize target, CapsSize* preview) {
    int s = 0;
    if (photo.width >= target.width && photo.height >= target.height) {
        const long long longer = std::max(photo.width, photo.height);
        while (s < 3 && longer >= static_cast<long long>(std::max(target.width, target.height)) << (s + 1)) ++s;
    }
    // Sizes round up, so a partial last column or row still gets a pixel.
    const int f = 1 << s;
    *preview = {(photo.width + f - 1) / f, (photo.height + f - 1) / f};
    return s;
}

int caps_createSpmoBegin(SpmoBuilder** builder, CapsSize target) {
    if (!builder) return CAPS_ERR_BAD_ARGUMENT;
    *builder = nullptr;
    if (target.width < 1 || target.height < 1) return CAPS_ERR_BAD_ARGUMENT;
    try {
        // Held by a unique_ptr until the decoder exists, so a failed allocation frees the builder
        // and leaves the caller's pointer null.
        auto made = std::make_unique<SpmoBuilder>();
        made->target = target;
        made->decoder = std::make_unique<caps::ScaledDecoder>();
        *builder = made.release();
    } catch (const std::bad_alloc&) {
        return CAPS_ERR_NO_MEMORY;
    }
    return CAPS_OK;
}

namespace {

int ParseAndPrepare(SpmoBuilder& b) {
    const int parsed = b.decoder->ReadHeader(&b.header);
    // Passed on unconverted, so that Iterate can tell an incomplete header from a failure and try
    // again with the next bytes.
    if (parsed == caps::kKitMoreData) return parsed;
    if (parsed) return FromKit(parsed);
    const caps::JpegHeader& h = b.header;
    // Only three-component baseline photos are taken, with luma sampled 2x2 or 2x1 against 1x1
    // chroma.
    if (!h.baseline || h.componentCount != 3) return CAPS_ERR_UNSUPPORTED;
    const caps::JpegComponent* c = h.components;
    if (c[0].h != 2 || (c[0].v != 2 && c[0].v != 1) || c[1].h != 1 || c[1].v != 1 || c[2].h != 1 || c[2].v != 1) {
        return CAPS_ERR_UNSUPPORTED;
    }
    b.scale = 1 << caps_spmoPreviewSize({h.width, h.height}, b.target, &b.preview);
    if (const int r = b.encoder.Start(b.preview.width, b.preview.height, kPreviewQuality)) return FromKit(r);
    // Set last, once the encoder has started, because End goes on to finish the encoder when it
    // sees this flag.
    b.headerParsed = true;
    return CAPS_OK;
}

// caps_spmoPrepareDecoder: the scaled decode set up, its chroma's place against the luma.
int PrepareDecoder(SpmoBuilder& b) {
    if (const int r = b.decoder->Start(b.scale)) return r == caps::kKitMoreData ? r : FromKit(r);
    // Measured from the decoder's planes rather than the header's sampling factors, since
    // TakeChroma must match the rows as they are delivered. The inner max keeps the division from
    // meeting zero.
    b.chromaAcross = std::max(1, b.decoder->PlaneWidth(0) / std::max(1, b.decoder->PlaneWidth(1)));
    b.chromaDown = std::max(1, b.decoder->PlaneRows(0) / std::max(1, b.decoder->PlaneRows(1)));
    b.LayOutBands();
    b.decoding = true;
    return CAPS_OK;
}

}  // namespace

int caps_createSpmoIterate(SpmoBuilder* builder, CapsData data) {
    if (!builder || !data.data || data.length < 1) return CAPS_ERR_BAD_ARGUMENT;
    SpmoBuilder& b = *builder;
    // A failed builder stays failed: further bytes are not fed and the first code is returned
    // again.
    if (b.error) return b.error;
    int result = CAPS_OK;
    try {
        result = b.decoder->Feed(data.data, data.length);
        // The stages run in order, each at most once to success, and one call can pass through all
        // of them if it brings enough bytes.
        if (!result && !b.headerParsed) result = ParseAndPrepare(b);
        if (!result && !b.decoding) result = PrepareDecoder(b);
        // Returns before the error is stored, so the builder stays usable for the next part.
        if (result == caps::kKitMoreData) return CAPS_OK;
        if (!result) result = b.DecodeScan();
    } catch (const std::bad_alloc&) {
        result = CAPS_ERR_NO_MEMORY;
    }
    b.error = result;
    return result;
}

namespace {

int BuildObject(SpmoBuilder& b, SpmoObject** object) {
    // The decoder is no longer needed, so its memory goes before the preview, index and object are
    // allocated.
    b.decoder.reset();
    std::vector<std::uint8_t> preview;
    if (const int r = b.PadAndFinish(&preview)) return r;
    if (preview.empty()) return CAPS_OK;
    SpmoIndex index;
    if (const int r = caps_indexBuild(&index, preview.data(), preview.size())) return r;
    const caps::JpegHeader& h = index.header;
    // The object leaves out the preview's header, and the copy below starts at a fixed offset, so
    // the scan must begin exactly there. The extra 2 bytes are the closing EOI, also left out.
    if (h.scanOffset != kSpmoPreviewHeaderBytes || preview.size() < kSpmoPreviewHeaderBytes + 2) {
        return CAPS_ERR_UNSUPPORTED;
    }
    std::vector<std::uint8_t> block;
    caps_indexSerialise(&index, &block);
    const std::size_t scan = preview.size() - kSpmoPreviewHeaderBytes - 2;
    // The 42 bytes are a 12-byte head, one 12-byte directory entry and 18 bytes of block fields.
    // The scan and then the index follow.
    const std::size_t total = 42 + scan + block.size();
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[total]);
    if (!bytes) return CAPS_ERR_NO_MEMORY;
    std::uint8_t* o = bytes.get();
    std::memcpy(o, "SPMO", 4);
    // The number of directory entries, which caps_fillSpmoChecksum reads back to find where the
    // blocks begin.
    PutBe(o + 4, 1, 4);
    PutBe(o + 8, total - 24, 4);
    std::memcpy(o + 12, "SCX0", 4);
    PutBe(o + 16, 0, 4);
    // The block's length, which starts right after the 24 bytes of head and directory.
    PutBe(o + 20, total - 24, 4);
    PutBe(o + 24, static_cast<std::uint64_t>(h.width), 2);
    PutBe(o + 26, static_cast<std::uint64_t>(h.height), 2);
    // The photo's checksum stays 0 until insertion; 0 is what marks it as not yet filled.
    PutBe(o + 28, 0, 4);
    // The remainder is at most 65520, so it fits 2 bytes. For 256 x 192 it is 4032.
    PutBe(o + 32, ((static_cast<std::uint64_t>(h.width) << 16) | static_cast<std::uint64_t>(h.height)) % 65521, 2);
    o[34] = 0x4B;
    o[35] = 0;
    // Both factors share a byte, horizontal in the high half: 2x2 gives 0x22 and 1x1 gives 0x11.
    for (int c = 0; c < 3; ++c) o[36 + c] = static_cast<std::uint8_t>((h.components[c].h << 4) | h.components[c].v);
    PutBe(o + 39, scan, 3);
    std::memcpy(o + 42, preview.data() + kSpmoPreviewHeaderBytes, scan);
    if (!block.empty()) std::memcpy(o + 42 + scan, block.data(), block.size());
    auto* handle = new (std::nothrow) SpmoObject;
    if (!handle) return CAPS_ERR_NO_MEMORY;
    handle->size = static_cast<ce::DWORD>(total);
    // Ownership passes only now that the handle exists; a failure before this point frees the
    // bytes.
    handle->bytes = bytes.release();
    *object = handle;
    return CAPS_OK;
}

}  // namespace

int caps_createSpmoEnd(SpmoBuilder* builder, SpmoObject** object) {
    if (object) *object = nullptr;
    // Taken over before any check, so the builder is freed even when the arguments are bad or an
    // error is returned.
    const std::unique_ptr<SpmoBuilder> owned(builder);
    if (!builder || !object) return CAPS_ERR_BAD_ARGUMENT;
    if (builder->error) return builder->error;
    if (!builder->headerParsed) return CAPS_ERR_NO_HEADER;
    try {
        return BuildObject(*builder, object);
    } catch (const std::bad_alloc&) {
        return CAPS_ERR_NO_MEMORY;
    }
}

ce::DWORD caps_getSpmoSize(const SpmoObject* object) { return object ? object->size : 0; }

void caps_destroySpmo(SpmoObject* object) {
    if (!object) return;
    delete[] object->bytes;
    delete object;
}

int caps_fillSpmoChecksum(SpmoObject* object, const std::uint8_t* jpeg, std::size_t length) {
    const std::uint8_t* o = object->bytes;
    const std::uint64_t size = object->size;
    if (size < 12 || std::memcmp(o, "SPMO", 4) != 0) return CAPS_ERR_NOT_SPMO;
    const std::uint64_t count = GetBe32(o + 4);
    if (count == 0 || 12 + 12 * count > size) return CAPS_ERR_NOT_SPMO;
    // Blocks follow the directory in entry order, so skipping an entry means adding its length.
    // The sums are 64-bit, so large counts and lengths cannot wrap past the size checks.
    std::uint64_t block = 12 + 12 * count;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint8_t* entry = o + 12 + 12 * k;
        if (std::memcmp(entry, "SCX0", 4) != 0) {
            block += GetBe32(entry + 8);
            continue;
        }
        const std::uint64_t field = block + 4;
        if (field + 4 > size) return CAPS_ERR_NOT_SPMO;
        // Set once: a second insertion keeps the photo the object was made for.
        if (GetBe32(o + field) != 0) return CAPS_OK;
        ce::DWORD sum = 0;
        // Covers at most the first 1024 scan bytes. On failure the field is left at 0.
        if (const int r = caps_scanChecksum(jpeg, length, &sum, kChecksumBytes)) return r;
        PutBe(object->bytes + field, sum, 4);
        return CAPS_OK;
    }
    return CAPS_ERR_NOT_SPMO;
}

// The place is the first marker that is not APPn, or the first APP4 if that comes earlier. The
// walk then goes on to SOS only to collect older segments, so every removal lies at or after the
// insertion point.
int caps_findSpmoInsertion(const std::uint8_t* jpeg, std::size_t length, SpmoInsertion* insertion) {
    *insertion = {};
    if (length < 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) return CAPS_ERR_BAD_JPEG;
    std::size_t at = 2;
    bool found = false, inOlder = false;
    while (true) {
        if (at >= length || jpeg[at] != 0xFF) return CAPS_ERR_BAD_JPEG;
        while (at + 1 < length && jpeg[at + 1] == 0xFF) ++at;
        if (at + 1 >= length) return CAPS_ERR_BAD_JPEG;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9) return CAPS_ERR_BAD_JPEG;
        if (found && marker == 0xDA) return CAPS_OK;
        const bool app = marker >= 0xE0 && marker <= 0xEF;
        if (!found && (!app || marker == 0xE4)) {
            insertion->at = at;
            found = true;
        }
        // These markers carry no length field, so only their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 3 >= length) return CAPS_ERR_BAD_JPEG;
        const std::size_t segment = SegmentLength(jpeg + at);
        if (at + 2 + segment > length) return CAPS_ERR_BAD_JPEG;
        if (found && marker == 0xE4) {
            const bool head = segment >= 23 && std::memcmp(jpeg + at + 20, "SPMO", 4) == 0;
            // The later segments of an older object carry its bytes on, without the tag.
            const bool continued = inOlder && segment >= 18 && std::memcmp(jpeg + at + 4, kSegmentId, 8) == 0 &&
                                   (jpeg[at + 14] | jpeg[at + 15]) != 0;
            inOlder = head || continued;
            if (inOlder) insertion->removals.emplace_back(at, segment + 2);
        } else {
            // Any other marker ends the older object's run; its later segments count only when
            // they follow directly.
            inOlder = false;
        }
        at += 2 + segment;
    }
}

int caps_insertSpmoIntoJpeg(CapsBuffer jpeg, SpmoObject* object, ce::DWORD jpegLength, ce::DWORD* newLength) {
    if (!newLength) return CAPS_ERR_BAD_ARGUMENT;
    *newLength = 0;
    if (!jpeg.data || !object || !object->bytes || jpegLength > jpeg.capacity) return CAPS_ERR_BAD_ARGUMENT;
    // Must come before the segments are copied out of the object. The sum stays in the object even
    // if a later step fails.
    if (const int r = caps_fillSpmoChecksum(object, jpeg.data, jpegLength ? jpegLength : jpeg.capacity)) return r;
    std::size_t length = jpegLength;
    if (length == 0 && caps_findJpegEnd(jpeg.data, jpeg.capacity, &length) != CAPS_OK) return CAPS_ERR_BAD_JPEG;
    // A size of 100000 gives 2 segments of 65517 and 34483 bytes. An exact multiple adds a final
    // empty one: 131034 gives 3.
    const std::uint64_t count = object->size / kSpmoChunkBytes + 1;
    const std::uint64_t total = object->size + 20 * count;
    // The room must hold the photo with both the new and the older segments, since the old ones
    // are cut out last. The buffer is unchanged on every failure return.
    if (jpeg.capacity < length + total) return CAPS_ERR_BUFFER_TOO_SMALL;
    SpmoInsertion insertion;
    try {
        if (const int r = caps_findSpmoInsertion(jpeg.data, length, &insertion)) return r;
    } catch (const std::bad_alloc&) {
        return CAPS_ERR_NO_MEMORY;
    }

    std::uint8_t* at = jpeg.data + insertion.at;
    std::memmove(at + total, at, length - insertion.at);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t from = k * kSpmoChunkBytes;
        const std::uint64_t chunk = std::min<std::uint64_t>(kSpmoChunkBytes, object->size - from);
        at[0] = 0xFF;
        at[1] = 0xE4;
        // The length covers itself and the 16 header bytes after it. A full chunk gives 65535, the
        // most two bytes can hold.
        PutBe(at + 2, chunk + 18, 2);
        std::memcpy(at + 4, kSegmentId, 8);
        PutBe(at + 12, count, 2);
        PutBe(at + 14, k, 2);
        PutBe(at + 16, object->size, 4);
        if (chunk) std::memcpy(at + 20, object->bytes + from, chunk);
        at += 20 + chunk;
    }
    std::size_t newSize = length + total;
    // Works from the last removal back, so that closing one gap does not shift the offsets still
    // to come. Each offset grows by total because the new segments now lie before it.
    for (auto removal = insertion.removals.rbegin(); removal != insertion.removals.rend(); ++removal) {
        const std::size_t offset = removal->first + total, bytes = removal->second;
        std::memmove(jpeg.data + offset, jpeg.data + offset + bytes, newSize - offset - bytes);
        newSize -= bytes;
    }
    *newLength = static_cast<ce::DWORD>(newSize);
    return CAPS_OK;
}
