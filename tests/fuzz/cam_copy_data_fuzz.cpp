// libFuzzer target: WM_COPYDATA forms sent to the camera's main window by other programs (a
// second instance's mode or command line, a picture for review, the notes program's form, any
// other number). The camera starts on the phone, takes up to four forms from the input, each a
// kind byte, a length byte and the data, and closes. A crash, a sanitizer report, a hang or a
// camera that does not end is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/camera_messages.h"
#include "host/programs.h"
#include "tests/fuzz/fuzz_phone.h"

namespace {

constexpr int kMostForms = 4;
// How long the camera may act on each form, on the phone's clock.
constexpr ce::DWORD kFormMs = 50;

struct Form {
    ce::ULONG_PTR kind;
    std::vector<std::uint8_t> data;
};

// The kind byte: 0..9 a capture kind, then the forms the window knows, then any number.
std::vector<Form> Forms(const std::uint8_t* data, std::size_t size) {
    std::vector<Form> forms;
    std::size_t at = 0;
    while (forms.size() < kMostForms && at + 2 <= size) {
        const std::uint8_t kind = data[at++] % 16;
        std::size_t length = data[at++];
        Form form;
        if (kind < 10) {
            form.kind = kind;
        } else if (kind == 10) {
            form.kind = camera::kCopyCommandLine;
        } else if (kind == 11 || kind == 12) {
            form.kind = camera::kCopyReviewPicture;
        } else if (kind == 13) {
            form.kind = camera::kCopyForeignNotes;
            length *= 4;  // past the largest the window takes
        } else if (kind == 14) {
            form.kind = camera::kCopyCaptureCommand;
        } else {
            if (at + 4 > size) break;
            form.kind = 0;
            for (int i = 3; i >= 0; --i) form.kind = form.kind << 8 | data[at + i];
            at += 4;
        }
        length = std::min(length, size - at);
        form.data.assign(data + at, data + at + length);
        at += length;
        // The size of a contact's picture, the rest zero.
        if (kind == 12) form.data.resize(camera::kContactPictureBytes);
        forms.push_back(std::move(form));
    }
    return forms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzPhone& run = fuzz::FuzzPhone::Get(&phone::host::RegisterBuiltInPrograms);
    run.Reset();
    const ce::HANDLE camera = run.StartCamera();
    const ce::HWND window = run.WaitCameraWindow(camera);
    if (!window) fuzz::Finding("the camera did not come up on the factory phone");
    for (Form& form : Forms(data, size)) {
        if (!ce::IsWindow(window)) break;
        ce::COPYDATASTRUCT copy{form.kind, static_cast<ce::DWORD>(form.data.size()),
                                form.data.empty() ? nullptr : form.data.data()};
        ce::SendMessage(window, ce::WM_COPYDATA, 0, reinterpret_cast<ce::LPARAM>(&copy));
        run.Settle(window, kFormMs);
    }
    run.EndCamera(camera, window);
    return 0;
}
