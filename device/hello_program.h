// "\Windows\Hello.exe": the device's stand-in for the camera program until that exists, the
// program that exercises the host. It shows one full-screen window that paints a title, a
// picture and what it was told, plays a short tone, and answers WM_COPYDATA.
//
// A second instance finds the first one's mutex and window, hands its command line to it as
// WM_COPYDATA (dwData kHelloCopyData, the text with its terminator) and exits with the answer:
// the number of texts the first one has received. The first one shows the newest text, marks
// each stylus tap with a white square, turns its sound square green once the tone has played,
// and ends on the back key with exit code kHelloExitBase + the number of texts received.
#pragma once

#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/window.h"

namespace phone {

inline constexpr const ce::WCHAR* kHelloPath = u"\\Windows\\Hello.exe";
inline constexpr const ce::WCHAR* kHelloClass = u"HelloWindow";
inline constexpr ce::ULONG_PTR kHelloCopyData = 0x48454C4F;
inline constexpr int kHelloExitBase = 100;

// Where it draws, in screen pixels (its window covers the 480 x 800 screen). The colours are
// exact in RGB565, so a screenshot gives them back unchanged.
inline constexpr ce::COLORREF kHelloBackground = ce::RGB(0, 65, 132);
inline constexpr ce::COLORREF kHelloText = ce::RGB(255, 255, 255);
inline constexpr ce::RECT kHelloTitle{20, 40, 460, 100};
// The picture: four quadrants of 80 x 60, red, green, blue and yellow from the top left.
inline constexpr ce::RECT kHelloPicture{40, 160, 200, 280};
inline constexpr ce::COLORREF kHelloQuadrants[4] = {ce::RGB(255, 0, 0), ce::RGB(0, 255, 0), ce::RGB(0, 0, 255),
                                                    ce::RGB(255, 255, 0)};
// Grey until the tone has played, then green.
inline constexpr ce::RECT kHelloSound{320, 180, 400, 260};
inline constexpr ce::COLORREF kHelloSoundWaiting = ce::RGB(132, 130, 132);
inline constexpr ce::COLORREF kHelloSoundPlayed = ce::RGB(0, 255, 0);
// The newest text received.
inline constexpr ce::RECT kHelloMessage{20, 340, 460, 420};
// A tap's square is centred on the tap.
inline constexpr int kHelloTapSize = 10;

int HelloMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show);
// Registers it at `path` (kHelloPath on the phone).
void RegisterHelloProgram(ce::Processes& processes, const ce::WCHAR* path = kHelloPath);

}  // namespace phone
