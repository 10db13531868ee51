#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "device/camera_driver/scene_source.h"
#include "platform/device/host_file.h"

namespace phone {

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top-down
};

std::runtime_error BadPicture(const std::filesystem::path& file, const std::string& why) {
    return std::runtime_error("scene file " + file.string() + ": " + why);
}

// A picture file as read, before it is decoded.
struct PictureFile {
    std::string bytes;
    bool jpeg = false;  // else PNG
};

PictureFile Read(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // A file whose size cannot be asked for is left to the read, which says why.
    if (!error && size > kMostSceneFileBytes) {
        throw BadPicture(file, "too large a file (" + std::to_string(size) + " bytes, at most " +
                                   std::to_string(kMostSceneFileBytes) + ")");
    }
    std::optional<std::string> bytes;
    try {
        bytes = ce::ReadHostFile(file);
    } catch (const std::exception& failure) {
        throw BadPicture(file, failure.what());
    }
    if (!bytes) throw BadPicture(file, "no such file");
    if (bytes->starts_with("\xFF\xD8\xFF")) return {std::move(*bytes), true};
    if (bytes->starts_with("\x89PNG\r\n\x1A\n")) return {std::move(*bytes), false};
    throw BadPicture(file, "neither a JPEG nor a PNG picture");
}

using Jpeg = std::unique_ptr<void, decltype(&tjDestroy)>;

Jpeg JpegDecoder(const std::filesystem::path& file) {
    Jpeg tj(tjInitDecompress(), &tjDestroy);
    if (!tj) throw BadPicture(file, "no JPEG decoder");
    return tj;
}

std::runtime_error BadJpeg(const Jpeg& tj, const std::filesystem::path& file) {
    return BadPicture(file, std::string("not a JPEG it can decode (") + tjGetErrorStr2(tj.get()) + ")");
}

// Width and height as the header says.
struct Size {
    int width = 0;
    int height = 0;
    std::uint64_t Pixels() const { return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height); }
};

Size JpegSize(const Jpeg& tj, const PictureFile& picture, const std::filesystem::path& file) {
    Size size;
    int subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(picture.bytes.data()),
                            static_cast<unsigned long>(picture.bytes.size()), &size.width, &size.height, &subsampling,
                            &colourspace) != 0) {
        throw BadJpeg(tj, file);
    }
    if (size.width <= 0 || size.height <= 0) throw BadPicture(file, "not a JPEG it can decode (no size)");
    return size;
}

// The PNG's header read; png_image_free releases it.
png_image PngHeader(const PictureFile& picture, const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, picture.bytes.data(), picture.bytes.size())) {
        throw BadPicture(file, std::string("not a PNG it can decode (") + image.message + ")");
    }
    return image;
}

Size HeaderSize(const PictureFile& picture, const std::filesystem::path& file) {
    if (picture.jpeg) return JpegSize(JpegDecoder(file), picture, file);
    png_image image = PngHeader(picture, file);
    png_image_free(&image);
    // A PNG's sides are below 2^31.
    return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

// Refused beyond `mostPixels`: the file may have changed since its header was counted.
Picture Decode(const PictureFile& encoded, const std::filesystem::path& file, std::uint64_t mostPixels) {
    Picture picture;
    if (encoded.jpeg) {
        const Jpeg tj = JpegDecoder(file);
        const Size size = JpegSize(tj, encoded, file);
        if (size.Pixels() > mostPixels) throw BadPicture(file, "too large a picture");
        picture.width = size.width;
        picture.height = size.height;
        picture.rgb.resize(static_cast<std::size_t>(size.Pixels()) * 3);
        // A warning (a truncated file, say) still fails: a half-grey picture is no picture.
        if (tjDecompress2(tj.get(), reinterpret_cast<const unsigned char*>(encoded.bytes.data()),
                          static_cast<unsigned long>(encoded.bytes.size()), picture.rgb.data(), picture.width, 0,
                          picture.height, TJPF_RGB, 0) != 0) {
            throw BadJpeg(tj, file);
        }
        return picture;
    }
    png_image image = PngHeader(encoded, file);
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    if (Size{picture.width, picture.height}.Pixels() > mostPixels) {
        png_image_free(&image);
        throw BadPicture(file, "too large a picture");
    }
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw BadPicture(file, "not a PNG it can decode (" + why + ")");
    }
    return picture;
}

// The source pixels [first, last) that an output pixel covers, along one axis.
struct Span {
    int first;
    int last;
};

// Output pixel i of `out` covers sensor [crop0 + i * cropSize / out, ...); the picture is
// scaled by `scale` and placed at `offset` in sensor coordinates.
std::vector<Span> Spans(ce::LONG out, ce::LONG crop0, ce::LONG cropSize, double scale, double offset, int size) {
    std::vector<Span> spans(static_cast<std::size_t>(out));
    for (ce::LONG i = 0; i < out; ++i) {
        const double from = (crop0 + static_cast<double>(i) * cropSize / out - offset) / scale;
        const double to = (crop0 + static_cast<double>(i + 1) * cropSize / out - offset) / scale;
        int first = static_cast<int>(std::floor(from + 1e-9));
        int last = static_cast<int>(std::ceil(to - 1e-9));
        if (last <= first) {
            // Enlarging: the pixel under the output pixel's centre.
            first = static_cast<int>(std::floor((from + to) / 2));
            last = first + 1;
        }
        first = std::clamp(first, 0, size - 1);
        last = std::clamp(last, first + 1, size);
        spans[static_cast<std::size_t>(i)] = {first, last};
    }
    return spans;
}

// The picture covering the view's sensor frame, cut to the view, each output pixel the mean of
// the picture's pixels under it.
std::vector<ce::WORD> Scale(const Picture& picture, const SceneView& view) {
    const double scale = std::max(static_cast<double>(view.sensorWidth) / picture.width,
                                  static_cast<double>(view.sensorHeight) / picture.height);
    const double offsetX = (view.sensorWidth - picture.width * scale) / 2;
    const double offsetY = (view.sensorHeight - picture.height * scale) / 2;
    const std::vector<Span> columns = Spans(view.width, view.crop.left, view.crop.right - view.crop.left, scale,
                                            offsetX, picture.width);
    const std::vector<Span> rows = Spans(view.height, view.crop.top, view.crop.bottom - view.crop.top, scale,
                                         offsetY, picture.height);
    std::vector<ce::WORD> pixels(static_cast<std::size_t>(view.width) * view.height);
    for (ce::LONG y = 0; y < view.height; ++y) {
        const Span& row = rows[static_cast<std::size_t>(y)];
        for (ce::LONG x = 0; x < view.width; ++x) {
            const Span& column = columns[static_cast<std::size_t>(x)];
            unsigned long sum[3] = {0, 0, 0};
            for (int py = row.first; py < row.last; ++py) {
                const unsigned char* p = &picture.rgb[(static_cast<std::size_t>(py) * picture.width + column.first) * 3];
                for (int px = column.first; px < column.last; ++px, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const unsigned long count = static_cast<unsigned long>(row.last - row.first) * (column.last - column.first);
            const auto mean = [&](int c) { return static_cast<unsigned>((sum[c] + count / 2) / count); };
            pixels[static_cast<std::size_t>(y) * view.width + x] =
                static_cast<ce::WORD>(((mean(0) & 0xF8) << 8) | ((mean(1) & 0xFC) << 3) | (mean(2) >> 3));
        }
    }
    return pixels;
}

class PictureScene : public SceneSource {
public:
    explicit PictureScene(std::vector<Picture> pictures) : pictures_(std::move(pictures)), frames_(pictures_.size()) {}

    void Render(ce::DWORD tickMs, ce::DWORD, const SceneView& view, std::vector<ce::WORD>& pixels) const override {
        const std::size_t index = tickMs / kScenePictureMs % pictures_.size();
        if (view.width <= 0 || view.height <= 0 || view.sensorWidth <= 0 || view.sensorHeight <= 0 ||
            view.crop.right <= view.crop.left || view.crop.bottom <= view.crop.top) {
            pixels.assign(static_cast<std::size_t>(std::max<ce::LONG>(view.width, 0)) * std::max<ce::LONG>(view.height, 0), 0);
            return;
        }
        // A picture holds still: it is scaled once for each view it is shown in.
        std::lock_guard lock(mutex_);
        Frame& frame = frames_[index];
        if (frame.pixels.empty() || !(frame.view == view)) {
            frame.view = view;
            frame.pixels = Scale(pictures_[index], view);
        }
        pixels = frame.pixels;
    }

private:
    struct Frame {
        SceneView view;
        std::vector<ce::WORD> pixels;
    };
    const std::vector<Picture> pictures_;
    mutable std::mutex mutex_;
    mutable std::vector<Frame> frames_;
};

}  // namespace

std::unique_ptr<SceneSource> MakePictureScene(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) throw std::invalid_argument("a picture scene needs at least one file");
    // Every header is counted before anything is decoded: one file read at a time, then the
    // pictures within the limit.
    std::uint64_t pixels = 0;
    for (const std::filesystem::path& file : files) {
        pixels += HeaderSize(Read(file), file).Pixels();
        if (pixels > kMostScenePixels) {
            throw BadPicture(file, "the scene's pictures have more than " + std::to_string(kMostScenePixels) +
                                       " pixels together");
        }
    }
    std::vector<Picture> pictures;
    pictures.reserve(files.size());
    std::uint64_t left = kMostScenePixels;
    for (const std::filesystem::path& file : files) {
        pictures.push_back(Decode(Read(file), file, left));
        left -= Size{pictures.back().width, pictures.back().height}.Pixels();
    }
    return std::make_unique<PictureScene>(std::move(pictures));
}

std::unique_ptr<SceneSource> MakeScene(const std::vector<std::filesystem::path>& files) {
    if (files.empty() || (files.size() == 1 && files[0] == kBuiltInSceneName)) return MakeTestScene();
    return MakePictureScene(files);
}

}  // namespace phone
