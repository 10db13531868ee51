// The phone-sim script: one command a line, read whole before the phone boots so that a
// mistake is reported without side effects.
//
//   key NAME [down|up]      press (down then up), or only one half; NAME as in PhoneKeyNames()
//   tap X Y                 the stylus down and up at a screen point
//   drag X1 Y1 X2 Y2        down at the first point, moves, up at the second
//   wait MS                 lets the phone run MS milliseconds of its clock
//   wait MS real            as wait, in real time (the phone then runs on the real clock)
//   launch PATH [ARGS...]   starts a program; the rest of the line is its command line
//   answer BUTTON           answers the newest message box: ok, cancel, abort, retry, ignore,
//                           yes, no, done, default, or the button's number; the camera's own
//                           box is answered by a tap on its button (a number: the label's id)
//   suspend, resume         the power button's suspend and resume
//   event NAME              sets a program's named event
//   card insert NAME        a storage card (its folder name in "\") goes in / out
//   card remove NAME
//   screenshot FILE         the composed screen as PNG
//   registry FILE           the registry's canonical dump
//   sounds FILE             what the phone played, one sound a line: WHAT TICK MS, WHAT being
//                           its WAVE id in the camera's resource library, else the device path
//                           of the .wav file it came from in double quotes, else ?; the tick it
//                           began at and the ms it played
//   registry-set KEY NAME NUMBER
//                           a DWORD value written as a program writes it (its key made when
//                           missing; watchers are told); KEY is HKLM\... or HKCU\...
//   files PATH [FILE]       the listing of a device folder (to standard output without FILE)
//   close PROGRAM           WM_CLOSE to the top-level windows of a running program (its path
//                           or file name)
//   wait-window CLASS [MS]  waits until a window of the class exists (10 s unless given)
//   hibernate               the window service broadcasts WM_HIBERNATE (memory is low)
//   cancel-mode             WM_CANCELMODE to the foreground window
//   orientation DEGREES     turns the display: 0, 90, 180 or 270
//   sensor DEGREES          turns the phone: the G-sensor reports the hold and the display
//                           follows it (270 is the camera's own sideways hold)
//   scene FILE...           the camera sees these pictures from now on; scene builtin: the
//                           moving test scene
//   upload add PATH         the upload agent queues a device file, as another program asks it
//   upload step             the agent's uploads advance: the first task starts, or ends
//   gps LAT LON [ALT]       the GPS receiver has a signal at that place (degrees, south and west
//                           negative; metres above sea level)
//   gps lost                its signal goes; the last reading ages from now
//   exit CODE               ends the script; phone-sim exits with CODE (0 to 255)
//   quit                    ends the script (and closes the window)
//
// Words are separated by blanks; a word in double quotes may hold blanks ("\My Documents").
// A '#' that starts a word starts a comment to the end of the line. A leading UTF-8 byte-order
// mark is skipped. Coordinates are -32768 to 32767, as the stylus message carries them.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files_service.h"
#include "platform/registry/registry_service.h"
#include "platform/types.h"

namespace phone::host {

// What a key name stands for: a virtual key, or the camera key's full or half press.
struct PhoneKey {
    enum class Kind { Virtual, Camera, CameraHalf };
    Kind kind = Kind::Virtual;
    ce::UINT vk = 0;
};

// Names without case: "camera", "camera-half", "up", "enter", "f5", "a", "0x86"...
std::optional<PhoneKey> KeyByName(std::string_view name);
// The named keys with what they are, for --help.
std::string PhoneKeyNames();

// A word of the script as an error shows it: a long one is cut (at a character boundary) and its
// size given, so that a huge word does not make a huge message.
std::string ErrorWord(std::string_view word);

// The camera key is the hardware button 0xC1 to the shell: while the button's program is not in
// front the shell takes it and starts (or raises) the program. Else it sends 0x86 and then
// VK_RETURN, as the phone's keyboard does.
inline constexpr ce::UINT kCameraButton = 0xC1;
inline constexpr ce::UINT kCameraKey = 0x86;

enum class KeyAction { Press, Down, Up };

struct Command {
    enum class Kind {
        Key, Tap, Drag, Wait, Launch, Answer, Suspend, Resume, Event, CardInsert, CardRemove, Screenshot, Registry,
        Files, Close, WaitWindow, Hibernate, CancelMode, Orientation, CameraBusyOn, CameraBusyOff, StillDelay, Scene,
        Focus, RegistrySet, UploadAdd, UploadStep, Sensor,
        Gps, GpsLost, Sounds,
        Exit, Quit
    };
    Kind kind = Kind::Quit;
    int line = 0;
    PhoneKey key;
    KeyAction action = KeyAction::Press;
    // tap: x y; drag: x1 y1 x2 y2; wait, wait-window: ms; orientation, sensor: degrees; exit: code;
    // focus: ms;
    // registry-set: the value, and 1 for HKCU (else HKLM)
    std::vector<long> numbers;
    bool realTime = false;  // wait ... real
    // launch, close: program; card: name; screenshot, registry, sounds: file; files: folder;
    // wait-window: class; registry-set: the key below its hive; upload add: the device file;
    // event: the event's name
    std::string path;
    std::string argument;       // launch: the command line; files: the output file; focus: the result;
                                // registry-set: name
    int button = 0;             // answer: the button's id, 0 for the box's default
    std::vector<std::string> files;  // scene: the pictures, or the one word builtin; gps: LAT LON [ALT]
};

struct Script {
    std::string source;
    std::vector<Command> commands;
    // Some wait asks for real time.
    bool NeedsRealClock() const;
};

// answer done: only the camera's own box has a Done button.
inline constexpr int kAnswerDone = 0x10000;

// How long wait-window waits unless told.
inline constexpr long kWaitWindowMs = 10000;

// "<source>:<line>: <what>"
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& source, int line, const std::string& what);
    int line() const { return line_; }

private:
    int line_;
};

// Throws ScriptError for the first line that is not a command.
Script ParseScript(std::string_view text, const std::string& source);

}  // namespace phone::host
