// A stand-in for the programs that ask the camera for a capture (a messaging program, a contact
// editor): it sends one request record to the camera's agent window by WM_COPYDATA and records
// the answer it gets back. Started with a command line of name=value words (a value in double
// quotes may hold blanks), all optional:
//
//   size=548|556|1604     the record's form (548: kind 47000, else 47003); 1604 unless given
//   kind=N type=N orientation=N resolution=N limit=N data=N allow=N flag=N quality=N
//                         the record's words (kind 0, type 2, resolution 64 unless given)
//   folder=TEXT title=TEXT file=TEXT   szSaveFolder, szCameraTitle, szFilename
//   cbsize=N              the extended record's cbSize (the record's size unless given)
//   wait=MS               how long it waits for the camera's window and then for the answer
//                         (60000 unless given)
//   out=PATH              a device file the answer's bytes are written to
//
// It writes "CaptureRequester: sent <bytes> bytes of <kind>, taken <n>" and, with the answer,
// "CaptureRequester: answer <kind>, <bytes> bytes, result <r>, file <path>" to the debug output;
// "CaptureRequester: no answer" when none came. Its exit code is the answer's result, 255
// without one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kRequesterPath = u"\\Windows\\CaptureRequester.exe";
inline constexpr const ce::WCHAR* kRequesterClass = u"CaptureRequester";

struct RequesterRun {
    std::u16string commandLine;
    ce::DWORD sentBytes = 0;
    ce::LRESULT taken = 0;         // what the camera's agent answered the WM_COPYDATA
    bool answered = false;
    ce::DWORD answerKind = 0;      // 48000 or 48002
    std::vector<ce::BYTE> answer;  // the answer's bytes as they came
};

void RegisterRequester(ce::Device& device, const ce::WCHAR* path = kRequesterPath);
// Every run of the requester on the device so far, in order.
std::vector<RequesterRun> RequesterRuns(ce::Device& device);

}  // namespace phone
