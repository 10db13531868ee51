#include "device/requester.h"

#include <cstdint>
#include <mutex>

#include "device/exports/capture_request_api.h"
#include "platform/debug.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/text.h"
#include "platform/window.h"

namespace phone {

namespace {

constexpr ce::UINT_PTR kGiveUpTimer = 1;
constexpr ce::DWORD kLookMs = 50;
constexpr ce::DWORD kDefaultWaitMs = 60000;
constexpr int kNoAnswerExit = 255;

struct RequesterRecord {
    std::mutex mutex;
    std::vector<RequesterRun> runs;
};

// The running requester's own answer, reached by its window procedure.
struct RequesterState {
    RequesterRun run;
};

// name=value words; a value may be in double quotes.
std::vector<std::pair<std::u16string, std::u16string>> Words(const std::u16string& line) {
    std::vector<std::pair<std::u16string, std::u16string>> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == u' ') ++at;
        const std::size_t equals = line.find(u'=', at);
        if (at >= line.size() || equals == std::u16string::npos) break;
        const std::u16string name = line.substr(at, equals - at);
        at = equals + 1;
        std::u16string value;
        if (at < line.size() && line[at] == u'"') {
            const std::size_t end = line.find(u'"', at + 1);
            value = line.substr(at + 1, (end == std::u16string::npos ? line.size() : end) - at - 1);
            at = end == std::u16string::npos ? line.size() : end + 1;
        } else {
            const std::size_t end = line.find(u' ', at);
            value = line.substr(at, (end == std::u16string::npos ? line.size() : end) - at);
            at = end == std::u16string::npos ? line.size() : end;
        }
        words.emplace_back(name, value);
    }
    return words;
}

ce::DWORD Number(const std::u16string& text) {
    try {
        return static_cast<ce::DWORD>(std::stoul(ce::WideToUtf8(text), nullptr, 0));
    } catch (...) {
        return 0;
    }
}

void CopyText(ce::WCHAR* field, const std::u16string& text) {
    for (std::size_t i = 0; i + 1 < kIpcTextChars && i < text.size(); ++i) field[i] = text[i];
}

ce::LRESULT RequesterProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    if (message == ce::WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const ce::COPYDATASTRUCT*>(lParam);
        RequesterRun& run = ce::ProcessGlobal<RequesterState>().run;
        if (copy && (copy->dwData == IPC_RETURN_MSG || copy->dwData == IPC_RETURN_MSG_EX) && !run.answered) {
            run.answered = true;
            run.answerKind = static_cast<ce::DWORD>(copy->dwData);
            const auto* bytes = static_cast<const ce::BYTE*>(copy->lpData);
            if (bytes) run.answer.assign(bytes, bytes + copy->cbData);
            ce::PostQuitMessage(0);
        }
        return 1;
    }
    if (message == ce::WM_TIMER && wParam == kGiveUpTimer) {
        ce::PostQuitMessage(0);
        return 0;
    }
    return ce::DefWindowProc(window, message, wParam, lParam);
}

// The answer's result and file name, as the debug line tells them.
void TellAnswer(const RequesterRun& run) {
    if (!run.answered) {
        ce::OutputDebugString(u"CaptureRequester: no answer\n");
        return;
    }
    const std::size_t header = run.answerKind == IPC_RETURN_MSG_EX ? kIpcReturnExHeaderBytes : kIpcReturnHeaderBytes;
    const std::size_t resultAt = run.answerKind == IPC_RETURN_MSG_EX ? 4 : 0;
    const ce::DWORD result = run.answer.size() >= header ? ipc_wire::GetDword(run.answer.data(), resultAt) : 0xFFFFFFFF;
    std::u16string file;
    for (std::size_t i = header; i + 1 < run.answer.size(); i += 2) {
        const auto c = static_cast<char16_t>(run.answer[i] | (run.answer[i + 1] << 8));
        if (c == 0) break;
        file += c;
    }
    ce::OutputDebugString(ce::Format(u"CaptureRequester: answer %u, %u bytes, result %u, file %s\n", run.answerKind,
                                     static_cast<ce::DWORD>(run.answer.size()), result, file.c_str())
                              .c_str());
}

void WriteAnswer(const std::u16string& path, const RequesterRun& run) {
    if (path.empty() || !run.answered) return;
    const ce::HANDLE file = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    if (file == ce::INVALID_HANDLE_VALUE) return;
    ce::DWORD written = 0;
    ce::WriteFile(file, run.answer.data(), static_cast<ce::DWORD>(run.answer.size()), &written, nullptr);
    ce::CloseHandle(file);
}

int RequesterMain(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR commandLine, int) {
    RequesterRun& run = ce::ProcessGlobal<RequesterState>().run;
    run.commandLine = commandLine ? commandLine : u"";

    IPC_REQUIRE_DATA request{};
    request.nFileType = 2;
    request.nResolution = 64;
    std::size_t size = kIpcRequireFullBytes;
    bool cbSizeGiven = false;
    ce::DWORD waitMs = kDefaultWaitMs;
    std::u16string out;
    for (const auto& [name, value] : Words(run.commandLine)) {
        if (name == u"size") size = Number(value);
        else if (name == u"cbsize") request.cbSize = Number(value), cbSizeGiven = true;
        else if (name == u"kind") request.nDestinationMode = Number(value);
        else if (name == u"type") request.nFileType = Number(value);
        else if (name == u"orientation") request.nOrientation = Number(value);
        else if (name == u"resolution") request.nResolution = Number(value);
        else if (name == u"limit") request.dwVideoLimitSize = Number(value);
        else if (name == u"data") request.nDataType = Number(value);
        else if (name == u"allow") request.dwAllowChangeParams = Number(value);
        else if (name == u"flag") request.dwCaptureFlag = Number(value);
        else if (name == u"quality") request.bJpegQuality = static_cast<ce::BYTE>(Number(value));
        else if (name == u"folder") CopyText(request.szSaveFolder, value);
        else if (name == u"title") CopyText(request.szCameraTitle, value);
        else if (name == u"file") CopyText(request.szFilename, value);
        else if (name == u"wait") waitMs = Number(value);
        else if (name == u"out") out = value;
    }
    if (!cbSizeGiven) request.cbSize = static_cast<ce::DWORD>(size);

    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &RequesterProc;
    wc.hInstance = instance;
    wc.lpszClassName = kRequesterClass;
    ce::RegisterClass(&wc);
    const ce::HWND window =
        ce::CreateWindowEx(0, kRequesterClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    request.hWndToNotify = static_cast<ce::DWORD>(reinterpret_cast<std::uintptr_t>(window));

    ce::HWND agent = nullptr;
    for (ce::DWORD waited = 0; !(agent = ce::FindWindow(u"ZUCW_AGENT", nullptr)) && waited < waitMs; waited += kLookMs) {
        ce::Sleep(kLookMs);
    }
    // Any size is sent as asked: a test may send one the camera refuses.
    const std::size_t encoded = size == kIpcRequireShortBytes || size == kIpcRequireExBytes ? size : kIpcRequireFullBytes;
    std::vector<ce::BYTE> bytes = ipc_wire::EncodeRequest(request, encoded);
    bytes.resize(size, 0);
    const ce::DWORD kind = size == kIpcRequireShortBytes ? IPC_REQUIRE_MSG : IPC_REQUIRE_MSG_EX;
    ce::COPYDATASTRUCT copy{kind, static_cast<ce::DWORD>(bytes.size()), bytes.data()};
    run.sentBytes = static_cast<ce::DWORD>(bytes.size());
    run.taken = agent ? ce::SendMessage(agent, ce::WM_COPYDATA, 0, reinterpret_cast<ce::LPARAM>(&copy)) : 0;
    ce::OutputDebugString(ce::Format(u"CaptureRequester: sent %u bytes of %u, taken %d\n", run.sentBytes, kind,
                                     static_cast<int>(run.taken))
                              .c_str());

    if (run.taken) {
        ce::SetTimer(window, kGiveUpTimer, waitMs, nullptr);
        ce::MSG msg{};
        while (ce::GetMessage(&msg, nullptr, 0, 0) == 1) {
            ce::TranslateMessage(&msg);
            ce::DispatchMessage(&msg);
        }
        ce::KillTimer(window, kGiveUpTimer);
    }
    ce::DestroyWindow(window);
    TellAnswer(run);
    WriteAnswer(out, run);

    auto& record = ce::Device::Current().Extension<RequesterRecord>();
    {
        std::lock_guard lock(record.mutex);
        record.runs.push_back(run);
    }
    if (!run.answered) return kNoAnswerExit;
    const std::size_t resultAt = run.answerKind == IPC_RETURN_MSG_EX ? 4 : 0;
    return run.answer.size() >= resultAt + 4 ? static_cast<int>(ipc_wire::GetDword(run.answer.data(), resultAt))
                                             : kNoAnswerExit;
}

}  // namespace

void RegisterRequester(ce::Device& device, const ce::WCHAR* path) { device.processes().Register(path, &RequesterMain); }

std::vector<RequesterRun> RequesterRuns(ce::Device& device) {
    auto& record = device.Extension<RequesterRecord>();
    std::lock_guard lock(record.mutex);
    return record.runs;
}

}  // namespace phone
