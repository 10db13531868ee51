/*
 * Checks how script text and the host's command line are read, without booting a phone.
 * ParseScript turns text into commands that carry a kind, numbers, words, a key and a line counted
 * from 1, or throws a ScriptError naming the script, the line and the reason. ParseCommandLine
 * does the same for the host's own words and fills an Options, throwing std::invalid_argument on
 * bad ones. The larger tests are tables run through a loop whose checks are non-fatal and print
 * the row, so one wrong row does not hide the next. The tests share no state and can run in any
 * order.
 */
#include "host/script.h"

#include <gtest/gtest.h>

#include "host/run.h"
#include "platform/files/files_service.h"
#include "platform/registry/registry_service.h"
#include "platform/window.h"

namespace phone::host {
namespace {

using Kind = Command::Kind;

// Reads a single line that must give exactly one command. The count is checked with EXPECT, which
// does not stop the test, so an empty result has to be handled here: a default Command is returned
// instead of indexing an empty vector, and the caller's loop goes on to its next row.
Command ParseOne(const std::string& line) {
    const Script script = ParseScript(line, "s");
    EXPECT_EQ(script.commands.size(), 1u) << line;
    return script.commands.empty() ? Command{} : script.commands[0];
}

// Compares the fields a command fills, and also expects the others to stay empty, so a parser that
// left a stray number or word behind fails too. Keys and answers have their own test below, as
// they use other fields.
TEST(ScriptTest, ParsesEveryCommand) {
    // The expected fields follow the order of the initialisers: kind, numbers, path, argument.
    // What goes into path and argument depends on the command; for registry-set they are the key
    // and the value's name.
    struct Case {
        const char* line;
        Kind kind;
        std::vector<long> numbers;
        std::string path;
        std::string argument;
    };
    // Some rows show derived values. For registry-set the numbers are the value and then the root:
    // HKLM gives 0 and hkcu 1, and the root's name is cut from the path. The launch row with a
    // comment keeps the inner quotes but loses the blanks around the arguments and the part from #
    // on. A left-out time becomes kWaitWindowMs for wait-window, while focus leaves its numbers
    // empty. The gps rows check the kind alone, since the coordinates are not in the compared
    // fields.
    const Case cases[] = {
        {"tap 10 20", Kind::Tap, {10, 20}, "", ""},
        {"drag 1 2 3 4", Kind::Drag, {1, 2, 3, 4}, "", ""},
        {"wait 60000", Kind::Wait, {60000}, "", ""},
        {"launch \\Windows\\Hello.exe", Kind::Launch, {}, "\\Windows\\Hello.exe", ""},
        // The command line is the rest of the line as written, quotes and all.
        {"launch Hello.exe  -mode:camera \"a b\"  # why", Kind::Launch, {}, "Hello.exe", "-mode:camera \"a b\""},
        {"launch \"\\Windows\\Start Menu\\Programs\\Camera.lnk\" x", Kind::Launch, {},
         "\\Windows\\Start Menu\\Programs\\Camera.lnk", "x"},
        {"suspend", Kind::Suspend, {}, "", ""},
        {"resume", Kind::Resume, {}, "", ""},
        {"event VPDDisableCameraEvent", Kind::Event, {}, "VPDDisableCameraEvent", ""},
        {"card insert \"Storage Card\"", Kind::CardInsert, {}, "Storage Card", ""},
        {"card remove SD", Kind::CardRemove, {}, "SD", ""},
        {"screenshot shot.png", Kind::Screenshot, {}, "shot.png", ""},
        {"registry out.reg", Kind::Registry, {}, "out.reg", ""},
        {"sounds played.txt", Kind::Sounds, {}, "played.txt", ""},
        {"files \"\\My Documents\"", Kind::Files, {}, "\\My Documents", ""},
        {"files \\Windows list.txt", Kind::Files, {}, "\\Windows", "list.txt"},
        {"close Hello.exe", Kind::Close, {}, "Hello.exe", ""},
        {"close \\Windows\\Hello.exe", Kind::Close, {}, "\\Windows\\Hello.exe", ""},
        {"wait-window Dialog", Kind::WaitWindow, {kWaitWindowMs}, "Dialog", ""},
        {"wait-window \"Hello Window\" 0x20", Kind::WaitWindow, {32}, "Hello Window", ""},
        {"hibernate", Kind::Hibernate, {}, "", ""},
        {"cancel-mode", Kind::CancelMode, {}, "", ""},
        {"orientation 0", Kind::Orientation, {0}, "", ""},
        {"orientation 270", Kind::Orientation, {270}, "", ""},
        {"sensor 90", Kind::Sensor, {90}, "", ""},
        {"focus failed", Kind::Focus, {}, "", "failed"},
        {"focus Focused 1500", Kind::Focus, {1500}, "", "focused"},
        {"focus withheld", Kind::Focus, {}, "", "withheld"},
        {"tap -32768 32767", Kind::Tap, {-32768, 32767}, "", ""},
        {"exit 7", Kind::Exit, {7}, "", ""},
        {"exit 0x10", Kind::Exit, {16}, "", ""},
        {"exit 255", Kind::Exit, {255}, "", ""},
        {"exit -0", Kind::Exit, {0}, "", ""},
        {"quit", Kind::Quit, {}, "", ""},
        {"  QUIT  ", Kind::Quit, {}, "", ""},
        {"registry-set \"HKLM\\Software\\Orlix\\Phone\\VSData\" VS_ServiceONOFF 1", Kind::RegistrySet, {1, 0},
         "Software\\Orlix\\Phone\\VSData", "VS_ServiceONOFF"},
        {"registry-set hkcu\\Software\\X \"A b\" 0xFFFFFFFF", Kind::RegistrySet, {0xFFFFFFFFL, 1}, "Software\\X", "A b"},
        {"upload add \"\\My Documents\\a.jpg\"", Kind::UploadAdd, {}, "\\My Documents\\a.jpg", ""},
        {"upload step", Kind::UploadStep, {}, "", ""},
        {"gps lost", Kind::GpsLost, {}, "", ""},
        {"gps -33.85 151.2", Kind::Gps, {}, "", ""},
    };
    for (const Case& c : cases) {
        const Command command = ParseOne(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.numbers, c.numbers) << c.line;
        EXPECT_EQ(command.path, c.path) << c.line;
        EXPECT_EQ(command.argument, c.argument) << c.line;
        EXPECT_EQ(command.line, 1) << c.line;
    }
}

// The first word after key picks the key and the second the action, which is Press when left out.
// In "key Up up" the same word therefore means the arrow key first and the release second.
TEST(ScriptTest, KeysAndButtons) {
    struct Case {
        const char* line;
        PhoneKey::Kind kind;
        ce::UINT vk;
        KeyAction action;
    };
    // A single letter or digit stands for its character, a 0x number for the code itself: "key 1"
    // gives '1', which is 0x31, and "key 0x86 down" gives 0x86. A lower-case w gives the capital
    // 'W', as virtual key codes use capitals. The half press has no virtual key, so its vk is 0
    // and the kind alone tells it apart.
    const Case cases[] = {
        {"key camera", PhoneKey::Kind::Camera, kCameraKey, KeyAction::Press},
        {"key camera-half down", PhoneKey::Kind::CameraHalf, 0, KeyAction::Down},
        {"key Up up", PhoneKey::Kind::Virtual, ce::VK_UP, KeyAction::Up},
        {"key enter", PhoneKey::Kind::Virtual, ce::VK_RETURN, KeyAction::Press},
        {"key back", PhoneKey::Kind::Virtual, ce::VK_ESCAPE, KeyAction::Press},
        {"key power", PhoneKey::Kind::Virtual, 0x81, KeyAction::Press},
        {"key f9", PhoneKey::Kind::Virtual, 0x78, KeyAction::Press},
        {"key w", PhoneKey::Kind::Virtual, 'W', KeyAction::Press},
        {"key 1", PhoneKey::Kind::Virtual, '1', KeyAction::Press},
        {"key 0x86 down", PhoneKey::Kind::Virtual, 0x86, KeyAction::Down},
    };
    for (const Case& c : cases) {
        const Command command = ParseOne(c.line);
        EXPECT_EQ(command.kind, Kind::Key) << c.line;
        EXPECT_EQ(command.key.kind, c.kind) << c.line;
        EXPECT_EQ(command.key.vk, c.vk) << c.line;
        EXPECT_EQ(command.action, c.action) << c.line;
    }
    // Button names are read in either case and end up as the dialog's button ids; a plain number
    // is taken as the id itself, and default gives 0.
    EXPECT_EQ(ParseOne("answer yes").button, ce::IDYES);
    EXPECT_EQ(ParseOne("answer CANCEL").button, ce::IDCANCEL);
    EXPECT_EQ(ParseOne("answer default").button, 0);
    EXPECT_EQ(ParseOne("answer 7").button, 7);
    EXPECT_EQ(ParseOne("answer Done").button, kAnswerDone) << "the camera's own box only";
}

// In the literals a \x escape takes in as many hex digits as follow it, so the word right after
// the mark must not begin with 0-9 or a-f. The t of tap and the q of quit end the escape.
TEST(ScriptTest, SkipsALeadingByteOrderMark) {
    const Script script = ParseScript("\xEF\xBB\xBFtap 1 2\nquit\n", "s");
    // Fatal, unlike the checks in the tables, because the next lines index the vector.
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].kind, Kind::Tap);
    EXPECT_EQ(script.commands[0].line, 1);
    // Only in front: elsewhere it is part of a word.
    EXPECT_THROW(ParseScript("tap 1 2\n\xEF\xBB\xBFquit\n", "s"), ScriptError);
}

TEST(ScriptTest, CommentsBlankLinesAndLineNumbers) {
    const Script script = ParseScript("# boot\n\n  tap 1 2 # here\r\n#wait 5\nwait 5 real\n", "s");
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].line, 3);
    EXPECT_EQ(script.commands[1].line, 5);
    EXPECT_TRUE(script.commands[1].realTime);
    // One wait marked real is enough for the whole script to need the real clock; the same wait
    // without the word does not.
    EXPECT_TRUE(script.NeedsRealClock());
    EXPECT_FALSE(ParseScript("wait 5\n", "s").NeedsRealClock());
}

TEST(ScriptTest, ErrorsNameTheLine) {
    // The text is a whole script and may hold several lines, so the line differs from 1 in some
    // rows. The message leaves out the "boot.txt:LINE: " in front, which the loop adds, and may
    // stop early where the rest does not matter.
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // The rows tell a word that is no number from a number that does not fit. "-0x10" is read as
    // -16 and so fails wait's range, while "0x-10" is not a number. 0x100000000 is 2^32, which cut
    // to 32 bits would be 0, so the range must be checked before the value is narrowed. Twenty
    // nines do not fit in 64 bits and are reported as not a number.
    const Case cases[] = {
        {"tap 1 2\nfly away\n", 2, "unknown command 'fly'"},
        {"\n\ntap 1\n", 3, "usage: tap X Y"},
        {"tap 1 x\n", 1, "tap: not a number: 'x'"},
        {"key warp\n", 1, "unknown key 'warp'"},
        {"key up sideways\n", 1, "key: expected down or up"},
        {"wait -1\n", 1, "wait: milliseconds out of range"},
        {"wait 10 fake\n", 1, "wait: expected real"},
        {"answer maybe\n", 1, "answer: unknown button 'maybe'"},
        {"card shuffle SD\n", 1, "card: expected insert or remove"},
        {"launch\n", 1, "usage: launch PATH"},
        {"files \"\\My Documents\n", 1, "unclosed quote"},
        {"exit\n", 1, "usage: exit CODE"},
        {"suspend now\n", 1, "usage: suspend"},
        {"event\n", 1, "usage: event NAME"},
        {"event a b\n", 1, "usage: event NAME"},
        {"close\n", 1, "usage: close PROGRAM"},
        {"close a b\n", 1, "usage: close PROGRAM"},
        {"wait-window\n", 1, "usage: wait-window CLASS [MS]"},
        {"wait-window Dialog soon\n", 1, "wait-window: not a number: 'soon'"},
        {"wait-window Dialog -1\n", 1, "wait-window: milliseconds out of range"},
        {"wait-window Dialog 0xFFFFFFFF\n", 1, "wait-window: milliseconds out of range"},
        {"hibernate now\n", 1, "usage: hibernate"},
        {"cancel-mode 1\n", 1, "usage: cancel-mode"},
        {"orientation\n", 1, "usage: orientation 0|90|180|270"},
        {"orientation 45\n", 1, "orientation: expected 0, 90, 180 or 270, not '45'"},
        {"orientation -90\n", 1, "orientation: expected 0, 90, 180 or 270, not '-90'"},
        {"sensor\n", 1, "usage: sensor 0|90|180|270"},
        {"sensor 45\n", 1, "sensor: expected 0, 90, 180 or 270, not '45'"},
        {"focus\n", 1, "usage: focus focused|failed|withheld [MS]"},
        {"focus blurred\n", 1, "focus: expected focused, failed or withheld, not 'blurred'"},
        {"focus failed -1\n", 1, "focus: milliseconds out of range"},
        // A status holds 8 bits: 256 would be 0.
        {"exit 256\n", 1, "exit: code out of range (0 to 255): '256'"},
        {"exit -1\n", 1, "exit: code out of range (0 to 255): '-1'"},
        {"exit 0x100000000\n", 1, "exit: code out of range (0 to 255)"},
        {"exit 99999999999999999999\n", 1, "exit: not a number"},
        // One sign, in front only.
        {"wait --5\n", 1, "wait: not a number: '--5'"},
        {"wait 0x-10\n", 1, "wait: not a number: '0x-10'"},
        {"wait -0x10\n", 1, "wait: milliseconds out of range"},
        {"tap 1 +2\n", 1, "tap: not a number: '+2'"},
        {"tap 1 -\n", 1, "tap: not a number: '-'"},
        {"tap 1 0x\n", 1, "tap: not a number: '0x'"},
        // The stylus messages carry 16 bits a coordinate, and a drag multiplies them.
        {"tap 32768 0\n", 1, "tap: coordinate out of range (-32768 to 32767): '32768'"},
        {"tap 0 -32769\n", 1, "tap: coordinate out of range (-32768 to 32767): '-32769'"},
        {"drag 0 0 9223372036854775807 0\n", 1, "drag: coordinate out of range"},
        {"drag -9223372036854775807 0 0 0\n", 1, "drag: coordinate out of range"},
        {"\xEF\xBB\xBF\nfly\n", 2, "unknown command 'fly'"},
        {"registry-set HKLM\\X V\n", 1, "usage: registry-set KEY NAME NUMBER"},
        {"sounds\n", 1, "usage: sounds FILE"},
        {"registry-set HKLM V 1\n", 1, "registry-set: the key starts with HKLM"},
        {"registry-set HKEY_LOCAL_MACHINE\\X V 1\n", 1, "registry-set: the key starts with HKLM"},
        {"registry-set HKLM\\X V -1\n", 1, "registry-set: not a DWORD"},
        {"registry-set HKLM\\X V 0x100000000\n", 1, "registry-set: not a DWORD"},
        {"upload\n", 1, "usage: upload add PATH | upload step"},
        {"upload add\n", 1, "usage: upload add PATH"},
        {"upload step 2\n", 1, "usage: upload step"},
        {"gps\n", 1, "usage: gps LAT LON [ALT] | gps lost"},
        {"gps 1 2 3 4\n", 1, "usage: gps LAT LON [ALT] | gps lost"},
        {"gps 90.5 0\n", 1, "gps: expected latitude -90..90"},
        {"gps 0 -180.01\n", 1, "gps: expected latitude -90..90"},
        {"gps 1 2 high\n", 1, "gps: expected latitude -90..90"},
        {"gps north east\n", 1, "gps: expected latitude -90..90"},
    };
    for (const Case& c : cases) {
        // Another exception type is not caught here: it leaves the loop and GoogleTest fails the
        // test, without running the rows that remain.
        try {
            ParseScript(c.text, "boot.txt");
            ADD_FAILURE() << c.text;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.line(), c.line) << c.text;
            const std::string expected = "boot.txt:" + std::to_string(c.line) + ": " + c.message;
            // Compares just the start of the message, for instance "boot.txt:2: unknown command
            // 'fly'". substr stops at the end of a shorter text, so a message that is too short
            // fails the comparison and does not throw.
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected) << c.text;
        }
    }
}

// A huge word is quoted by its start and its size, not whole.
TEST(ScriptTest, ErrorsCutALongWord) {
    // Holds strings rather than pointers, as the texts and messages are put together at run time.
    struct Case {
        std::string text;
        std::string message;
    };
    // 10 * 1024 * 1024 is 10485760, the size the messages quote; it counts the word without its
    // newline.
    const std::string huge(10 * 1024 * 1024, 'x');
    // 40 bytes is the longest part of a word that is quoted. The last row below has exactly 40, so
    // it is shown whole, with no dots and no size.
    const std::string cut(40, 'x');
    // "é" is two bytes; the cut falls between them and moves back to the character's start.
    const std::string accented = std::string(39, 'a') + "\xC3\xA9" + "zz";
    // The accented word has 39 + 2 + 2 = 43 bytes. A cut after 40 would keep half of the two-byte
    // character, so the quote stops at the 39 letters, but the size given is still that of the
    // whole word.
    const Case cases[] = {
        {huge + "\n", "s:1: unknown command '" + cut + "...' (10485760 bytes)"},
        {"key " + huge + "\n", "s:1: unknown key '" + cut + "...' (10485760 bytes)"},
        {"wait " + huge + "\n", "s:1: wait: not a number: '" + cut + "...' (10485760 bytes)"},
        {"answer " + huge + "\n", "s:1: answer: unknown button '" + cut + "...' (10485760 bytes)"},
        {accented + "\n", "s:1: unknown command '" + std::string(39, 'a') + "...' (43 bytes)"},
        {cut + "\n", "s:1: unknown command '" + cut + "'"},
    };
    for (const Case& c : cases) {
        try {
            ParseScript(c.text, "s");
            // Prints the expected message and not the text, which is 10 MiB in some rows.
            ADD_FAILURE() << c.message;
        } catch (const ScriptError& error) {
            // Compares the whole message, not its start as above, so that nothing may follow the
            // size.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// Options are read up to the first word that is not one. From there on the words belong to the
// program, even if they begin with dashes: "--b" ends up in run.program and is not refused as
// unknown.
TEST(CommandLineTest, Options) {
    const Options run = ParseCommandLine({"run", "--device", "d", "--window", "--script", "s.txt", "--log", "l",
                                          "--real-clock", "\\Windows\\Hello.exe", "a", "--b"});
    EXPECT_EQ(run.action, Options::Action::Run);
    EXPECT_EQ(run.device, "d");
    EXPECT_TRUE(run.window);
    EXPECT_TRUE(run.realClock);
    EXPECT_EQ(run.script, std::filesystem::path("s.txt"));
    EXPECT_EQ(run.log, std::filesystem::path("l"));
    EXPECT_EQ(run.program, (std::vector<std::string>{"\\Windows\\Hello.exe", "a", "--b"}));

    // With nothing but the action the device folder has a default name, while the script stays
    // unset and tests as false, which differs from an empty path.
    const Options plain = ParseCommandLine({"run"});
    EXPECT_EQ(plain.device, "device");
    EXPECT_FALSE(plain.window);
    EXPECT_FALSE(plain.script);
    EXPECT_TRUE(plain.program.empty());

    EXPECT_EQ(ParseCommandLine({"--help"}).action, Options::Action::Help);
    EXPECT_EQ(ParseCommandLine({"run", "--help"}).action, Options::Action::Help);
    // In order: no words at all, an unknown action, an option whose value is missing and an
    // unknown option.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"fly"}, {"run", "--device"}, {"run", "--colour"}}) {
        EXPECT_THROW(ParseCommandLine(bad), std::invalid_argument);
    }
}

// Looks for each entry as plain text anywhere in the help, so layout and order are free, but the
// upper-case placeholders must match letter for letter. Renaming a placeholder in the help means
// changing it here.
TEST(CommandLineTest, HelpNamesEveryCommandAndKey) {
    const std::string help = HelpText();
    for (const char* word : {"run", "--device", "--window", "--script", "--log", "key NAME", "tap X Y", "drag",
                             "wait MS", "wait MS real", "launch PATH", "answer BUTTON", "suspend", "resume", "event NAME",
                             "card insert", "card remove", "screenshot FILE", "registry FILE", "sounds FILE", "files PATH",
                             "close PROGRAM", "wait-window CLASS [MS]", "hibernate", "cancel-mode",
                             "orientation DEGREES", "sensor DEGREES", "registry-set KEY NAME NUMBER", "upload add PATH",
                             "upload step", "gps LAT LON [ALT]", "exit CODE", "quit", "camera-half", "volume-up", "Exit status"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// A process's status keeps 8 bits on POSIX systems, so 256 or 512 passed on as they are would read
// as 0, a success. Codes above 255 therefore become 255, and those up to 255 stay as they are.
TEST(CommandLineTest, ExitStatusNeverWrapsToZero) {
    struct Case {
        ce::DWORD code;
        int status;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {42, 42}, {255, 255}, {256, 255}, {512, 255}, {0xFFFFFFFF, 255}};
    for (const Case& c : cases) EXPECT_EQ(ExitStatusOf(c.code), c.status) << c.code;
}

}  // namespace
}  // namespace phone::host
