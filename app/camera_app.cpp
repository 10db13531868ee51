// Construction and destruction of the application object.
#include "app/camera_app.h"

#include "platform/gdi.h"
#include "platform/modules.h"

// Every word, pointer and handle starts at 0 and every string empty (the member initialisers);
// the exceptions are set there too: the requested mode -1, the blending values, the on-screen
// size, the capture-ready and prompt-word flags, the zoom-bar colour and the two on-screen
// words that start at 1.
CZuCameraApp::CZuCameraApp() {
    // Bits 9..10 as 2: the first activation is pending.
    m_dwOptions = CamSetBits(m_dwOptions, 9, 2, 2);
}

CZuCameraApp::~CZuCameraApp() {
    if (m_hFont) {
        ce::DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
    // The message box and the settings menu are deleted by their subsystems' owners once those
    // classes exist; until then the pointers stay null.
    if (m_hResourceDll) {
        ce::FreeLibrary(m_hResourceDll);
        m_hResourceDll = nullptr;
    }
    if (m_hUtilityDll) {
        ce::FreeLibrary(m_hUtilityDll);
        m_hUtilityDll = nullptr;
    }
}
