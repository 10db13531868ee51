/*
 * Runs a small full-screen program that shows a message, a picture of four quadrants, a sound mark
 * and a square for each tap. HelloMain uses a named mutex to find out whether it is the first
 * instance: a later one sends its command line to the first one's window and exits with the
 * answer, while the first opens the window, plays a tone and runs the message loop. Messages
 * change the HelloState and invalidate the window; the drawing is left to Paint. The exit code of
 * the first instance tells how many texts it was sent.
 */
#include "device/hello_program.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/process/processes.h"
#include "platform/sound.h"
#include "platform/text.h"

namespace phone {

using namespace ce;

namespace {

// Numbers from WM_APP up are left to programs, so this one cannot meet a system message.
constexpr UINT WM_HELLO_SOUND_DONE = WM_APP + 1;
constexpr DWORD kToneRate = 8000;
constexpr DWORD kToneMs = 200;

// One instance's state: a process global, never shared with a second instance.
struct HelloState {
    HWND window = nullptr;
    std::u16string message = u"(no message yet)";
    int copies = 0;
    std::vector<POINT> taps;
    bool soundPlayed = false;
    HWAVEOUT wave = nullptr;
    // The sound driver keeps pointers to the header and the samples while the tone plays, so both
    // live in the state and not on the stack of PlayTone.
    WAVEHDR header{};
    std::vector<short> tone;
};

HelloState& State() { return CurrentProcess().Global<HelloState>(); }

// May run on a thread of the sound system, so it touches no state and only posts; the window's own
// thread does the rest. The window travels as the instance value given to waveOutOpen.
void ToneDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    if (message == WOM_DONE) PostMessage(reinterpret_cast<HWND>(instance), WM_HELLO_SOUND_DONE, 0, 0);
}

void PlayTone(HelloState& state) {
    // 8000 samples a second for 200 ms make 1600; multiplying before dividing loses nothing.
    state.tone.resize(kToneRate * kToneMs / 1000);
    for (std::size_t i = 0; i < state.tone.size(); ++i) {
        // A 440 Hz sine whose peak of 8000 is about a quarter of the 16-bit range.
        state.tone[i] = static_cast<short>(8000 * std::sin(2 * 3.14159265 * 440.0 * static_cast<double>(i) / kToneRate));
    }
    const WAVEFORMATEX format = PcmFormat(kToneRate, 16, 1);
    if (waveOutOpen(&state.wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&ToneDone),
                    reinterpret_cast<DWORD_PTR>(state.window), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        // Null marks "no device open" for StopTone. The program goes on without sound.
        state.wave = nullptr;
        return;
    }
    state.header = WAVEHDR{};
    state.header.lpData = reinterpret_cast<LPSTR>(state.tone.data());
    state.header.dwBufferLength = static_cast<DWORD>(state.tone.size() * sizeof(short));
    if (waveOutPrepareHeader(state.wave, &state.header, sizeof state.header) != MMSYSERR_NOERROR ||
        waveOutWrite(state.wave, &state.header, sizeof state.header) != MMSYSERR_NOERROR) {
        waveOutClose(state.wave);
        state.wave = nullptr;
    }
}

void StopTone(HelloState& state) {
    // Reached from WM_DESTROY and again at the end of HelloMain; the second call finds null and
    // returns.
    if (!state.wave) return;
    // The order matters: the reset ends playback and gives the buffer back, without which neither
    // the unprepare nor the close would succeed.
    waveOutReset(state.wave);
    waveOutUnprepareHeader(state.wave, &state.header, sizeof state.header);
    waveOutClose(state.wave);
    state.wave = nullptr;
}

void Fill(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The picture goes through a 16-bit section and BitBlt, as the programs draw theirs.
void DrawPicture(HDC dc) {
    const int width = kHelloPicture.right - kHelloPicture.left;
    const int height = kHelloPicture.bottom - kHelloPicture.top;
    // BITMAPINFO has room for one colour entry, but BI_BITFIELDS needs three masks straight after
    // the header.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height puts row 0 at the top, as the loop below counts.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    // Rows of a DIB are padded to 4 bytes: 5 pixels take 10 bytes, and (10 + 3) / 4 * 4 gives 12.
    const int stride = (width * 2 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<WORD*>(static_cast<BYTE*>(bits) + y * stride);
        for (int x = 0; x < width; ++x) {
            // Index 0 is top left, 1 top right, 2 bottom left, 3 bottom right.
            const COLORREF c = kHelloQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            // Drops the low bits to fit 5, 6 and 5: a red of 255 becomes 31 in the top five bits,
            // matching the masks above.
            row[x] = static_cast<WORD>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
        }
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, kHelloPicture.left, kHelloPicture.top, width, height, memory, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

void DrawLabel(HDC dc, const std::u16string& text, RECT rect, LONG height) {
    LOGFONT logFont{};
    // Negative asks for the height of the characters, not of the whole cell.
    logFont.lfHeight = -height;
    logFont.lfWeight = FW_BOLD;
    logFont.lfQuality = NONANTIALIASED_QUALITY;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), logFont.lfFaceName);
    HFONT font = CreateFontIndirect(&logFont);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, kHelloText);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (font) {
        SelectObject(dc, old);
        DeleteObject(font);
    }
}

// Draws from back to front, the taps last so that they stay visible. BeginPaint also marks the
// window as valid; without it WM_PAINT would keep coming.
void Paint(HelloState& state, HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    Fill(dc, client, kHelloBackground);
    DrawLabel(dc, u"Hello, phone", kHelloTitle, 36);
    DrawPicture(dc);
    Fill(dc, kHelloSound, state.soundPlayed ? kHelloSoundPlayed : kHelloSoundWaiting);
    DrawLabel(dc, state.message, kHelloMessage, 24);
    for (const POINT& tap : state.taps) {
        const RECT square{tap.x - kHelloTapSize / 2, tap.y - kHelloTapSize / 2, tap.x + kHelloTapSize / 2,
                          tap.y + kHelloTapSize / 2};
        Fill(dc, square, kHelloText);
    }
    EndPaint(window, &paint);
}

LRESULT HelloProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HelloState& state = State();
    switch (message) {
        case WM_PAINT:
            Paint(state, window);
            return 0;
        case WM_ERASEBKGND:
            // Says the background is done, since Paint fills the whole client area; a separate
            // erase would flicker.
            return 1;
        case WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (!copy || copy->dwData != kHelloCopyData) return 0;
            const auto* text = static_cast<const WCHAR*>(copy->lpData);
            // cbData counts bytes and the sender includes the closing zero: "hi" arrives as 6
            // bytes, 3 characters, and is trimmed to 2.
            std::size_t length = copy->cbData / sizeof(WCHAR);
            while (length > 0 && text[length - 1] == 0) --length;
            // Copied, because the sender's memory may be read only while this message is handled.
            state.message.assign(text, length);
            ++state.copies;
            InvalidateRect(window, nullptr, FALSE);
            // Goes back through SendMessage to the later instance: 1 for the first text, 2 for the
            // next.
            return state.copies;
        }
        case WM_LBUTTONDOWN:
            state.taps.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_HELLO_SOUND_DONE:
            state.soundPlayed = true;
            InvalidateRect(window, &kHelloSound, FALSE);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_TBACK) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            StopTone(state);
            state.window = nullptr;
            // Arrives as the wParam of WM_QUIT, which HelloMain returns.
            PostQuitMessage(kHelloExitBase + state.copies);
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

// Hands the command line to the running instance; its answer is this instance's exit code.
int ForwardToFirst(const WCHAR* commandLine) {
    HWND first = FindWindow(kHelloClass, nullptr);
    // The first instance makes its mutex before its window, so there may be none yet; the text is
    // then dropped and the answer is 0.
    if (!first) return 0;
    const std::u16string text = commandLine ? commandLine : u"";
    COPYDATASTRUCT copy{kHelloCopyData, static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)),
                        const_cast<WCHAR*>(text.c_str())};
    // Returns only once the first instance has handled the message, so the text may live on this
    // stack.
    return static_cast<int>(SendMessage(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
}

}  // namespace

int HelloMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, u"HelloProgramMutex");
    // CreateMutex succeeds for an existing name too, and only the last error tells; it must be
    // read before another call changes it.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        const int answer = ForwardToFirst(commandLine);
        CloseHandle(mutex);
        return answer;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = &HelloProc;
    wc.hInstance = instance;
    wc.lpszClassName = kHelloClass;
    if (!RegisterClass(&wc)) return 1;
    HelloState& state = State();
    // The program's own command line is shown but not counted among the copies.
    if (commandLine && commandLine[0]) state.message = commandLine;
    state.window = CreateWindowEx(0, kHelloClass, u"Hello", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    if (!state.window) return 1;
    ShowWindow(state.window, show);
    UpdateWindow(state.window);
    // Comes after the window is made, because the end of the tone is posted to it.
    PlayTone(state);

    MSG msg{};
    // GetMessage gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    StopTone(state);
    if (mutex) CloseHandle(mutex);
    return static_cast<int>(msg.wParam);
}

void RegisterHelloProgram(Processes& processes, const WCHAR* path) { processes.Register(path, &HelloMain); }

}  // namespace phone
