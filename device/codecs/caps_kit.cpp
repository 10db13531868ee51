/*
 * Decodes JPEGs to scaled raw planes from input that arrives in pieces, reads JPEG headers and
 * Huffman-coded bits, and encodes 4:2:0 baseline JPEGs. For decoding the order is Feed,
 * ReadHeader, Start, then ReadMcuRow until Done; kKitMoreData means feed more and repeat the call.
 * For encoding it is Start, WriteBand until BandsLeft is 0, then Finish. libjpeg's errors jump
 * back into the calling method, which returns them as codes, so those methods set their jump point
 * before calling it.
 */
#include "device/codecs/caps_kit.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#include <jpeglib.h>
#include <jerror.h>

namespace caps {
namespace {

// libjpeg's failures end in a longjmp back to the call; its warnings (corrupt data it would
// otherwise pass over) count as failures too.
struct ErrorTrap {
    // Must stay the first member: ErrorExit casts libjpeg's jpeg_error_mgr pointer back to the
    // whole ErrorTrap.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    int code = kKitCorrupt;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    trap->code = info->err->msg_code == JERR_OUT_OF_MEMORY ? kKitNoMemory : kKitCorrupt;
    // Valid only while the function that called setjmp is still running, which is why jump is not
    // set once and kept.
    std::longjmp(trap->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
    if (level < 0) ErrorExit(info);
}

void OutputMessage(j_common_ptr) {}

void InstallTrap(ErrorTrap& trap) {
    // Fills the whole manager with defaults, so the three handlers have to be put in after it.
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ErrorExit;
    trap.manager.emit_message = EmitMessage;
    trap.manager.output_message = OutputMessage;
}

// A source over bytes held elsewhere that suspends when they run out.
void InitSource(j_decompress_ptr) {}
// FALSE makes libjpeg suspend: it backs up to a point it can resume from and the running call
// reports that it lacks input.
boolean FillInput(j_decompress_ptr) { return FALSE; }
void TermSource(j_decompress_ptr) {}

void CopyHeader(const jpeg_decompress_struct& d, JpegHeader* h) {
    *h = JpegHeader{};
    h->width = static_cast<int>(d.image_width);
    h->height = static_cast<int>(d.image_height);
    h->componentCount = std::min(d.num_components, 4);
    h->progressive = d.progressive_mode != 0;
    h->baseline = !d.progressive_mode && !d.arith_code && d.data_precision == 8;
    for (int i = 0; i < h->componentCount; ++i) {
        const jpeg_component_info& c = d.comp_info[i];
        h->components[i] = {c.component_id, c.h_samp_factor, c.v_samp_factor, c.quant_tbl_no, c.dc_tbl_no,
                            c.ac_tbl_no};
    }
    for (int t = 0; t < 4; ++t) {
        if (d.quant_tbl_ptrs[t]) {
            for (int k = 0; k < 64; ++k) h->quant[t][k] = d.quant_tbl_ptrs[t]->quantval[k];
        }
        const JHUFF_TBL* tables[2] = {d.dc_huff_tbl_ptrs[t], d.ac_huff_tbl_ptrs[t]};
        HuffmanTable* out[2] = {&h->dc[t], &h->ac[t]};
        for (int k = 0; k < 2; ++k) {
            if (!tables[k]) continue;
            out[k]->present = true;
            std::memcpy(out[k]->bits, tables[k]->bits, sizeof out[k]->bits);
            std::memcpy(out[k]->values, tables[k]->huffval, sizeof out[k]->values);
        }
    }
    h->restartInterval = static_cast<int>(d.restart_interval);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scaled decoder

struct ScaledDecoder::State {
    ErrorTrap trap;
    jpeg_decompress_struct info{};
    jpeg_source_mgr source{};
    std::vector<std::uint8_t> input;
    std::size_t dropped = 0;      // consumed bytes no longer held
    std::size_t skipPending = 0;  // of a skip longer than the bytes at hand
    bool headerRead = false, started = false;
    // One MCU row of each component's plane.
    std::vector<std::vector<std::uint8_t>> planes;
    // Row pointers into planes, and image points into rows in turn, so neither may be resized
    // after Start has set them.
    std::vector<std::vector<JSAMPROW>> rows;
    std::vector<JSAMPARRAY> image;

    State() {
        InstallTrap(trap);
        // Needed before jpeg_create_decompress, which can already report errors; src comes after
        // it, because creating clears the structure.
        info.err = &trap.manager;
        jpeg_create_decompress(&info);
        info.client_data = this;
        source.init_source = InitSource;
        source.fill_input_buffer = FillInput;
        source.skip_input_data = SkipInput;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = TermSource;
        info.src = &source;
    }
    // The part of a skip beyond the bytes at hand is passed over as more come.
    static void SkipInput(j_decompress_ptr d, long count) {
        // With 300 bytes at hand, a skip of 1000 passes those and leaves 700 in skipPending, which
        // Feed takes off the data to come.
        State& s = *static_cast<State*>(d->client_data);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s.source.bytes_in_buffer);
        s.source.next_input_byte += n;
        s.source.bytes_in_buffer -= n;
        s.skipPending += static_cast<std::size_t>(count) - n;
    }
    ~State() { jpeg_destroy_decompress(&info); }
    // Bytes libjpeg has not consumed stay at the front of the input.
    void Compact() {
        // Of 100 bytes held with 30 unread, the 30 move to the front, dropped grows by 70 and the
        // source points at the 30. The ranges can overlap, hence memmove.
        const std::size_t left = source.bytes_in_buffer;
        if (left && source.next_input_byte != input.data()) {
            std::memmove(input.data(), source.next_input_byte, left);
        }
        dropped += input.size() - left;
        input.resize(left);
        source.next_input_byte = input.data();
        source.bytes_in_buffer = input.size();
    }
};

ScaledDecoder::ScaledDecoder() : state_(std::make_unique<State>()) {}
ScaledDecoder::~ScaledDecoder() = default;

int ScaledDecoder::Feed(const std::uint8_t* data, std::size_t length) {
    State& s = *state_;
    // Before the insert, since growing the vector may move it and leave next_input_byte dangling.
    s.Compact();
    const std::size_t skip = std::min(s.skipPending, length);
    try {
        s.input.insert(s.input.end(), data + skip, data + length);
    } catch (const std::bad_alloc&) {
        // A failed insert at the end leaves the held bytes as they were, and skipPending has not
        // been reduced yet, so the same data can be fed again.
        s.source.next_input_byte = s.input.data();
        s.source.bytes_in_buffer = s.input.size();
        return kKitNoMemory;
    }
    s.skipPending -= skip;
    // Skipped bytes were never stored but still count, so that Consumed stays an offset in the
    // whole stream.
    s.dropped += skip;
    s.source.next_input_byte = s.input.data();
    s.source.bytes_in_buffer = s.input.size();
    return kKitOk;
}

int ScaledDecoder::ReadHeader(JpegHeader* header) {
    State& s = *state_;
    if (setjmp(s.trap.jump)) return s.trap.code;
    if (!s.headerRead) {
        if (jpeg_read_header(&s.info, TRUE) == JPEG_SUSPENDED) return kKitMoreData;
        s.headerRead = true;
    }
    CopyHeader(s.info, header);
    return kKitOk;
}

int ScaledDecoder::Start(int scale) {
    State& s = *state_;
    if (!s.headerRead) return kKitCorrupt;
    if (setjmp(s.trap.jump)) return s.trap.code;
    // The output is 1/scale of the full size: with 2, a 640 x 480 picture comes out as 320 x 240.
    s.info.scale_num = 1;
    s.info.scale_denom = static_cast<unsigned>(scale);
    s.info.raw_data_out = TRUE;
    s.info.do_fancy_upsampling = FALSE;
    s.info.dct_method = JDCT_ISLOW;
    // Suspended: nothing is set up yet and Start is to be called again after more input. A
    // progressive file needs all its scans here.
    if (!jpeg_start_decompress(&s.info)) return kKitMoreData;
    s.started = true;
    const int n = s.info.num_components;
    s.planes.assign(static_cast<std::size_t>(n), {});
    s.rows.assign(static_cast<std::size_t>(n), {});
    s.image.assign(static_cast<std::size_t>(n), nullptr);
    for (int c = 0; c < n; ++c) {
        const std::size_t width = static_cast<std::size_t>(PlaneWidth(c));
        const int rows = PlaneRows(c);
        s.planes[c].assign(width * static_cast<std::size_t>(rows), 0);
        for (int r = 0; r < rows; ++r) s.rows[c].push_back(s.planes[c].data() + width * static_cast<std::size_t>(r));
        s.image[c] = s.rows[c].data();
    }
    return kKitOk;
}

std::size_t ScaledDecoder::Consumed() const {
    const State& s = *state_;
    return s.dropped + static_cast<std::size_t>(s.source.next_input_byte - s.input.data());
}

int ScaledDecoder::OutputWidth() const { return static_cast<int>(state_->info.output_width); }
int ScaledDecoder::OutputHeight() const { return static_cast<int>(state_->info.output_height); }

int ScaledDecoder::PlaneWidth(int component) const {
    const jpeg_component_info& c = state_->info.comp_info[component];
    // Whole MCUs: libjpeg writes every block of the row, the padding ones too.
    const int mcuBlocks = static_cast<int>(state_->info.MCUs_per_row) * c.h_samp_factor;
    // A 100-pixel row in 16-pixel MCUs takes 7 of them. Luma with factor 2 has 14 blocks, 112
    // samples at full size and 56 at half.
    return mcuBlocks * c.DCT_scaled_size;
}

int ScaledDecoder::PlaneRows(int component) const {
    const jpeg_component_info& c = state_->info.comp_info[component];
    // The scaled block size is kept per component, as libjpeg may enlarge chroma in the inverse
    // DCT. Luma with factor 2 at full size has 16 rows.
    return c.v_samp_factor * c.DCT_scaled_size;
}

int ScaledDecoder::ReadMcuRow() {
    State& s = *state_;
    if (!s.started || Done()) return kKitCorrupt;
    if (setjmp(s.trap.jump)) return s.trap.code;
    // One MCU row in output lines, the least jpeg_read_raw_data accepts: 2 x 8 = 16 for 4:2:0 at
    // full size.
    const JDIMENSION lines = static_cast<JDIMENSION>(s.info.max_v_samp_factor * s.info.min_DCT_scaled_size);
    // Zero lines means input ran out; repeating the call after Feed decodes the same row.
    if (jpeg_read_raw_data(&s.info, s.image.data(), lines) == 0) return kKitMoreData;
    return kKitOk;
}

// Valid after a successful Start; the next ReadMcuRow overwrites the samples. The indexes aren't
// checked and must stay below the component count and PlaneRows.
const std::uint8_t* ScaledDecoder::Row(int component, int row) const {
    return state_->rows[static_cast<std::size_t>(component)][static_cast<std::size_t>(row)];
}

bool ScaledDecoder::Done() const { return state_->started && state_->info.output_scanline >= state_->info.output_height; }

int ParseHeader(const std::uint8_t* data, std::size_t length, JpegHeader* header) {
    if (!data || !header) return kKitCorrupt;
    // Fed in parts: the headers are a small start of a photo's bytes.
    constexpr std::size_t kPart = 65536;
    try {
        ScaledDecoder decoder;
        std::size_t fed = 0;
        int result = kKitMoreData;
        do {
            const std::size_t part = std::min(kPart, length - fed);
            if (const int r = decoder.Feed(data + fed, part)) return r;
            fed += part;
            result = decoder.ReadHeader(header);
        } while (result == kKitMoreData && fed < length);
        // jpeg_read_header stops right after the first scan's header, so the consumed count is
        // where the coded data begins.
        if (result == kKitOk) header->scanOffset = decoder.Consumed();
        return result;
    } catch (const std::bad_alloc&) {
        return kKitNoMemory;
    }
}

// ---------------------------------------------------------------------------------------------
// Bits and Huffman codes

int BitReader::Bit(int* bit) {
    const std::size_t byte = pos_ >> 3;
    if (byte >= length_) return kKitMoreData;
    if (data_[byte] == 0xFF && (pos_ & 7) == 0) {
        // FF 00 is a data byte; FF and anything else a marker, where the data ends.
        if (byte + 1 >= length_ || data_[byte + 1] != 0x00) return kKitMoreData;
    }
    *bit = (data_[byte] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    // Finishing an FF at byte 10 takes pos_ from 88 on to 96, the start of byte 12.
    if ((pos_ & 7) == 0 && data_[byte] == 0xFF) pos_ += 8;  // the stuffed zero
    return kKitOk;
}

// Leaves pos_ alone and returns how many bits it found. They sit at the low end of the value: a
// request for 6, four bits into A5 3C, takes 0101 and then 00 and gives 20.
int BitReader::PeekSlowly(int n, std::uint32_t* value) const {
    std::uint32_t v = 0;
    int got = 0;
    std::size_t byte = pos_ >> 3;
    int offset = static_cast<int>(pos_ & 7);
    while (got < n && byte < length_) {
        const std::uint8_t b = data_[byte];
        if (b == 0xFF && offset == 0 && (byte + 1 >= length_ || data_[byte + 1] != 0x00)) break;
        const int take = std::min(8 - offset, n - got);
        v = (v << take) | ((static_cast<std::uint32_t>(b) >> (8 - offset - take)) & ((1u << take) - 1));
        got += take;
        offset += take;
        if (offset == 8) {
            offset = 0;
            byte += b == 0xFF ? 2 : 1;
        }
    }
    *value = v;
    return got;
}

// Works byte by byte so that a stuffed zero is stepped over after each FF. The bits have to exist,
// as length_ is not looked at.
void BitReader::SkipSlowly(int n) {
    while (n > 0) {
        const std::size_t byte = pos_ >> 3;
        const int take = std::min(n, 8 - static_cast<int>(pos_ & 7));
        pos_ += static_cast<std::size_t>(take);
        n -= take;
        if ((pos_ & 7) == 0 && data_[byte] == 0xFF) pos_ += 8;  // the stuffed zero
    }
}

int BitReader::BitsSlowly(int n, int* value) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        int b = 0;
        // A failure part way leaves the bits before it consumed and the value unwritten.
        if (const int r = Bit(&b)) return r;
        v = (v << 1) | b;
    }
    *value = v;
    return kKitOk;
}

int BitReader::Restart() {
    Align();
    // Extra FF bytes before a marker are fill, so the scan stops at the last one.
    std::size_t byte = pos_ >> 3;
    while (byte < length_ && data_[byte] == 0xFF && byte + 1 < length_ && data_[byte + 1] == 0xFF) ++byte;
    if (byte + 1 >= length_) return kKitMoreData;
    if (data_[byte] != 0xFF || data_[byte + 1] < 0xD0 || data_[byte + 1] > 0xD7) return kKitCorrupt;
    pos_ = (byte + 2) * 8;
    return kKitOk;
}

// Builds canonical codes: within a length they count up, and going one longer doubles the next
// code. With one code of 2 bits and two of 3, the first is 00 and the others are 010 and 011, with
// mincode_[3] 2, maxcode_[3] 3 and valptr_[3] 1.
HuffmanDecoder::HuffmanDecoder(const HuffmanTable& table) {
    std::memcpy(values_, table.values, sizeof values_);
    int code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        valptr_[length] = k;
        mincode_[length] = code;
        code += table.bits[length];
        k += table.bits[length];
        maxcode_[length] = table.bits[length] ? code - 1 : -1;
        code <<= 1;
    }
    maxcode_[17] = 0x7FFFFFFF;
    // Each prefix of kLookupBits bits read through the bitwise decode's own test.
    for (int prefix = 0; prefix < (1 << kLookupBits); ++prefix) {
        code = 0;
        for (int length = 1; length <= kLookupBits; ++length) {
            code = (code << 1) | ((prefix >> (kLookupBits - length)) & 1);
            if (maxcode_[length] >= 0 && code <= maxcode_[length] && code >= mincode_[length]) {
                const int index = valptr_[length] + code - mincode_[length];
                // The length goes in the high byte and the symbol in the low one; all prefixes
                // that begin with the same short code get the same entry. Counts that add up to
                // more than 256 can lead past values_, and such an index is marked corrupt.
                lookup_[prefix] = static_cast<std::uint16_t>(length << 8 | (index > 255 ? kLookupCorrupt : values_[index]));
                break;
            }
        }
    }
}

// ahead holds the next 16 bits, first bit on top. Lengths up to kLookupBits are left out, as the
// lookup table covers them; a 12-bit code is ahead >> 4.
int HuffmanDecoder::DecodeLong(BitReader& bits, std::uint32_t ahead, int* symbol) const {
    for (int length = kLookupBits + 1; length <= 16; ++length) {
        const int code = static_cast<int>(ahead >> (16 - length));
        if (maxcode_[length] >= 0 && code <= maxcode_[length] && code >= mincode_[length]) {
            bits.Skip(length);
            const int index = valptr_[length] + code - mincode_[length];
            if (index > 255) return kKitCorrupt;
            *symbol = values_[index];
            return kKitOk;
        }
    }
    // DecodeBitwise has also used up 16 bits when it gives up, so both leave the reader in the
    // same place.
    bits.Skip(16);
    return kKitCorrupt;
}

int HuffmanDecoder::DecodeBitwise(BitReader& bits, int* symbol) const {
    int code = 0;
    for (int length = 1; length <= 16; ++length) {
        int b = 0;
        if (const int r = bits.Bit(&b)) return r;
        code = (code << 1) | b;
        if (maxcode_[length] >= 0 && code <= maxcode_[length] && code >= mincode_[length]) {
            const int index = valptr_[length] + code - mincode_[length];
            if (index > 255) return kKitCorrupt;
            *symbol = values_[index];
            return kKitOk;
        }
    }
    return kKitCorrupt;
}

int ReceiveExtend(BitReader& bits, int category, int* value) {
    if (category == 0) {
        *value = 0;
        return kKitOk;
    }
    // No coefficient needs more, and the limit keeps the shifts below in range.
    if (category > 16) return kKitCorrupt;
    int v = 0;
    if (const int r = bits.Bits(category, &v)) return r;
    // Values with a leading 0 are the negative half. In category 3, bits 101 stay 5, while 010 is
    // 2 - 7 = -5.
    if (v < (1 << (category - 1))) v -= (1 << category) - 1;
    *value = v;
    return kKitOk;
}

// ---------------------------------------------------------------------------------------------
// Baseline encoder
//
// The bands are encoded on a thread of the encoder's own while the caller makes the next ones:
// each band is copied into one of a few slots and the thread takes them in order. The thread
// runs only when the output's worst case could be set aside at the start, so that nothing it
// does can run out of memory; without that room, or without a thread, the bands are encoded in
// the caller's call as they come. Either way the bytes are the same.

namespace {

constexpr int kBandSlots = 3;
// The room set aside for a band thread at most: previews up to about 3200 x 3200. A header may
// claim any size; a larger preview is encoded in the caller's calls.
constexpr std::size_t kMostRoom = std::size_t{32} << 20;

// The most a baseline 4:2:0 JPEG of the padded size takes: three bytes a pixel and the headers.
std::size_t WorstCaseBytes(int width, int height) {
    const auto padded = [](int n) { return static_cast<std::size_t>((n + 15) / 16 * 16); };
    return padded(width) * padded(height) * 3 + 2048;
}

}  // namespace

struct BaselineEncoder::State {
    ErrorTrap trap;
    jpeg_compress_struct info{};
    jpeg_destination_mgr destination{};
    std::unique_ptr<std::uint8_t[]> output;
    std::size_t capacity = 0, length = 0;
    bool started = false;
    int bands = 0;
    std::size_t lumaWidth = 0, chromaWidth = 0;  // of the rows a band holds

    // The band thread; slots and counts under the mutex.
    std::thread worker;
    // Guards first, queued, stopping and workerCode. The compressor and its output have no lock:
    // while the thread runs it alone uses them, and Finish joins it before touching them.
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<std::uint8_t[]> slots;
    std::size_t slotBytes = 0;
    int first = 0, queued = 0;  // the oldest band waiting, and how many wait (or are being encoded)
    bool stopping = false;
    int workerCode = kKitOk;

    static State* Of(j_compress_ptr c) { return static_cast<State*>(c->client_data); }
    static void InitDestination(j_compress_ptr c) {
        State& s = *Of(c);
        s.destination.next_output_byte = s.output.get();
        s.destination.free_in_buffer = s.capacity;
    }
    // Full: the buffer doubles (never with the worst case set aside).
    static boolean EmptyOutput(j_compress_ptr c) {
        State& s = *Of(c);
        // libjpeg expects the whole buffer to be taken at this point, whatever free_in_buffer
        // says, so all of capacity is kept: 8192 bytes grow to 16384 and writing goes on at 8192.
        const std::size_t used = s.capacity;
        auto* grown = new (std::nothrow) std::uint8_t[used * 2];
        if (!grown) ERREXIT(c, JERR_OUT_OF_MEMORY);
        std::memcpy(grown, s.output.get(), used);
        s.output.reset(grown);
        s.capacity = used * 2;
        s.destination.next_output_byte = s.output.get() + used;
        s.destination.free_in_buffer = s.capacity - used;
        return TRUE;
    }
    static void TermDestination(j_compress_ptr c) {
        State& s = *Of(c);
        s.length = s.capacity - s.destination.free_in_buffer;
    }

    State() {
        InstallTrap(trap);
        info.err = &trap.manager;
        jpeg_create_compress(&info);
        info.client_data = this;
        destination.init_destination = InitDestination;
        destination.empty_output_buffer = EmptyOutput;
        destination.term_destination = TermDestination;
        info.dest = &destination;
    }
    ~State() {
        // The thread uses info, so it has to end before info is destroyed.
        StopWorker();
        jpeg_destroy_compress(&info);
    }

    std::uint8_t* Slot(int index) { return slots.get() + slotBytes * static_cast<std::size_t>(index); }

    // One band: 16 luma rows, 8 of each chroma plane.
    int Encode(const std::uint8_t* const* y, const std::uint8_t* const* cb, const std::uint8_t* const* cr) {
        // Set in this call because a jump must land in a frame of the same thread, and Encode runs
        // on either.
        if (setjmp(trap.jump)) return trap.code;
        JSAMPROW rows[3][16];
        for (int r = 0; r < 16; ++r) rows[0][r] = const_cast<JSAMPROW>(y[r]);
        for (int r = 0; r < 8; ++r) {
            rows[1][r] = const_cast<JSAMPROW>(cb[r]);
            rows[2][r] = const_cast<JSAMPROW>(cr[r]);
        }
        JSAMPARRAY planes[3] = {rows[0], rows[1], rows[2]};
        jpeg_write_raw_data(&info, planes, 16);
        return kKitOk;
    }
    // A slot's band, each plane's rows one after another.
    int EncodeSlot(int index) {
        // The layout has to match WriteBand's copy: 16 luma rows, then 8 of Cb and 8 of Cr.
        const std::uint8_t* band = Slot(index);
        const std::uint8_t* rows[32];
        for (int r = 0; r < 16; ++r, band += lumaWidth) rows[r] = band;
        for (int r = 16; r < 32; ++r, band += chromaWidth) rows[r] = band;
        return Encode(rows, rows + 16, rows + 24);
    }

    void Work() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return queued > 0 || stopping; });
            // Stopping wins over waiting bands, so Finish drains first; the destructor lets them
            // go.
            if (stopping) return;
            const int index = first;
            const bool failed = workerCode != kKitOk;
            // Unlocked while encoding, so the caller can fill another slot. This one still counts
            // in queued and is not handed out again.
            lock.unlock();
            // After a failure the bands are only taken off, as a caller would stop sending them.
            const int code = failed ? kKitOk : EncodeSlot(index);
            lock.lock();
            if (code) workerCode = code;
            first = (first + 1) % kBandSlots;
            --queued;
            changed.notify_all();
        }
    }

    // The output's room: its worst case when that is at hand (the band thread's condition),
    // else a start that doubles as needed.
    bool MakeRoom(int width, int height) {
        const std::size_t worst = WorstCaseBytes(width, height);
        if (worst <= kMostRoom) {
            output.reset(new (std::nothrow) std::uint8_t[worst]);
            capacity = worst;
            if (output) return true;
        }
        output.reset(new (std::nothrow) std::uint8_t[8192]);
        capacity = 8192;
        return false;
    }
    void StartWorker() {
        slotBytes = lumaWidth * 16 + chromaWidth * 16;
        slots.reset(new (std::nothrow) std::uint8_t[slotBytes * kBandSlots]);
        // Without slots or a thread, worker is not joinable and WriteBand encodes in its own call.
        if (!slots) return;
        first = queued = 0;
        stopping = false;
        workerCode = kKitOk;
        try {
            worker = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            slots.reset();
        }
    }
    // Waits for the bands sent so far; the band thread's code.
    int Drain() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return queued == 0; });
        return workerCode;
    }
    void StopWorker() {
        if (!worker.joinable()) return;
        {
            std::lock_guard lock(mutex);
            // Under the mutex, or the thread could miss it between testing and going to sleep.
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }
};

BaselineEncoder::BaselineEncoder() : state_(std::make_unique<State>()) {}
BaselineEncoder::~BaselineEncoder() = default;

int BaselineEncoder::Start(int width, int height, int quality) {
    State& s = *state_;
    if (width < 1 || height < 1) return kKitCorrupt;
    if (setjmp(s.trap.jump)) return s.trap.code;
    s.info.image_width = static_cast<JDIMENSION>(width);
    s.info.image_height = static_cast<JDIMENSION>(height);
    s.info.input_components = 3;
    s.info.in_color_space = JCS_YCbCr;
    // Resets most parameters, so the settings below have to follow it; it needs the input colour
    // space set above.
    jpeg_set_defaults(&s.info);
    jpeg_set_colorspace(&s.info, JCS_YCbCr);
    jpeg_set_quality(&s.info, quality, TRUE);
    s.info.raw_data_in = TRUE;
    s.info.dct_method = JDCT_ISLOW;
    s.info.optimize_coding = FALSE;
    // Luma 2 x 2 against chroma 1 x 1 is 4:2:0, so an MCU covers 16 x 16 pixels and a band has 16
    // rows.
    s.info.comp_info[0].h_samp_factor = s.info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) s.info.comp_info[c].h_samp_factor = s.info.comp_info[c].v_samp_factor = 1;
    // Before jpeg_start_compress, which calls InitDestination and so needs the buffer.
    const bool room = s.MakeRoom(width, height);
    if (!s.output) return kKitNoMemory;
    jpeg_start_compress(&s.info, TRUE);
    s.started = true;
    s.bands = (height + 15) / 16;
    s.lumaWidth = static_cast<std::size_t>((width + 15) / 16 * 16);
    s.chromaWidth = s.lumaWidth / 2;
    // Last, because the slots are sized from lumaWidth and the thread uses the started compressor.
    if (room) s.StartWorker();
    return kKitOk;
}

int BaselineEncoder::BandsLeft() const { return state_->started ? state_->bands : 0; }

// Rows must be readable over the padded width, and a band needs all 16 and 8 rows even at the
// picture's bottom edge: a 50-row picture takes 4 full bands.
int BaselineEncoder::WriteBand(const std::uint8_t* const* y, const std::uint8_t* const* cb,
                               const std::uint8_t* const* cr) {
    State& s = *state_;
    if (!s.started || s.bands == 0) return kKitCorrupt;
    if (!s.worker.joinable()) {
        const int code = s.Encode(y, cb, cr);
        if (!code) --s.bands;
        return code;
    }
    int index = 0;
    {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&s] { return s.queued < kBandSlots; });
        // An error of an earlier band comes out here, on a later call.
        if (s.workerCode) return s.workerCode;
        // With first 2 and queued 2 this is slot 1. It stays right after unlocking: the thread
        // raises first and lowers queued together, and their sum is unchanged.
        index = (s.first + s.queued) % kBandSlots;
    }
    // The slot is the caller's until it is queued.
    std::uint8_t* band = s.Slot(index);
    for (int r = 0; r < 16; ++r, band += s.lumaWidth) std::memcpy(band, y[r], s.lumaWidth);
    for (const std::uint8_t* const* plane : {cb, cr}) {
        for (int r = 0; r < 8; ++r, band += s.chromaWidth) std::memcpy(band, plane[r], s.chromaWidth);
    }
    {
        std::lock_guard lock(s.mutex);
        ++s.queued;
    }
    s.changed.notify_all();
    --s.bands;
    return kKitOk;
}

namespace {

// libjpeg writes one DQT a table and one DHT a table; the kit's preview has one of each.
std::vector<std::uint8_t> MergeTables(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> in(bytes, size);
    std::vector<std::uint8_t> head(in.begin(), in.begin() + 2), dqt, dht, sof, sos, app;
    std::size_t at = 2;
    while (at + 4 <= in.size() && in[at] == 0xFF) {
        const std::uint8_t marker = in[at + 1];
        // Counts its own two bytes but not the marker, hence the steps of 2 + length.
        const std::size_t length = (static_cast<std::size_t>(in[at + 2]) << 8) | in[at + 3];
        const auto body = in.begin() + static_cast<std::ptrdiff_t>(at + 4);
        const auto end = in.begin() + static_cast<std::ptrdiff_t>(at + 2 + length);
        if (marker == 0xDB) {
            dqt.insert(dqt.end(), body, end);
        } else if (marker == 0xC4) {
            dht.insert(dht.end(), body, end);
        } else if (marker == 0xC0) {
            sof.assign(in.begin() + static_cast<std::ptrdiff_t>(at), end);
        } else if (marker == 0xDA) {
            sos.assign(in.begin() + static_cast<std::ptrdiff_t>(at), end);
            // Coded data follows the scan header without a length, so the walk ends here and the
            // rest is copied as it is.
            at += 2 + length;
            break;
        } else {
            app.insert(app.end(), in.begin() + static_cast<std::ptrdiff_t>(at), end);
        }
        at += 2 + length;
    }
    const auto segment = [&head](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
        // Two 8-bit quantization tables of 65 bytes give 130 + 2 = 132, written as 00 84.
        const std::size_t length = body.size() + 2;
        head.insert(head.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length & 0xFF)});
        head.insert(head.end(), body.begin(), body.end());
    };
    head.reserve(size + 64);
    head.insert(head.end(), app.begin(), app.end());
    segment(0xDB, dqt);
    head.insert(head.end(), sof.begin(), sof.end());
    segment(0xC4, dht);
    head.insert(head.end(), sos.begin(), sos.end());
    head.insert(head.end(), in.begin() + static_cast<std::ptrdiff_t>(at), in.end());
    return head;
}

}  // namespace

int BaselineEncoder::Finish(std::vector<std::uint8_t>* jpeg) {
    State& s = *state_;
    if (!s.started || s.bands != 0) return kKitCorrupt;
    if (s.worker.joinable()) {
        // Drain comes first, since StopWorker would leave waiting bands unencoded.
        const int code = s.Drain();
        s.StopWorker();
        if (code) return code;
    }
    if (setjmp(s.trap.jump)) return s.trap.code;
    // Writes out the last bits and the end marker, then calls TermDestination, which sets length.
    jpeg_finish_compress(&s.info);
    s.started = false;
    *jpeg = MergeTables(s.output.get(), s.length);
    return kKitOk;
}

}  // namespace caps
