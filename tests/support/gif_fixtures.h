// GIF files made at test time, for the tests and the benchmarks: through giflib's encoder, or byte by byte with an LZW coder of
// our own for the streams giflib will not write (no clear code when the table is full, odd
// minimum code sizes, broken code streams). giflib's decoder is the oracle for pixels.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace gif_fixtures {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
using Palette = std::vector<Rgb>;

// A palette of n colours, different for each seed.
inline Palette MakePalette(int n, unsigned seed = 1) {
    Palette palette;
    for (int i = 0; i < n; ++i) {
        const unsigned v = (static_cast<unsigned>(i) + 1) * 2654435761u ^ (seed * 40503u);
        palette.push_back(
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)});
    }
    return palette;
}

// Pixels below colors: runs, gradients and noise, so that the coder meets short and long strings.
inline Bytes MakePixels(int width, int height, int colors, unsigned seed = 1) {
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint32_t state = seed * 2891336453u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            int value;
            switch ((y / 3 + seed) % 4) {
                case 0:
                    value = (x / 5 + y) % colors;
                    break;  // runs
                case 1:
                    value = static_cast<int>(state >> 24) % colors;
                    break;  // noise
                case 2:
                    value = ((x * y) / 7) % colors;
                    break;  // gradients
                default:
                    value = (x % 3 == 0) ? static_cast<int>((state >> 20) % colors) : 0;
                    break;
            }
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(value);
        }
    }
    return pixels;
}

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    Palette local;  // empty: the global table
    Bytes pixels;   // width x height in display order
    bool control = false;
    int disposal = 0;
    bool userInput = false;
    int delay = 0;
    int transparent = -1;
    // Blocks between the control block and the image, as animation tools write them.
    bool loopAfterControl = false;     // a NETSCAPE2.0 application block: loop forever
    bool commentAfterControl = false;  // a comment block, after the loop block
};

// A frame of its own pixels below colors at (left, top).
inline Frame MakeFrame(int left, int top, int width, int height, int colors, unsigned seed) {
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels = MakePixels(width, height, colors, seed);
    return frame;
}

struct Picture {
    int width = 0, height = 0;
    Palette global;  // empty: none
    int background = 0;
    std::vector<Frame> frames;
};

// giflib's input function over bytes in memory: DGifOpen(&reader, ReadFromBytes, &error).
struct BytesReader {
    const Bytes* bytes;
    std::size_t position = 0;
};

inline int ReadFromBytes(GifFileType* gif, GifByteType* data, int length) {
    auto* reader = static_cast<BytesReader*>(gif->UserData);
    const std::size_t left = reader->bytes->size() - reader->position;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(length));
    std::memcpy(data, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

namespace detail {

inline int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

inline ColorMapObject* MakeColorMap(const Palette& palette) {
    if (palette.empty()) return nullptr;
    std::vector<GifColorType> colors;
    for (const Rgb& c : palette) colors.push_back({c.r, c.g, c.b});
    return GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
}

inline int BitsFor(std::size_t colors) {
    int bits = 1;
    while ((std::size_t{1} << bits) < colors) ++bits;
    return bits;
}

}  // namespace detail

// Rows of an interlaced frame in the order the file holds them.
inline std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> order;
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < height; row += kStep[pass]) order.push_back(row);
    }
    return order;
}

// Through giflib's encoder, GIF89a. Palette sizes must be powers of two from 2 to 256.
inline Bytes EncodeWithGiflib(const Picture& picture) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, detail::WriteToBytes, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = detail::MakeColorMap(picture.global);
    bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, 8, picture.background, global) == GIF_OK;
    for (const Frame& frame : picture.frames) {
        if (!ok) break;
        if (frame.control) {
            const std::uint8_t packed = static_cast<std::uint8_t>(
                ((frame.disposal & 7) << 2) | (frame.userInput ? 2 : 0) | (frame.transparent >= 0 ? 1 : 0));
            const GifByteType block[4] = {packed, static_cast<GifByteType>(frame.delay & 0xFF),
                                          static_cast<GifByteType>(frame.delay >> 8),
                                          static_cast<GifByteType>(frame.transparent >= 0 ? frame.transparent : 0)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
        }
        if (ok && frame.loopAfterControl) {
            static const GifByteType kId[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            static const GifByteType kLoopForever[] = {1, 0, 0};
            ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                 EGifPutExtensionBlock(gif, sizeof kId, kId) == GIF_OK &&
                 EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_OK &&
                 EGifPutExtensionTrailer(gif) == GIF_OK;
        }
        if (ok && frame.commentAfterControl) ok = EGifPutComment(gif, "made at test time") == GIF_OK;
        ColorMapObject* local = detail::MakeColorMap(frame.local);
        if (ok) {
            ok = EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local) ==
                 GIF_OK;
        }
        GifFreeMapObject(local);
        const std::vector<int> rows = frame.interlaced ? InterlacedRowOrder(frame.height) : [&] {
            std::vector<int> all;
            for (int y = 0; y < frame.height; ++y) all.push_back(y);
            return all;
        }();
        for (int y : rows) {
            if (!ok) break;
            Bytes line(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width,
                       frame.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * frame.width);
            ok = EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(global);
    return ok ? out : Bytes{};
}

// What giflib's DGifSlurp makes of a file.
struct OracleImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    Palette local;
    Bytes raster;  // display order
    bool hasControl = false;
    GraphicsControlBlock control{};
};

struct Oracle {
    bool ok = false;  // DGifSlurp succeeded
    int width = 0, height = 0, background = 0;
    Palette global;
    std::vector<OracleImage> images;  // on failure, the images giflib completed
};

inline Palette FromColorMap(const ColorMapObject* map) {
    Palette palette;
    if (!map) return palette;
    for (int i = 0; i < map->ColorCount; ++i) {
        palette.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    return palette;
}

// DGifSlurp of this giflib stores the rows of an interlaced image in display order already;
// deinterlace says whether to reorder (for a giflib that keeps the file order).
inline Oracle SlurpWithGiflib(const Bytes& bytes, bool deinterlace = false) {
    Oracle oracle;
    BytesReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromBytes, &error);
    if (!gif) return oracle;
    oracle.ok = DGifSlurp(gif) == GIF_OK;
    oracle.width = gif->SWidth;
    oracle.height = gif->SHeight;
    oracle.background = gif->SBackGroundColor;
    oracle.global = FromColorMap(gif->SColorMap);
    const int complete = oracle.ok ? gif->ImageCount : gif->ImageCount - 1;
    for (int i = 0; i < complete; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        OracleImage image;
        image.left = saved.ImageDesc.Left;
        image.top = saved.ImageDesc.Top;
        image.width = saved.ImageDesc.Width;
        image.height = saved.ImageDesc.Height;
        image.interlaced = saved.ImageDesc.Interlace;
        image.local = FromColorMap(saved.ImageDesc.ColorMap);
        const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        if (!saved.RasterBits) continue;
        image.raster.assign(saved.RasterBits, saved.RasterBits + size);
        if (image.interlaced && deinterlace) {
            Bytes ordered(size);
            const std::vector<int> rows = InterlacedRowOrder(image.height);
            for (std::size_t k = 0; k < rows.size(); ++k) {
                std::memcpy(ordered.data() + static_cast<std::size_t>(rows[k]) * image.width,
                            image.raster.data() + k * image.width, image.width);
            }
            image.raster = std::move(ordered);
        }
        image.hasControl = DGifSavedExtensionToGCB(gif, i, &image.control) == GIF_OK;
        oracle.images.push_back(std::move(image));
    }
    DGifCloseFile(gif, &error);
    return oracle;
}

// Codes packed least significant bit first, widened by the decoder's rule (after each code the
// running code grows; past 2^width the width grows, up to 12 bits), into data sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(int minCodeSize, int sizeByte = -1)
        : min_(minCodeSize), sizeByte_(sizeByte < 0 ? minCodeSize : sizeByte) {
        Restart();
    }

    int Clear() const { return 1 << min_; }
    int End() const { return Clear() + 1; }

    void Put(int code) {
        bits_ |= static_cast<std::uint64_t>(code) << held_;
        held_ += width_;
        while (held_ >= 8) {
            data_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            held_ -= 8;
        }
        if (running_ < 4098) ++running_;
        if (running_ > (1 << width_) && width_ < 12) ++width_;
        if (code == Clear()) Restart();
    }

    // The minimum code size byte, the sub-blocks and, unless left open, the 0-length one.
    Bytes Finish(bool terminate = true) {
        if (held_ > 0) data_.push_back(static_cast<std::uint8_t>(bits_));
        held_ = 0;
        bits_ = 0;
        Bytes out{static_cast<std::uint8_t>(sizeByte_)};
        for (std::size_t i = 0; i < data_.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, data_.size() - i);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(i),
                       data_.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        if (terminate) out.push_back(0);
        return out;
    }

private:
    void Restart() {
        width_ = min_ + 1;
        running_ = Clear() + 2;
    }

    int min_;
    int sizeByte_;
    int width_ = 0;
    int running_ = 0;
    std::uint64_t bits_ = 0;
    int held_ = 0;
    Bytes data_;
};

struct LzwOptions {
    bool initialClear = true;
    bool clearWhenFull = true;  // false: go on with 12-bit codes and a frozen table
    int sizeByte = -1;          // the minimum code size byte written, when it differs
};

// Plain GIF LZW of the pixels; how often the table filled up is counted in *fills.
inline Bytes LzwEncode(const Bytes& pixels, int minCodeSize, LzwOptions options = {}, int* fills = nullptr) {
    CodeWriter writer(minCodeSize, options.sizeByte);
    const int clear = writer.Clear();
    std::unordered_map<std::uint32_t, int> table;
    int next = clear + 2;
    if (options.initialClear) writer.Put(clear);
    int current = -1;
    if (fills) *fills = 0;
    for (std::uint8_t pixel : pixels) {
        if (current < 0) {
            current = pixel;
            continue;
        }
        const std::uint32_t key = (static_cast<std::uint32_t>(current) << 12) | pixel;
        auto found = table.find(key);
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        writer.Put(current);
        if (next < 4096) {
            table[key] = next++;
            if (next == 4096 && fills) ++*fills;
        } else if (options.clearWhenFull) {
            writer.Put(clear);
            table.clear();
            next = clear + 2;
        }
        current = pixel;
    }
    if (current >= 0) writer.Put(current);
    writer.Put(writer.End());
    return writer.Finish();
}

// A GIF written block by block.
class Builder {
public:
    Builder& Header(int width, int height, const Palette& global = {}, int background = 0,
                    const char* signature = "GIF89a") {
        Append(reinterpret_cast<const std::uint8_t*>(signature), 6);
        Word(width);
        Word(height);
        const int bits = global.empty() ? 1 : detail::BitsFor(global.size());
        bytes_.push_back(static_cast<std::uint8_t>((global.empty() ? 0 : 0x80) | 0x70 | (bits - 1)));
        bytes_.push_back(static_cast<std::uint8_t>(background));
        bytes_.push_back(0);
        ColorTable(global, bits);
        return *this;
    }
    Builder& Control(int disposal, bool userInput, int delay, int transparent) {
        const std::uint8_t packed =
            static_cast<std::uint8_t>(((disposal & 7) << 2) | (userInput ? 2 : 0) | (transparent >= 0 ? 1 : 0));
        Append({0x21, 0xF9, 4, packed, static_cast<std::uint8_t>(delay & 0xFF), static_cast<std::uint8_t>(delay >> 8),
                static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0), 0});
        return *this;
    }
    Builder& Comment(const std::string& text) {
        Append({0x21, 0xFE, static_cast<std::uint8_t>(text.size())});
        Append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        bytes_.push_back(0);
        return *this;
    }
    // A NETSCAPE2.0 application block with its loop count (0: for ever).
    Builder& Loop(int count) {
        Append({0x21, 0xFF, 11});
        Append(reinterpret_cast<const std::uint8_t*>("NETSCAPE2.0"), 11);
        Append({3, 1, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8), 0});
        return *this;
    }
    // data: the minimum code size byte and the sub-blocks (LzwEncode, CodeWriter::Finish).
    Builder& Image(int left, int top, int width, int height, const Bytes& data, const Palette& local = {},
                   bool interlaced = false) {
        bytes_.push_back(0x2C);
        Word(left);
        Word(top);
        Word(width);
        Word(height);
        const int bits = local.empty() ? 1 : detail::BitsFor(local.size());
        bytes_.push_back(static_cast<std::uint8_t>((local.empty() ? 0 : 0x80) | (interlaced ? 0x40 : 0) |
                                                   (local.empty() ? 0 : bits - 1)));
        ColorTable(local, bits);
        Append(data.data(), data.size());
        return *this;
    }
    Builder& Raw(std::initializer_list<std::uint8_t> bytes) {
        Append(bytes);
        return *this;
    }
    Builder& Trailer() {
        bytes_.push_back(0x3B);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    void Word(int value) {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    void Append(const std::uint8_t* data, std::size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
    void Append(std::initializer_list<std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void ColorTable(const Palette& palette, int bits) {
        if (palette.empty()) return;
        for (int i = 0; i < (1 << bits); ++i) {
            const Rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
            Append({c.r, c.g, c.b});
        }
    }

    Bytes bytes_;
};

}  // namespace gif_fixtures
