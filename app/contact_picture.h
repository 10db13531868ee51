// The contact picture: the picture just taken becomes the picture of a contact the user picks
// in the platform's contact chooser (app/contact_picture.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "platform/types.h"

class CamContactPicture : public CamArea {
public:
    using CamArea::CamArea;

    // Runs the chooser for the last capture; a failure the user should hear of is posted to the
    // main window as WM_CONTACT_CHOOSER_FAILED. Always 1.
    int ChooseContact();
};

namespace CamGFunc {

// 0, or a Windows error number or a COM result: 87 without a path, 0x80004004 without the
// contact store or its chooser, 120 when only checked.
ce::LONG ChooseContactAndSetPicture(ce::HWND owner, const ce::WCHAR* path, bool checkOnly, const ce::WCHAR* text);
ce::LONG SetContactPicture(ce::DWORD contact, const ce::WCHAR* path, bool checkOnly);

}  // namespace CamGFunc
