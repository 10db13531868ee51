// The platform's contact store, "pimstore.dll": a contact list whose picture property keeps the
// bytes written into it, the contact chooser (a window of class "MSContactChooser" owned by the
// caller's window while it runs, then the test's answer) and the store's application class.
//
// For tests: AddContact, SetChooserAnswer, FailAt and FailWrite steer it; Picture reads a
// contact's picture back; RegisterWithoutExport and RegisterMissingModule
// (device/module_variants.h) take an export or the library away.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/device_ini.h"
#include "device/exports/contact_store_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kContactStoreName = u"pimstore.dll";
inline constexpr const ce::WCHAR* kContactChooserClass = u"MSContactChooser";

class ContactStore {
public:
    // The steps of the store that a test can make fail.
    enum class Step { Create, Logon, GetItem, QueryItem, OpenProperty };

    static ContactStore& Of(ce::Device& device) { return device.Extension<ContactStore>(); }

    CEOID AddContact(std::u16string name);
    // What the next choice answers: the result and, with S_OK, the contact chosen. Unless set,
    // the first contact is chosen (E_ABORT, the user's cancel, without one).
    void SetChooserAnswer(ce::HRESULT result, CEOID chosen = 0);
    // How long the chooser stays up, on the phone's clock (300 ms unless set).
    void SetChooserTime(ce::DWORD ms);
    void FailAt(Step step, ce::HRESULT result);
    // Writing the picture fails with this last error.
    void FailWrite(ce::DWORD lastError);
    // The contact's picture as written; nullopt for no such contact or no picture.
    std::optional<std::vector<ce::BYTE>> Picture(CEOID contact) const;
    // The calls in order ("ChooseContact", "Logon", "GetItemFromOid 1", "OpenProperty 0x00FF0064
    // 0xC0000000", "Write 1234", "Commit 0", "Save", "Logoff"...).
    std::vector<std::string> Calls() const;

    // The bodies behind the exports and objects.
    ce::HRESULT Choose(CHOOSECONTACT* record);
    std::optional<ce::HRESULT> Failure(Step step) const;
    bool HasContact(CEOID contact) const;
    // The bytes written; false with the last error set when the write is to fail.
    bool Write(CEOID contact, const void* data, ce::ULONG bytes);
    void Record(std::string call);

private:
    mutable std::mutex mutex_;
    std::map<CEOID, std::u16string> names_;
    std::map<CEOID, std::vector<ce::BYTE>> pictures_;
    std::map<Step, ce::HRESULT> failures_;
    std::optional<std::pair<ce::HRESULT, CEOID>> answer_;
    std::optional<ce::DWORD> writeError_;
    ce::DWORD chooserMs_ = 300;
    CEOID next_ = 1;
    std::vector<std::string> calls_;
};

ce::ModuleImage ContactStoreImage(const ce::WCHAR* name);
// The store's line of the boot table: the module and its application class.
void BootContactStore(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
