#include "platform/gdi/screen.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace ce {

namespace {

constexpr LONG kWidth = 480;
constexpr LONG kHeight = 800;

// Window DCs are DCs of the surface, placed and clipped as the windows say.
class ScreenDCs : public WindowDCProvider {
public:
    ScreenDCs(Gdi& gdi, Screen& screen) : gdi_(gdi), screen_(screen) {}

    HDC Acquire(HWND, POINT origin, const RECT& clip) override {
        const HBITMAP surface = screen_.Surface();  // in step with the panel first
        auto lock = gdi_.Lock();
        return gdi_.CreateWindowDC(lock, surface, origin, clip);
    }

    bool Release(HDC dc) override {
        bool released = false;
        {
            auto lock = gdi_.Lock();
            released = gdi_.DeleteWindowDC(lock, dc);
        }
        screen_.Size();  // what the DC drew reaches the panel
        return released;
    }

    bool Fill(HDC dc, const RECT& rect, HBRUSH brush) override {
        auto lock = gdi_.Lock();
        gdi::Canvas canvas;
        if (!gdi::MakeCanvas(gdi_, lock, dc, canvas)) return false;
        COLORREF color = 0;
        if (!gdi::BrushColor(gdi_, lock, brush, color)) return false;
        canvas.Fill(canvas.Device(rect), canvas.PixelFor(color));
        return true;
    }

private:
    Gdi& gdi_;
    Screen& screen_;
};

// One 565 channel mixed: over * alpha + under * (256 - alpha), alpha 0..256.
WORD Blend(WORD over, WORD under, int alpha) {
    const int inverse = kOverlayOpaque - alpha;
    const int r = (((over >> 11) & 0x1F) * alpha + ((under >> 11) & 0x1F) * inverse) >> 8;
    const int g = (((over >> 5) & 0x3F) * alpha + ((under >> 5) & 0x3F) * inverse) >> 8;
    const int b = ((over & 0x1F) * alpha + (under & 0x1F) * inverse) >> 8;
    return static_cast<WORD>((r << 11) | (g << 5) | b);
}

}  // namespace

namespace {

std::unique_ptr<gdi::Bitmap> StockSurface() {
    auto bitmap = std::make_unique<gdi::Bitmap>();
    bitmap->stock = true;
    bitmap->width = kWidth;
    bitmap->height = kHeight;
    bitmap->bitCount = 16;
    bitmap->format = gdi::PixelFormat::Rgb565;
    bitmap->masks[0] = 0xF800;
    bitmap->masks[1] = 0x07E0;
    bitmap->masks[2] = 0x001F;
    bitmap->stride = kWidth * 2;
    bitmap->topDown = true;
    bitmap->pixels.assign(static_cast<std::size_t>(kWidth * kHeight * 2), 0);
    return bitmap;
}

bool Turned(DWORD orientation) { return orientation == DMDO_90 || orientation == DMDO_180 || orientation == DMDO_270; }

SIZE ShapeOf(DWORD orientation) {
    return orientation == DMDO_90 || orientation == DMDO_270 ? SIZE{kHeight, kWidth} : SIZE{kWidth, kHeight};
}

// Where the panel's pixel (x, y) lies in the view of the orientation: at first + x * across +
// y * down.
struct ViewMap {
    std::ptrdiff_t first, across, down;
};

ViewMap MapOf(DWORD orientation) {
    switch (orientation) {
        case DMDO_90: return {kHeight - 1, kHeight, -1};
        case DMDO_270: return {static_cast<std::ptrdiff_t>(kWidth - 1) * kHeight, -kHeight, 1};
        case DMDO_180: return {static_cast<std::ptrdiff_t>(kWidth) * kHeight - 1, -1, -kWidth};
        default: return {0, 1, kWidth};
    }
}

WORD* Words(gdi::Bitmap& bitmap) { return reinterpret_cast<WORD*>(bitmap.pixels.data()); }

// The panel's pixels as the view of the orientation shows them.
void TurnInto(const WORD* panel, WORD* view, DWORD orientation) {
    const ViewMap map = MapOf(orientation);
    for (LONG y = 0; y < kHeight; ++y) {
        std::ptrdiff_t at = map.first + y * map.down;
        for (LONG x = 0; x < kWidth; ++x, at += map.across) view[at] = panel[y * kWidth + x];
    }
}

}  // namespace

Screen::Screen(Gdi& gdi) : gdi_(gdi) {
    auto lock = gdi_.Lock();
    surface_ = static_cast<HBITMAP>(gdi_.Add(lock, StockSurface()));
    view_ = static_cast<HBITMAP>(gdi_.Add(lock, StockSurface()));
    provider_ = std::make_shared<ScreenDCs>(gdi_, *this);
}

Screen::~Screen() = default;

void Screen::FollowOrientation(std::function<DWORD()> orientation) {
    std::lock_guard<std::mutex> guard(mutex_);
    orientation_source_ = std::move(orientation);
}

SIZE Screen::Size() { return ShapeOf(Sync()); }

HBITMAP Screen::Surface() { return Turned(Sync()) ? view_ : surface_; }

DWORD Screen::Sync() {
    std::function<DWORD()> source;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        source = orientation_source_;
    }
    const DWORD wanted = source ? source() : DMDO_0;
    auto lock = gdi_.Lock();
    auto* panel = gdi_.ResolveAs<gdi::Bitmap>(lock, surface_, gdi::Kind::Bitmap);
    auto* view = gdi_.ResolveAs<gdi::Bitmap>(lock, view_, gdi::Kind::Bitmap);
    if (Turned(orientation_)) MergeLocked(*panel, *view);
    if (wanted != orientation_) {
        orientation_ = wanted;
        if (Turned(wanted)) {
            const SIZE shape = ShapeOf(wanted);
            view->width = shape.cx;
            view->height = shape.cy;
            view->stride = shape.cx * 2;
            TurnInto(Words(*panel), Words(*view), wanted);
            base_.assign(Words(*panel), Words(*panel) + kWidth * kHeight);
        }
    }
    return orientation_;
}

void Screen::MergeLocked(gdi::Bitmap& panelBitmap, gdi::Bitmap& viewBitmap) {
    WORD* panel = Words(panelBitmap);
    WORD* view = Words(viewBitmap);
    const ViewMap map = MapOf(orientation_);
    for (LONG y = 0; y < kHeight; ++y) {
        std::ptrdiff_t at = map.first + y * map.down;
        for (LONG x = 0; x < kWidth; ++x, at += map.across) {
            const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
            if (panel[i] != base_[i]) {
                view[at] = panel[i];
            } else if (view[at] != base_[i]) {
                panel[i] = view[at];
            }
            base_[i] = panel[i];
        }
    }
}

void Screen::SetPreview(LONG x, LONG y, LONG width, LONG height, const WORD* pixels, LONG stride) {
    auto preview = std::make_unique<Preview>();
    preview->x = x;
    preview->y = y;
    preview->width = std::max<LONG>(width, 0);
    preview->height = std::max<LONG>(height, 0);
    if (pixels && preview->width > 0 && preview->height > 0) {
        preview->pixels.resize(static_cast<std::size_t>(preview->width) * static_cast<std::size_t>(preview->height));
        for (LONG row = 0; row < preview->height; ++row) {
            std::memcpy(preview->pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(preview->width),
                        pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride),
                        static_cast<std::size_t>(preview->width) * sizeof(WORD));
        }
    } else {
        preview->width = preview->height = 0;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    preview_ = std::move(preview);
}

void Screen::ClearPreview() {
    std::lock_guard<std::mutex> guard(mutex_);
    preview_.reset();
}

bool Screen::HasPreview() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return preview_ != nullptr;
}

bool Screen::SetOverlay(int number, OverlaySurface surface) {
    if (surface.width < 0 || surface.height < 0 || surface.alpha < 0 || surface.alpha > kOverlayOpaque ||
        surface.pixels.size() != static_cast<std::size_t>(surface.width) * static_cast<std::size_t>(surface.height)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    overlays_[number] = std::move(surface);
    return true;
}

bool Screen::SetOverlayAlpha(int number, int alpha) {
    if (alpha < 0 || alpha > kOverlayOpaque) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = overlays_.find(number);
    if (it == overlays_.end()) return false;
    it->second.alpha = alpha;
    return true;
}

bool Screen::RemoveOverlay(int number) {
    std::lock_guard<std::mutex> guard(mutex_);
    return overlays_.erase(number) > 0;
}

std::vector<int> Screen::OverlayNumbers() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<int> numbers;
    for (const auto& entry : overlays_) numbers.push_back(entry.first);
    return numbers;
}

std::vector<WORD> Screen::Compose() {
    const DWORD orientation = Sync();
    const std::size_t count = static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(kHeight);
    std::vector<WORD> out(count);
    {
        auto lock = gdi_.Lock();
        const auto* bitmap = gdi_.ResolveAs<gdi::Bitmap>(lock, surface_, gdi::Kind::Bitmap);
        std::memcpy(out.data(), bitmap->pixels.data(), count * sizeof(WORD));
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (LONG y = 0; y < kHeight; ++y) {
            WORD* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(kWidth);
            for (LONG x = 0; x < kWidth; ++x) {
                if (row[x] != kScreenKey565) continue;
                WORD under = 0;
                if (preview_) {
                    const LONG px = x - preview_->x, py = y - preview_->y;
                    if (px >= 0 && py >= 0 && px < preview_->width && py < preview_->height) {
                        under = preview_->pixels[static_cast<std::size_t>(py) *
                                                     static_cast<std::size_t>(preview_->width) +
                                                 static_cast<std::size_t>(px)];
                    }
                }
                row[x] = under;
            }
        }
        for (const auto& entry : overlays_) {
            const OverlaySurface& overlay = entry.second;
            if (overlay.alpha == 0) continue;
            const LONG left = std::max<LONG>(overlay.x, 0), top = std::max<LONG>(overlay.y, 0);
            const LONG right = std::min<LONG>(overlay.x + overlay.width, kWidth);
            const LONG bottom = std::min<LONG>(overlay.y + overlay.height, kHeight);
            for (LONG y = top; y < bottom; ++y) {
                WORD* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(kWidth);
                const WORD* from = overlay.pixels.data() +
                                   static_cast<std::size_t>(y - overlay.y) * static_cast<std::size_t>(overlay.width);
                for (LONG x = left; x < right; ++x) {
                    const WORD p = from[x - overlay.x];
                    if (overlay.keyed && p == overlay.key) continue;
                    row[x] = overlay.alpha == kOverlayOpaque ? p : Blend(p, row[x], overlay.alpha);
                }
            }
        }
    }
    if (!Turned(orientation)) return out;
    std::vector<WORD> turned(count);
    TurnInto(out.data(), turned.data(), orientation);
    return turned;
}

namespace {

struct PngFailure {
    std::jmp_buf jump;
    char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Writes rows of 8-bit RGB; no C++ object lives across the jump.
bool WriteRgb(std::FILE* file, png_uint_32 width, png_uint_32 height, png_bytepp rows, PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(failure.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Screen::WritePng(const std::filesystem::path& file, std::string* error) {
    const std::vector<WORD> pixels = Compose();
    const SIZE size = Size();
    std::vector<BYTE> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const COLORREF color = ColorOf565(pixels[i]);
        rgb[3 * i] = GetRValue(color);
        rgb[3 * i + 1] = GetGValue(color);
        rgb[3 * i + 2] = GetBValue(color);
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(size.cy));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = rgb.data() + y * static_cast<std::size_t>(size.cx) * 3;

    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    PngFailure failure;
    const bool written = WriteRgb(out, static_cast<png_uint_32>(size.cx), static_cast<png_uint_32>(size.cy),
                                  rows.data(), failure);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        if (error) *error = written ? "cannot write " + file.string() : std::string("PNG: ") + failure.message;
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    }
    return true;
}

void Screen::SetFrameBufferEscapes(FrameBufferEscapes escapes) {
    rawEscape_ = escapes.raw;
    gxInfoEscape_ = escapes.gxInfo;
}

Screen::FrameBufferEscapes Screen::GetFrameBufferEscapes() const { return {rawEscape_.load(), gxInfoEscape_.load()}; }

void Screen::RecordEscape(int escape) {
    std::lock_guard<std::mutex> guard(escapesMutex_);
    escapesAsked_.push_back(escape);
}

std::vector<int> Screen::EscapesAsked() const {
    std::lock_guard<std::mutex> guard(escapesMutex_);
    return escapesAsked_;
}

Screen::FrameBuffer Screen::GetFrameBuffer() {
    auto lock = gdi_.Lock();
    auto* bitmap = gdi_.ResolveAs<gdi::Bitmap>(lock, surface_, gdi::Kind::Bitmap);
    return {Words(*bitmap), kWidth, kHeight, bitmap->stride};
}

std::shared_ptr<WindowDCProvider> Screen::DCProvider() { return provider_; }

}  // namespace ce
