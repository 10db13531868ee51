// The programs the camera starts that are not its own (picture viewer, album, mail, media
// player, task manager, help, video share, the favourites-icon send agent), as stand-ins: each
// writes how it was started to the debug output ("<path> started: <command line>"), adds it to
// its device's list and ends with 0.
#pragma once

#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kPictureViewerPath = u"\\Windows\\pimg.exe";
inline constexpr const ce::WCHAR* kAlbumPath = u"\\Windows\\OrlixAlbum.exe";
inline constexpr const ce::WCHAR* kMailPath = u"\\Windows\\tmail.exe";
inline constexpr const ce::WCHAR* kMediaPlayerPath = u"\\Windows\\wmplayer.exe";
inline constexpr const ce::WCHAR* kTaskManagerPath = u"\\Windows\\SkorvinLite.exe";
inline constexpr const ce::WCHAR* kHelpPath = u"\\Windows\\peghelp.exe";
inline constexpr const ce::WCHAR* kVideoSharePath = u"\\Windows\\Wistrobel.exe";
inline constexpr const ce::WCHAR* kFavesIconPath = u"\\Windows\\CircloSCIcon.exe";

struct StandInStart {
    std::u16string path;  // as registered
    std::u16string commandLine;
};

// Registers a stand-in at the path.
void RegisterStandIn(ce::Device& device, const ce::WCHAR* path);
// Every start of a stand-in on the device so far, in order.
std::vector<StandInStart> StandInStarts(ce::Device& device);

}  // namespace phone
