#include "device/contact_store.h"

#include <atomic>
#include <cstdio>

#include "platform/clock.h"
#include "platform/com/com_service.h"
#include "platform/kernel.h"
#include "platform/window.h"

namespace phone {

namespace {

ContactStore* Store() {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? &ContactStore::Of(*device) : nullptr;
}

std::string Hex(ce::DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The reference count every object of the store shares.
template <class Interface>
class Counted : public Interface {
public:
    ce::ULONG AddRef() override { return ++refs_; }
    ce::ULONG Release() override {
        const ce::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;
    ce::HRESULT Answer(void* self, bool known, void** object) {
        if (!object) return ce::E_POINTER;
        *object = known ? self : nullptr;
        if (!known) return ce::E_NOINTERFACE;
        AddRef();
        return ce::S_OK;
    }

private:
    std::atomic<ce::ULONG> refs_{1};
};

class PictureStream final : public Counted<ce::IStream> {
public:
    explicit PictureStream(CEOID contact) : contact_(contact) {}
    ce::HRESULT QueryInterface(ce::REFIID iid, void** object) override {
        return Answer(static_cast<ce::IStream*>(this), iid == ce::IID_IUnknown || iid == ce::IID_IStream, object);
    }
    ce::HRESULT Write(const void* data, ce::ULONG bytes, ce::ULONG* written) override {
        ContactStore* store = Store();
        if (written) *written = 0;
        if (!store || !store->Write(contact_, data, bytes)) return ce::E_FAIL;
        if (written) *written = bytes;
        return ce::S_OK;
    }
    ce::HRESULT Commit(ce::DWORD flags) override {
        if (ContactStore* store = Store()) store->Record("Commit " + std::to_string(flags));
        return ce::S_OK;
    }

private:
    CEOID contact_;
};

class ContactItem final : public Counted<IItem> {
public:
    explicit ContactItem(CEOID contact) : contact_(contact) {}
    ce::HRESULT QueryInterface(ce::REFIID iid, void** object) override {
        ContactStore* store = Store();
        if (iid == IID_IItem && store) {
            if (const auto failure = store->Failure(ContactStore::Step::QueryItem)) {
                if (object) *object = nullptr;
                return *failure;
            }
        }
        return Answer(static_cast<IItem*>(this), iid == ce::IID_IUnknown || iid == IID_IItem, object);
    }
    ce::HRESULT OpenProperty(CEPROPID property, ce::DWORD access, ce::IStream** stream) override {
        ContactStore* store = Store();
        if (!stream) return ce::E_POINTER;
        *stream = nullptr;
        if (!store) return ce::E_FAIL;
        store->Record("OpenProperty " + Hex(property) + " " + Hex(access));
        if (const auto failure = store->Failure(ContactStore::Step::OpenProperty)) return *failure;
        if (property != PIMPR_PICTURE) return ce::E_INVALIDARG;
        *stream = new PictureStream(contact_);
        return ce::S_OK;
    }
    ce::HRESULT Save() override {
        if (ContactStore* store = Store()) store->Record("Save");
        return ce::S_OK;
    }

private:
    CEOID contact_;
};

class OutlookApp final : public Counted<IPOutlookApp> {
public:
    ce::HRESULT QueryInterface(ce::REFIID iid, void** object) override {
        return Answer(static_cast<IPOutlookApp*>(this), iid == ce::IID_IUnknown || iid == IID_IPOutlookApp, object);
    }
    ce::HRESULT Logon(ce::LONG) override { return Step("Logon", ContactStore::Step::Logon); }
    ce::HRESULT Logoff() override {
        if (ContactStore* store = Store()) store->Record("Logoff");
        return ce::S_OK;
    }
    ce::HRESULT GetItemFromOid(CEOID oid, ce::IUnknown** item) override {
        if (!item) return ce::E_POINTER;
        *item = nullptr;
        ContactStore* store = Store();
        if (!store) return ce::E_FAIL;
        store->Record("GetItemFromOid " + std::to_string(oid));
        if (const auto failure = store->Failure(ContactStore::Step::GetItem)) return *failure;
        if (!store->HasContact(oid)) return ce::E_INVALIDARG;
        *item = static_cast<IItem*>(new ContactItem(oid));
        return ce::S_OK;
    }

private:
    static ce::HRESULT Step(const char* name, ContactStore::Step step) {
        ContactStore* store = Store();
        if (!store) return ce::E_FAIL;
        store->Record(name);
        return store->Failure(step).value_or(ce::S_OK);
    }
};

class AppFactory final : public Counted<ce::IClassFactory> {
public:
    ce::HRESULT QueryInterface(ce::REFIID iid, void** object) override {
        return Answer(static_cast<ce::IClassFactory*>(this), iid == ce::IID_IUnknown || iid == ce::IID_IClassFactory,
                      object);
    }
    ce::HRESULT CreateInstance(ce::IUnknown* outer, ce::REFIID iid, void** object) override {
        if (!object) return ce::E_POINTER;
        *object = nullptr;
        ContactStore* store = Store();
        if (!store) return ce::E_FAIL;
        if (const auto failure = store->Failure(ContactStore::Step::Create)) return *failure;
        if (outer) return ce::E_INVALIDARG;
        auto* app = new OutlookApp;
        const ce::HRESULT hr = app->QueryInterface(iid, object);
        app->Release();
        return hr;
    }
    ce::HRESULT LockServer(ce::BOOL) override { return ce::S_OK; }
};

ce::HRESULT DllGetClassObject(ce::REFCLSID clsid, ce::REFIID iid, void** object) {
    if (!object) return ce::E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_Application)) return ce::CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new AppFactory;
    const ce::HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

ce::HRESULT ChooseContact(CHOOSECONTACT* record) {
    ContactStore* store = Store();
    return store ? store->Choose(record) : ce::E_FAIL;
}

}  // namespace

CEOID ContactStore::AddContact(std::u16string name) {
    std::lock_guard lock(mutex_);
    names_[next_] = std::move(name);
    return next_++;
}

void ContactStore::SetChooserAnswer(ce::HRESULT result, CEOID chosen) {
    std::lock_guard lock(mutex_);
    answer_ = std::make_pair(result, chosen);
}

void ContactStore::SetChooserTime(ce::DWORD ms) {
    std::lock_guard lock(mutex_);
    chooserMs_ = ms;
}

void ContactStore::FailAt(Step step, ce::HRESULT result) {
    std::lock_guard lock(mutex_);
    failures_[step] = result;
}

void ContactStore::FailWrite(ce::DWORD lastError) {
    std::lock_guard lock(mutex_);
    writeError_ = lastError;
}

std::optional<std::vector<ce::BYTE>> ContactStore::Picture(CEOID contact) const {
    std::lock_guard lock(mutex_);
    const auto found = pictures_.find(contact);
    if (found == pictures_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> ContactStore::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<ce::HRESULT> ContactStore::Failure(Step step) const {
    std::lock_guard lock(mutex_);
    const auto found = failures_.find(step);
    if (found == failures_.end()) return std::nullopt;
    return found->second;
}

bool ContactStore::HasContact(CEOID contact) const {
    std::lock_guard lock(mutex_);
    return names_.count(contact) != 0;
}

bool ContactStore::Write(CEOID contact, const void* data, ce::ULONG bytes) {
    std::lock_guard lock(mutex_);
    calls_.push_back("Write " + std::to_string(bytes));
    if (writeError_) {
        ce::SetLastError(*writeError_);
        return false;
    }
    // A stream opened for writing makes a new picture.
    std::vector<ce::BYTE>& picture = pictures_[contact];
    const auto* from = static_cast<const ce::BYTE*>(data);
    picture.assign(from, from + bytes);
    return true;
}

void ContactStore::Record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

ce::HRESULT ContactStore::Choose(CHOOSECONTACT* record) {
    Record("ChooseContact");
    if (!record) return ce::E_INVALIDARG;
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &ce::DefWindowProc;
    wc.lpszClassName = kContactChooserClass;
    ce::RegisterClass(&wc);
    const ce::HWND chooser = ce::CreateWindowEx(0, kContactChooserClass, u"Choose Contact", ce::WS_VISIBLE, 0, 0, 480,
                                                800, record->hwndOwner, nullptr, nullptr, nullptr);
    ce::DWORD ms = 0;
    {
        std::lock_guard lock(mutex_);
        ms = chooserMs_;
    }
    // The chooser's own loop: the caller's timers keep running while it is up.
    const ce::DWORD start = ce::GetTickCount();
    while (chooser && ce::IsWindow(chooser) && ce::GetTickCount() - start < ms) {
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, nullptr, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
        ce::Sleep(10);
    }
    const bool closed = !chooser || !ce::IsWindow(chooser);
    if (!closed) ce::DestroyWindow(chooser);

    std::lock_guard lock(mutex_);
    ce::HRESULT result = ce::E_ABORT;
    CEOID chosen = 0;
    if (closed) {
        result = ce::E_ABORT;
    } else if (answer_) {
        std::tie(result, chosen) = *answer_;
    } else if (!names_.empty()) {
        result = ce::S_OK;
        chosen = names_.begin()->first;
    }
    if (result == ce::S_OK) {
        const auto found = names_.find(chosen);
        record->oidContactID = chosen;
        record->bstrContactName = ce::SysAllocString(found != names_.end() ? found->second.c_str() : u"");
        record->bstrPropertyValueSelected = ce::SysAllocString(u"");
    }
    return result;
}

ce::ModuleImage ContactStoreImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.Export("ChooseContact", &ChooseContact);
    image.Export("DllGetClassObject", &DllGetClassObject);
    return image;
}

void BootContactStore(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    device.modules().Register(ContactStoreImage(name));
    ce::RegisterInprocServer(device, CLSID_Application, name);
}

}  // namespace phone
