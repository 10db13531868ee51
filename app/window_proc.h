// The window procedures of the camera's two classes. Both work on the calling process's
// application object, whatever window they are given.
#pragma once

#include "platform/window.h"

ce::LRESULT MainWndProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);
// The capture-request agent's procedure: WM_COPYDATA takes a request (1), or refuses it (0).
ce::LRESULT WndProcAgent(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);
