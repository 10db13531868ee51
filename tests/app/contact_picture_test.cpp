// The contact picture on the phone's contact store: the chosen contact keeps exactly the
// picture file's bytes, and every failure but the user's cancel tells the user.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/camera_messages.h"
#include "app/contact_picture.h"
#include "app/main_window.h"
#include "app/storage.h"
#include "device/contact_store.h"
#include "device/module_variants.h"
#include "platform/com.h"
#include "platform/files.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

constexpr char16_t kPicture[] = u"\\My Documents\\IMAGE_001.jpg";
constexpr char16_t kChooserValueKey[] = u"SOFTWARE\\Orlix\\Camera\\Common";

class ContactPictureTest : public CameraModesTest {
public:
    void SetUp() override {
        CameraModesTest::SetUp();
        phone::BootContactStore(device(), phone::DeviceSettings{}, phone::kContactStoreName);
    }
    phone::ContactStore& store() { return phone::ContactStore::Of(device()); }

    static std::vector<ce::BYTE> WritePicture(std::size_t bytes) {
        std::vector<ce::BYTE> data(bytes);
        for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<ce::BYTE>(i * 7 + 3);
        ce::CreateDirectory(u"\\My Documents", nullptr);
        const ce::HANDLE file = ce::CreateFile(kPicture, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ce::DWORD written = 0;
        if (bytes) ce::WriteFile(file, data.data(), static_cast<ce::DWORD>(bytes), &written, nullptr);
        ce::CloseHandle(file);
        return data;
    }
    ce::DWORD MachineDword(const char16_t* name) {
        auto [type, data] = Stored(ce::HKEY_LOCAL_MACHINE, kChooserValueKey, name);
        ce::DWORD value = 0xFFFFFFFF;
        if (type == ce::REG_DWORD && data.size() == 4) std::memcpy(&value, data.data(), 4);
        return value;
    }
};

TEST_F(ContactPictureTest, TheChosenContactKeepsExactlyThePicturesBytes) {
    for (std::size_t bytes : {std::size_t{1}, std::size_t{1001}, std::size_t{4096}, std::size_t{70003}}) {
        SCOPED_TRACE(bytes);
        InFreshCamera([&](CZuCameraApp& app) {
            store().AddContact(u"Ann");
            const CEOID bob = store().AddContact(u"Bob");
            store().SetChooserAnswer(ce::S_OK, bob);
            const std::vector<ce::BYTE> data = WritePicture(bytes);
            app.Storage().SetLastCapture(kPicture);
            EXPECT_EQ(app.ContactPicture().ChooseContact(), 1);
            EXPECT_EQ(store().Picture(bob), data);
            EXPECT_FALSE(store().Picture(1).has_value()) << "the other contact is left alone";
            EXPECT_FALSE(Posted(app.MainWindow().m_hWnd, WM_CONTACT_CHOOSER_FAILED));
            EXPECT_EQ(MachineDword(u"ContactChooser"), 0u);
            EXPECT_EQ(MachineDword(u"CallerHandle"),
                      static_cast<ce::DWORD>(reinterpret_cast<std::uintptr_t>(app.MainWindow().m_hWnd)));
            const std::vector<std::string> calls = store().Calls();
            const std::vector<std::string> want = {"ChooseContact", "Logon", "GetItemFromOid 2",
                                                   "OpenProperty 0x00FF0064 0xC0000000",
                                                   "Write " + std::to_string(bytes), "Commit 0", "Save", "Logoff"};
            EXPECT_EQ(calls, want);
            EXPECT_TRUE(Logged("[Camera-AP] : Contact chooser start "));
            EXPECT_TRUE(Logged("[Camera-AP] : Contact chooser end "));
        });
    }
}

// The user's cancel, a store without its chooser and a check alone pass silently; any other
// failure shows the box, whatever its sign.
TEST_F(ContactPictureTest, EveryFailureButTheCancelShowsTheBox) {
    struct Case {
        const char* what;
        std::function<void(ContactPictureTest&)> arrange;
        bool picture;  // the picture file is there
        bool box;
    };
    using Step = phone::ContactStore::Step;
    const Case cases[] = {
        {"the user cancels", [](ContactPictureTest& t) { t.store().SetChooserAnswer(ce::E_ABORT); }, true, false},
        {"no contact store",
         [](ContactPictureTest& t) { phone::RegisterMissingModule(t.device(), phone::kContactStoreName); }, true, false},
        {"no chooser",
         [](ContactPictureTest& t) { phone::RegisterWithoutExport(t.device(), phone::kContactStoreName, "ChooseContact"); },
         true, false},
        {"the chooser fails", [](ContactPictureTest& t) { t.store().SetChooserAnswer(ce::E_FAIL); }, true, true},
        {"the store cannot be made", [](ContactPictureTest& t) { t.store().FailAt(Step::Create, ce::E_OUTOFMEMORY); },
         true, true},
        {"the logon fails", [](ContactPictureTest& t) { t.store().FailAt(Step::Logon, ce::E_FAIL); }, true, true},
        {"no such item", [](ContactPictureTest& t) { t.store().FailAt(Step::GetItem, ce::E_INVALIDARG); }, true, true},
        {"no item interface", [](ContactPictureTest& t) { t.store().FailAt(Step::QueryItem, ce::E_NOINTERFACE); }, true,
         true},
        {"no picture property", [](ContactPictureTest& t) { t.store().FailAt(Step::OpenProperty, ce::E_FAIL); }, true,
         true},
        {"the picture file is gone", [](ContactPictureTest&) {}, false, true},
        {"the write fails", [](ContactPictureTest& t) { t.store().FailWrite(112); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InFreshCamera([&](CZuCameraApp& app) {
            const CEOID ann = store().AddContact(u"Ann");
            c.arrange(*this);
            if (c.picture) {
                WritePicture(100);
            } else {
                ce::DeleteFile(kPicture);
            }
            app.Storage().SetLastCapture(kPicture);
            EXPECT_EQ(app.ContactPicture().ChooseContact(), 1);
            EXPECT_EQ(Posted(app.MainWindow().m_hWnd, WM_CONTACT_CHOOSER_FAILED), c.box) << c.what;
            EXPECT_FALSE(store().Picture(ann).has_value());
            EXPECT_EQ(MachineDword(u"ContactChooser"), 0u);
        });
    }
}

TEST_F(ContactPictureTest, TheResultsNameTheFailure) {
    InCamera([&](CZuCameraApp& app) {
        const CEOID ann = store().AddContact(u"Ann");
        WritePicture(10);
        const ce::HWND owner = app.MainWindow().m_hWnd;
        EXPECT_EQ(CamGFunc::ChooseContactAndSetPicture(owner, nullptr, false, nullptr), 87);
        EXPECT_EQ(CamGFunc::ChooseContactAndSetPicture(owner, u"", false, nullptr), 87);
        EXPECT_EQ(CamGFunc::ChooseContactAndSetPicture(owner, kPicture, true, nullptr), 120);
        EXPECT_FALSE(store().Picture(ann).has_value()) << "a check writes nothing";
        EXPECT_EQ(CamGFunc::SetContactPicture(ann, u"\\My Documents\\none.jpg", false), 110);
        store().FailWrite(112);
        EXPECT_EQ(CamGFunc::SetContactPicture(ann, kPicture, false), 112);
        store().FailAt(phone::ContactStore::Step::Logon, ce::E_FAIL);
        EXPECT_EQ(CamGFunc::SetContactPicture(ann, kPicture, false), ce::E_FAIL);
    });
}

}  // namespace
}  // namespace camera::test
