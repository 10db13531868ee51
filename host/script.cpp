/*
 * Turns script text into a list of typed commands, or throws ScriptError at the first line that
 * does not parse. ParseScript goes line by line: SplitWords cuts the words, the first word picks a
 * branch, and the branch checks the count and form of the rest before filling a Command. Key
 * names, buttons, ranges and positions are settled here, so the runner can index and cast the
 * stored values without checks of its own. KeyByName and PhoneKeyNames share one table, which
 * keeps the accepted names and the help text in step.
 */
#include "host/script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "device/gps.h"
#include "platform/files/files_service.h"
#include "platform/registry/registry_service.h"
#include "platform/window.h"

namespace phone::host {

namespace {

// As the stylus messages carry a point: 16 bits a coordinate.
constexpr long kMinCoordinate = -32768;
constexpr long kMaxCoordinate = 32767;

// One row of the key table. A null what means that the key shares the help line begun by an
// earlier row, so the row's place matters.
struct NamedKey {
    const char* name;
    PhoneKey key;
    const char* what;
};

// Names stay in lower case, since KeyByName lowers the input and not the table. The order is that
// of the help text: a row with a description begins a new line there.
const std::array<NamedKey, 16> kNamedKeys{{
    {"camera", {PhoneKey::Kind::Camera, kCameraKey}, "the camera key, full press (starts its program, or 0x86 then Enter to it)"},
    {"camera-half", {PhoneKey::Kind::CameraHalf, 0}, "the camera key's half press (the auto-focus events)"},
    {"up", {PhoneKey::Kind::Virtual, ce::VK_UP}, "the arrows"},
    {"down", {PhoneKey::Kind::Virtual, ce::VK_DOWN}, nullptr},
    {"left", {PhoneKey::Kind::Virtual, ce::VK_LEFT}, nullptr},
    {"right", {PhoneKey::Kind::Virtual, ce::VK_RIGHT}, nullptr},
    {"enter", {PhoneKey::Kind::Virtual, ce::VK_RETURN}, "the action key"},
    {"back", {PhoneKey::Kind::Virtual, ce::VK_TBACK}, nullptr},
    {"home", {PhoneKey::Kind::Virtual, ce::VK_THOME}, nullptr},
    {"soft1", {PhoneKey::Kind::Virtual, ce::VK_TSOFT1}, "the soft keys"},
    {"soft2", {PhoneKey::Kind::Virtual, ce::VK_TSOFT2}, nullptr},
    {"talk", {PhoneKey::Kind::Virtual, ce::VK_TTALK}, nullptr},
    {"end", {PhoneKey::Kind::Virtual, ce::VK_TEND}, nullptr},
    {"volume-up", {PhoneKey::Kind::Virtual, ce::VK_TVOLUMEUP}, nullptr},
    {"volume-down", {PhoneKey::Kind::Virtual, ce::VK_TVOLUMEDOWN}, nullptr},
    {"power", {PhoneKey::Kind::Virtual, ce::VK_TPOWER}, nullptr},
}};

// Works byte by byte. The cast to unsigned char matters for UTF-8 text, as std::tolower is
// undefined for a negative char.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Decimal, or hexadecimal after "0x"; one optional '-' in front of either.
std::optional<long> ParseInteger(std::string_view text) {
    int base = 10;
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // A bare "0x" has no digits and stays decimal; from_chars then stops at the x and the end
    // check refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // from_chars takes a sign of its own, which would let "--5" and "0x-10" through.
    if (text.empty() || text.front() == '-') return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole word must be used up: "12ms" stops at the m and is refused, as is a number too
    // large for long.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::string Quoted(std::string_view word) {
    const std::string shown = ErrorWord(word);
    if (shown.size() == word.size()) return "'" + shown + "'";
    // The size that ErrorWord adds goes outside the quotes: a 60-byte word shows as its first part
    // and dots in quotes, then (60 bytes). The last " (" is the one that was added, even if the
    // word has its own.
    const std::size_t cut = shown.rfind(" (");
    return "'" + shown.substr(0, cut) + "'" + shown.substr(cut);
}

// The text comes without its quotes, so the offset is the way back to the raw line for commands
// that take the rest of it as written.
struct Word {
    std::string text;
    std::size_t end;  // offset just past the word in the line
};

// Splits a line into words; throws on an unclosed quote.
std::vector<Word> SplitWords(std::string_view line, const std::string& source, int number) {
    std::vector<Word> words;
    std::size_t at = 0;
    while (at < line.size()) {
        // A '\r' counts as a blank because lines are cut at '\n' alone; else files with CRLF ends
        // would have it stuck to their last word.
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
            ++at;
            continue;
        }
        // Tested just where a word may begin, so a#b stays one word while a #b ends after a.
        if (line[at] == '#') break;
        if (line[at] == '"') {
            // There is no escape: the next quote closes the word. A quote inside an unquoted word
            // is an ordinary character, as this test is made at a word's start.
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) throw ScriptError(source, number, "unclosed quote");
            words.push_back({std::string(line.substr(at + 1, close - at - 1)), close + 1});
            at = close + 1;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        words.push_back({std::string(line.substr(at, end - at)), end});
        at = end;
    }
    return words;
}

// The rest of the line after a word, comment and outer blanks removed.
std::string RestOfLine(std::string_view line, std::size_t from) {
    // Quotes stay in the result, unlike in SplitWords, because it serves as a program's command
    // line. After launch \a.exe the text "x #1" -v # note becomes "x #1" -v.
    std::string_view rest = line.substr(from);
    bool quoted = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') quoted = !quoted;
        // A '#' counts outside quotes and at a word's start. Index 0 is such a start too: the
        // character straight after a closing quote.
        if (!quoted && rest[i] == '#' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
            rest = rest.substr(0, i);
            break;
        }
    }
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
    return std::string(rest);
}

// Looks through the names, then takes a number as a button id. The result 0 stands for the default
// button.
std::optional<int> ButtonByName(std::string_view name) {
    static const std::array<std::pair<const char*, int>, 9> kButtons{{
        {"default", 0},
        {"done", kAnswerDone},
        {"ok", ce::IDOK},
        {"cancel", ce::IDCANCEL},
        {"abort", ce::IDABORT},
        {"retry", ce::IDRETRY},
        {"ignore", ce::IDIGNORE},
        {"yes", ce::IDYES},
        {"no", ce::IDNO},
    }};
    const std::string lower = Lower(name);
    for (const auto& [text, id] : kButtons)
        if (lower == text) return id;
    // Numbers run from 1 to 0xFFFF. Zero is refused because it already means the default, and
    // kAnswerDone is 0x10000, one above the range, so no typed number can be mistaken for it.
    if (const auto number = ParseInteger(name); number && *number > 0 && *number < 0x10000) {
        return static_cast<int>(*number);
    }
    return std::nullopt;
}

}  // namespace

std::string ErrorWord(std::string_view word) {
    constexpr std::size_t kLongest = 40;
    if (word.size() <= kLongest) return std::string(word);
    // Byte 40 is the first one left out. If it continues a UTF-8 character (10xxxxxx), the cut
    // moves back to that character's lead byte: a three-byte character at 39 to 41 gives cut 39
    // and is dropped whole.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
    return std::string(word.substr(0, cut)) + "... (" + std::to_string(word.size()) + " bytes)";
}

// Tries the table, a single letter or digit, a function key and last a hexadecimal code. The
// length keeps the forms apart: "f" is the letter, "f5" the function key.
std::optional<PhoneKey> KeyByName(std::string_view name) {
    const std::string lower = Lower(name);
    for (const NamedKey& key : kNamedKeys)
        if (lower == key.name) return key.key;
    if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
        // The virtual-key codes of letters and digits are their upper-case ASCII codes: "a" gives
        // 0x41.
        return PhoneKey{PhoneKey::Kind::Virtual, static_cast<ce::UINT>(std::toupper(static_cast<unsigned char>(lower[0])))};
    }
    // The second character may not be 0, which refuses "f05" and also "f0x5", a form that
    // ParseInteger would accept.
    if (lower.size() >= 2 && lower[0] == 'f' && lower[1] != '0') {
        const auto number = ParseInteger(std::string_view(lower).substr(1));
        if (number && *number >= 1 && *number <= 24) {
            // f1 adds 0 and f24 adds 23 to VK_F1, as the codes run on without a gap.
            return PhoneKey{PhoneKey::Kind::Virtual, static_cast<ce::UINT>(ce::VK_F1 + *number - 1)};
        }
    }
    if (lower.starts_with("0x")) {
        // The prefix is required, so "13" is no key. Codes run from 1 to 0xFE. "0x86" is a plain
        // virtual key here, whereas "camera" has the same code with Kind::Camera.
        const auto number = ParseInteger(lower);
        if (number && *number > 0 && *number < 0xFF) return PhoneKey{PhoneKey::Kind::Virtual, static_cast<ce::UINT>(*number)};
    }
    return std::nullopt;
}

std::string PhoneKeyNames() {
    std::string out;
    std::string pending;
    for (const NamedKey& key : kNamedKeys) {
        if (key.what && !pending.empty()) {
            out += pending + "\n";
            pending.clear();
        }
        if (pending.empty()) {
            pending = std::string("  ") + key.name;
        } else {
            pending += std::string(", ") + key.name;
        }
        // Descriptions start at column 26: "  up" has 4 characters and gets 22 blanks. A name too
        // long for that still gets one blank.
        if (key.what) pending += std::string(26 > pending.size() ? 26 - pending.size() : 1, ' ') + key.what;
    }
    out += pending + "\n";
    out += "  a-z, 0-9, f1-f24, 0xNN       letters, digits, function keys, any virtual key\n";
    return out;
}

bool Script::NeedsRealClock() const {
    return std::any_of(commands.begin(), commands.end(),
                       [](const Command& command) { return command.kind == Command::Kind::Wait && command.realTime; });
}

ScriptError::ScriptError(const std::string& source, int line, const std::string& what)
    : std::runtime_error(source + ":" + std::to_string(line) + ": " + what), line_(line) {}

Script ParseScript(std::string_view text, const std::string& source) {
    Script script;
    script.source = source;
    // Left in place, the three bytes would become part of the first word, and a leading '#' would
    // no longer start a comment.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++number;
        const std::vector<Word> words = SplitWords(line, source, number);
        if (words.empty()) continue;

        // Does not return. The branches below rely on this: after a failed check they go on to use
        // the optional or the word as present.
        const auto fail = [&](const std::string& what) { throw ScriptError(source, number, what); };
        const std::string name = Lower(words[0].text);
        // The command word itself is not counted; the subtraction cannot wrap because empty lines
        // have been skipped. Later code may index words up to the least count.
        const auto arguments = [&](std::size_t least, std::size_t most, const char* usage) {
            if (words.size() - 1 < least || words.size() - 1 > most) fail(std::string("usage: ") + usage);
        };
        const auto integer = [&](std::size_t index, const std::string& what) {
            const auto value = ParseInteger(words[index].text);
            if (!value) fail(what + ": not a number: " + Quoted(words[index].text));
            return *value;
        };
        const auto milliseconds = [&](std::size_t index, const std::string& what) {
            // Negative values must stop here: the runner casts to an unsigned DWORD, where -1
            // would turn into INFINITE.
            const long ms = integer(index, what);
            // INFINITE is no time.
            if (ms < 0 || ms >= 0xFFFFFFFFL) fail(what + ": milliseconds out of range");
            return ms;
        };

        // Starts with the defaults, so a branch sets what differs: a key without down or up stays
        // KeyAction::Press.
        Command command;
        command.line = number;
        if (name == "key") {
            arguments(1, 2, "key NAME [down|up]");
            const auto key = KeyByName(words[1].text);
            if (!key) fail("unknown key " + Quoted(words[1].text));
            command.kind = Command::Kind::Key;
            command.key = *key;
            if (words.size() == 3) {
                const std::string action = Lower(words[2].text);
                if (action == "down") {
                    command.action = KeyAction::Down;
                } else if (action == "up") {
                    command.action = KeyAction::Up;
                } else {
                    fail("key: expected down or up, not " + Quoted(words[2].text));
                }
            }
        } else if (name == "tap" || name == "drag") {
            // Both take points: two numbers for a tap, four for a drag, stored in the order
            // written because the runner reads them by position.
            const bool tap = name == "tap";
            arguments(tap ? 2 : 4, tap ? 2 : 4, tap ? "tap X Y" : "drag X1 Y1 X2 Y2");
            command.kind = tap ? Command::Kind::Tap : Command::Kind::Drag;
            for (std::size_t i = 1; i < words.size(); ++i) {
                const long value = integer(i, name);
                if (value < kMinCoordinate || value > kMaxCoordinate) {
                    fail(name + ": coordinate out of range (" + std::to_string(kMinCoordinate) + " to " +
                         std::to_string(kMaxCoordinate) + "): " + Quoted(words[i].text));
                }
                command.numbers.push_back(value);
            }
        } else if (name == "wait") {
            arguments(1, 2, "wait MS [real]");
            command.kind = Command::Kind::Wait;
            command.numbers.push_back(milliseconds(1, "wait"));
            if (words.size() == 3) {
                if (Lower(words[2].text) != "real") fail("wait: expected real, not " + Quoted(words[2].text));
                command.realTime = true;
            }
        } else if (name == "launch") {
            if (words.size() < 2) fail("usage: launch PATH [ARGS...]");
            command.kind = Command::Kind::Launch;
            command.path = words[1].text;
            // Cut from the raw line rather than joined from words, so the program gets its quotes
            // and inner blanks as typed. With no arguments it is empty.
            command.argument = RestOfLine(line, words[1].end);
        } else if (name == "answer") {
            arguments(1, 1, "answer BUTTON");
            const auto button = ButtonByName(words[1].text);
            if (!button) fail("answer: unknown button " + Quoted(words[1].text));
            command.kind = Command::Kind::Answer;
            command.button = *button;
        } else if (name == "suspend" || name == "resume" || name == "hibernate" || name == "cancel-mode" ||
                   name == "quit") {
            arguments(0, 0, name.c_str());
            command.kind = name == "suspend"     ? Command::Kind::Suspend
                           : name == "resume"    ? Command::Kind::Resume
                           : name == "hibernate" ? Command::Kind::Hibernate
                           : name == "cancel-mode" ? Command::Kind::CancelMode
                                                   : Command::Kind::Quit;
        } else if (name == "event") {
            arguments(1, 1, "event NAME");
            command.kind = Command::Kind::Event;
            command.path = words[1].text;
        } else if (name == "camera-busy") {
            arguments(1, 1, "camera-busy on|off");
            const std::string action = Lower(words[1].text);
            if (action != "on" && action != "off") fail("camera-busy: expected on or off, not " + Quoted(words[1].text));
            command.kind = action == "on" ? Command::Kind::CameraBusyOn : Command::Kind::CameraBusyOff;
        } else if (name == "still-delay") {
            arguments(1, 1, "still-delay MS");
            command.kind = Command::Kind::StillDelay;
            command.numbers.push_back(milliseconds(1, "still-delay"));
        } else if (name == "focus") {
            arguments(1, 2, "focus focused|failed|withheld [MS]");
            command.kind = Command::Kind::Focus;
            // Stored in lower case because the runner compares it with lower-case words. The three
            // words are checked here since the runner takes anything else as withheld.
            command.argument = Lower(words[1].text);
            if (command.argument != "focused" && command.argument != "failed" && command.argument != "withheld") {
                fail("focus: expected focused, failed or withheld, not " + Quoted(words[1].text));
            }
            // Without MS numbers stays empty, which leaves the delay of the driver's plan at its
            // default.
            if (words.size() == 3) command.numbers.push_back(milliseconds(2, "focus"));
        } else if (name == "card") {
            arguments(2, 2, "card insert|remove NAME");
            const std::string action = Lower(words[1].text);
            if (action != "insert" && action != "remove") {
                fail("card: expected insert or remove, not " + Quoted(words[1].text));
            }
            command.kind = action == "insert" ? Command::Kind::CardInsert : Command::Kind::CardRemove;
            command.path = words[2].text;
        } else if (name == "screenshot" || name == "registry") {
            arguments(1, 1, name == "screenshot" ? "screenshot FILE" : "registry FILE");
            command.kind = name == "screenshot" ? Command::Kind::Screenshot : Command::Kind::Registry;
            command.path = words[1].text;
        } else if (name == "sounds") {
            arguments(1, 1, "sounds FILE");
            command.kind = Command::Kind::Sounds;
            command.path = words[1].text;
        } else if (name == "files") {
            arguments(1, 2, "files PATH [FILE]");
            command.kind = Command::Kind::Files;
            command.path = words[1].text;
            if (words.size() == 3) command.argument = words[2].text;
        } else if (name == "close") {
            arguments(1, 1, "close PROGRAM");
            command.kind = Command::Kind::Close;
            command.path = words[1].text;
        } else if (name == "wait-window") {
            arguments(1, 2, "wait-window CLASS [MS]");
            command.kind = Command::Kind::WaitWindow;
            command.path = words[1].text;
            // One number is stored either way, so the runner can read it without asking whether MS
            // was given.
            command.numbers.push_back(words.size() == 3 ? milliseconds(2, "wait-window") : kWaitWindowMs);
        } else if (name == "orientation" || name == "sensor") {
            arguments(1, 1, name == "sensor" ? "sensor 0|90|180|270" : "orientation 0|90|180|270");
            const auto degrees = ParseInteger(words[1].text);
            if (!degrees || (*degrees != 0 && *degrees != 90 && *degrees != 180 && *degrees != 270)) {
                fail(name + ": expected 0, 90, 180 or 270, not " + Quoted(words[1].text));
            }
            command.kind = name == "sensor" ? Command::Kind::Sensor : Command::Kind::Orientation;
            command.numbers.push_back(*degrees);
        } else if (name == "scene") {
            if (words.size() < 2) fail("usage: scene FILE... | scene builtin");
            command.kind = Command::Kind::Scene;
            for (std::size_t i = 1; i < words.size(); ++i) command.files.push_back(words[i].text);
        } else if (name == "registry-set") {
            arguments(3, 3, "registry-set KEY NAME NUMBER");
            // HKLM\Software\X splits at the first backslash into root hklm and the rest. Without a
            // backslash root stays empty and fails the check below.
            const std::size_t split = words[1].text.find('\\');
            const std::string root = split == std::string::npos ? std::string() : Lower(words[1].text.substr(0, split));
            if (root != "hklm" && root != "hkcu") fail("registry-set: the key starts with HKLM\\ or HKCU\\");
            const long value = integer(3, "registry-set");
            if (value < 0 || value > 0xFFFFFFFFL) fail("registry-set: not a DWORD: " + Quoted(words[3].text));
            command.kind = Command::Kind::RegistrySet;
            command.path = words[1].text.substr(root.size() + 1);
            command.argument = words[2].text;
            command.numbers.push_back(value);
            // The second number picks the hive, so the runner need not read the text again.
            command.numbers.push_back(root == "hkcu" ? 1 : 0);
        } else if (name == "upload") {
            const std::string action = words.size() > 1 ? Lower(words[1].text) : std::string();
            if (action == "add") {
                arguments(2, 2, "upload add PATH");
                command.kind = Command::Kind::UploadAdd;
                command.path = words[2].text;
            } else if (action == "step") {
                arguments(1, 1, "upload step");
                command.kind = Command::Kind::UploadStep;
            } else {
                fail("usage: upload add PATH | upload step");
            }
        } else if (name == "gps") {
            if (words.size() == 2 && Lower(words[1].text) == "lost") {
                command.kind = Command::Kind::GpsLost;
            } else {
                arguments(2, 3, "gps LAT LON [ALT] | gps lost");
                for (std::size_t i = 1; i < words.size(); ++i) command.files.push_back(words[i].text);
                // Parsed here for the check alone; the words are what is kept, and the runner
                // parses them again without expecting a failure.
                if (!GpsReadingFrom(command.files)) {
                    fail("gps: expected latitude -90..90, longitude -180..180 and metres, not " +
                         Quoted(RestOfLine(line, words[0].end)));
                }
                command.kind = Command::Kind::Gps;
            }
        } else if (name == "exit") {
            arguments(1, 1, "exit CODE");
            command.kind = Command::Kind::Exit;
            const long code = integer(1, "exit");
            // A process status holds 8 bits: 256 would end phone-sim with 0.
            if (code < 0 || code > 255) fail("exit: code out of range (0 to 255): " + Quoted(words[1].text));
            command.numbers.push_back(code);
        } else {
            fail("unknown command " + Quoted(words[0].text));
        }
        // Reached by a line that passed its checks; a failed one has thrown, and the commands
        // gathered so far go with it.
        script.commands.push_back(std::move(command));
    }
    return script;
}

}  // namespace phone::host
