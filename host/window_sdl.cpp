/*
 * Drives the phone from an SDL window: each pass of the loop draws the composed screen, then waits
 * briefly for input and hands it to the device as stylus or key actions. The window stays on the
 * calling thread while an optional script runs on a second one, and an atomic flag tells the loop
 * when the script's result may be read. On the way out the session is interrupted, the script
 * thread joined and the sound output detached before the window is destroyed.
 */
#include <SDL2/SDL.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/window.h"
#include "platform/gdi/screen.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace phone::host {

namespace {

// The longest wait for input between two redraws, so an idle window still refreshes about 30 times
// a second.
constexpr Uint32 kFrameMs = 33;

// The phone key a host key stands for; Enter and Space are the camera key's two presses.
std::optional<PhoneKey> PhoneKeyOf(SDL_Keycode key) {
    using Kind = PhoneKey::Kind;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return PhoneKey{Kind::Camera, kCameraKey};
        case SDLK_SPACE: return PhoneKey{Kind::CameraHalf, 0};
        case SDLK_UP: return PhoneKey{Kind::Virtual, ce::VK_UP};
        case SDLK_DOWN: return PhoneKey{Kind::Virtual, ce::VK_DOWN};
        case SDLK_LEFT: return PhoneKey{Kind::Virtual, ce::VK_LEFT};
        case SDLK_RIGHT: return PhoneKey{Kind::Virtual, ce::VK_RIGHT};
        case SDLK_TAB: return PhoneKey{Kind::Virtual, ce::VK_TACTION};
        case SDLK_ESCAPE: return PhoneKey{Kind::Virtual, ce::VK_TBACK};
        case SDLK_HOME: return PhoneKey{Kind::Virtual, ce::VK_THOME};
        case SDLK_F1: return PhoneKey{Kind::Virtual, ce::VK_TSOFT1};
        case SDLK_F2: return PhoneKey{Kind::Virtual, ce::VK_TSOFT2};
        case SDLK_F3: return PhoneKey{Kind::Virtual, ce::VK_TTALK};
        case SDLK_F4: return PhoneKey{Kind::Virtual, ce::VK_TEND};
        case SDLK_PAGEUP: return PhoneKey{Kind::Virtual, ce::VK_TVOLUMEUP};
        case SDLK_PAGEDOWN: return PhoneKey{Kind::Virtual, ce::VK_TVOLUMEDOWN};
        case SDLK_F12: return PhoneKey{Kind::Virtual, ce::VK_TPOWER};
        default: break;
    }
    // SDL names letter keys by their lower-case characters, while virtual key codes use the
    // upper-case ones: SDLK_c is 'A' + 2, or 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return PhoneKey{Kind::Virtual, static_cast<ce::UINT>('A' + (key - SDLK_a))};
    if (key >= SDLK_0 && key <= SDLK_9) return PhoneKey{Kind::Virtual, static_cast<ce::UINT>('0' + (key - SDLK_0))};
    // Handle drops a key that has no counterpart here.
    return std::nullopt;
}

// Owns the SDL window, renderer and texture, and borrows the session, which must outlive it. Open
// must have succeeded before Present or HandleEvents is called.
class PhoneWindow {
public:
    explicit PhoneWindow(Session& session) : session_(session) {}
    // Goes from the innermost object outwards, as the texture belongs to the renderer and the
    // renderer to the window. The checks let a window that opened only halfway be torn down too.
    ~PhoneWindow() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        // SDL_Quit rather than the video subsystem alone: it also lets go of SDL's D-Bus link.
        if (initialised_) SDL_Quit();
    }
    // A copy would destroy the same SDL handles a second time.
    PhoneWindow(const PhoneWindow&) = delete;
    PhoneWindow& operator=(const PhoneWindow&) = delete;

    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            session_.Report(std::string("cannot open a window: ") + SDL_GetError());
            return false;
        }
        // Set before anything else can fail, so that the destructor shuts SDL down even when Open
        // returns false later.
        initialised_ = true;
        const ce::SIZE size = session_.device().screen().Size();
        const std::string title = "phone-sim: " + session_.folder().string();
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.cx, size.cy,
                                   SDL_WINDOW_RESIZABLE);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        // Second try with the software renderer, for hosts where no default one can be created.
        if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        // Covers a missing window too, because without one no renderer is attempted.
        if (!renderer_) {
            session_.Report(std::string("cannot open a window: ") + SDL_GetError());
            return false;
        }
        return true;
    }

    // True while the window stays open.
    bool HandleEvents() {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, static_cast<int>(kFrameMs))) return true;
        // Empties the queue before the next redraw, so a burst of mouse moves costs one Present
        // rather than one each.
        do {
            if (!Handle(event)) return false;
        } while (SDL_PollEvent(&event));
        return true;
    }

    void Present() {
        ce::Screen& screen = session_.device().screen();
        const std::vector<ce::WORD> pixels = screen.Compose();
        const ce::SIZE size = screen.Size();
        // The texture has to match the composed pixels, so it is rebuilt whenever the screen's
        // size changes, say from 240x320 to 320x240. The logical size makes SDL scale the picture
        // to a resized window and report mouse positions in phone pixels, which is why Handle
        // passes them on unconverted.
        if (!texture_ || size.cx != size_.cx || size.cy != size_.cy) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, size.cx, size.cy);
            size_ = size;
            SDL_RenderSetLogicalSize(renderer_, size.cx, size.cy);
        }
        // The next Present tries again, since the pointer is still null.
        if (!texture_) return;
        // The pitch is in bytes: a row of 240 pixels takes 480.
        SDL_UpdateTexture(texture_, nullptr, pixels.data(), static_cast<int>(size.cx * sizeof(ce::WORD)));
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

private:
    bool Handle(const SDL_Event& event) {
        ce::Windows& windows = session_.device().windows();
        switch (event.type) {
            case SDL_QUIT: return false;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    stylusDown_ = true;
                    windows.InjectStylus(ce::StylusAction::Down, event.button.x, event.button.y);
                }
                break;
            case SDL_MOUSEMOTION:
                // A mouse moving with the button up has no stylus equivalent, so it is ignored.
                if (stylusDown_) windows.InjectStylus(ce::StylusAction::Move, event.motion.x, event.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                // An Up is sent only after a Down, so the device sees paired stylus actions.
                if (event.button.button == SDL_BUTTON_LEFT && stylusDown_) {
                    stylusDown_ = false;
                    windows.InjectStylus(ce::StylusAction::Up, event.button.x, event.button.y);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const auto key = PhoneKeyOf(event.key.keysym.sym);
                if (!key) break;
                const bool down = event.type == SDL_KEYDOWN;
                // A held camera key is one press; other keys repeat as the phone's keyboard does.
                if (down && event.key.repeat && key->kind != PhoneKey::Kind::Virtual) break;
                session_.Key(*key, down ? KeyAction::Down : KeyAction::Up);
                break;
            }
            default: break;
        }
        return true;
    }

    Session& session_;
    bool initialised_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    ce::SIZE size_{0, 0};
    bool stylusDown_ = false;
};

}  // namespace

ScriptResult RunWindow(Session& session, const Script* script, std::ostream& out) {
    ScriptResult result;
    PhoneWindow window(session);
    if (!window.Open()) {
        result.failed = true;
        return result;
    }
    ce::Sound& sound = session.device().sound();
    sound.SetOutput(ce::CreateSdlSoundOutput());

    // Set after the result is written and tested before it is read, which keeps the loop from
    // reading the result while the script thread still writes it.
    std::atomic<bool> scriptDone{false};
    std::thread scriptThread;
    if (script) {
        scriptThread = std::thread([&] {
            result = RunScript(session, *script, out);
            scriptDone = true;
        });
    }
    for (;;) {
        window.Present();
        if (!window.HandleEvents()) break;
        if (session.MainProgramEnded()) break;
        // A script that ends without quitting or failing leaves the window open for the user.
        if (scriptDone && (result.quit || result.failed)) break;
    }
    // Comes before the join, which waits until RunScript returns. The join in turn must precede
    // the return, because the thread writes the result and holds references to this function's
    // locals.
    session.Interrupt();
    if (scriptThread.joinable()) scriptThread.join();
    sound.SetOutput(nullptr);
    return result;
}

}  // namespace phone::host
