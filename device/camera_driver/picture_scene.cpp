#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <mutex>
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

// Beyond this a picture is refused rather than decoded into gigabytes.
constexpr long long kMostPixels = 64LL << 20;

std::runtime_error BadPicture(const std::filesystem::path& file, const std::string& why) {
    return std::runtime_error("scene file " + file.string() + ": " + why);
}

Picture DecodeJpeg(const std::string& bytes, const std::filesystem::path& file) {
    const tjhandle tj = tjInitDecompress();
    if (!tj) throw BadPicture(file, "no JPEG decoder");
    const auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    Picture picture;
    int subsampling = 0, colourspace = 0;
    int failed = tjDecompressHeader3(tj, data, size, &picture.width, &picture.height, &subsampling, &colourspace);
    if (!failed && (picture.width <= 0 || picture.height <= 0)) failed = -1;
    if (!failed && static_cast<long long>(picture.width) * picture.height > kMostPixels) {
        tjDestroy(tj);
        throw BadPicture(file, "too large a picture");
    }
    if (!failed) {
        picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
        failed = tjDecompress2(tj, data, size, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, 0);
        // A warning (a truncated file, say) still fails: a half-grey picture is no picture.
    }
    const std::string why = failed ? tjGetErrorStr2(tj) : std::string();
    tjDestroy(tj);
    if (failed) throw BadPicture(file, "not a JPEG it can decode (" + why + ")");
    return picture;
}

Picture DecodePng(const std::string& bytes, const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        throw BadPicture(file, std::string("not a PNG it can decode (") + image.message + ")");
    }
    if (static_cast<long long>(image.width) * image.height > kMostPixels) {
        png_image_free(&image);
        throw BadPicture(file, "too large a picture");
    }
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw BadPicture(file, "not a PNG it can decode (" + why + ")");
    }
    return picture;
}

Picture Decode(const std::filesystem::path& file) {
    std::optional<std::string> bytes;
    try {
        bytes = ce::ReadHostFile(file);
    } catch (const std::exception& error) {
        throw BadPicture(file, error.what());
    }
    if (!bytes) throw BadPicture(file, "no such file");
    if (bytes->starts_with("\xFF\xD8\xFF")) return DecodeJpeg(*bytes, file);
    if (bytes->starts_with("\x89PNG\r\n\x1A\n")) return DecodePng(*bytes, file);
    throw BadPicture(file, "neither a JPEG nor a PNG picture");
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
    std::vector<Picture> pictures;
    pictures.reserve(files.size());
    for (const std::filesystem::path& file : files) pictures.push_back(Decode(file));
    return std::make_unique<PictureScene>(std::move(pictures));
}

std::unique_ptr<SceneSource> MakeScene(const std::vector<std::filesystem::path>& files) {
    if (files.empty() || (files.size() == 1 && files[0] == kBuiltInSceneName)) return MakeTestScene();
    return MakePictureScene(files);
}

}  // namespace phone
