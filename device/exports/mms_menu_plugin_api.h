// The MMS menu plug-in, `Quindral.dll`, as the camera and the plug-in both declare it: its two
// exports and the records they fill.
#pragma once

#include "platform/types.h"

// A flag for each of the plug-in's two menu entries (the MMS one and the album one): 1 when its
// text is there.
struct MmsMenuFlags {
    ce::DWORD dwText1;
    ce::DWORD dwText2;
};

// The entries' texts, valid while the library is loaded and its texts are not changed.
struct MmsMenuTexts {
    const ce::WCHAR* pszText1;
    const ce::WCHAR* pszText2;
};

// Negative on failure, else 0.
using PFN_Quindral = int (*)(MmsMenuFlags* flags, MmsMenuTexts* texts);
// A menu choice on a file: 0 done, negative for an unknown command or no file.
using PFN_doMMSCtxMenuCommand = int (*)(ce::DWORD command, const ce::WCHAR* path);

inline constexpr ce::DWORD MMS_MENU_SEND_MMS = 1;
inline constexpr ce::DWORD MMS_MENU_ALBUM = 2;
