#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/com.h"
#include "platform/com/com_service.h"
#include "platform/device/device.h"
#include "platform/modules.h"

namespace ce {

namespace {

struct ClassTable {
    std::mutex mutex;
    std::map<std::string, std::u16string> servers;
};

std::string KeyOf(REFCLSID clsid) { return std::string(reinterpret_cast<const char*>(&clsid), sizeof clsid); }

// The calling thread's apartment: how often it was entered and in which model.
struct Apartment {
    int entered = 0;
    DWORD model = 0;
};
thread_local Apartment t_apartment;

}  // namespace

void RegisterInprocServer(Device& device, REFCLSID clsid, std::u16string module) {
    auto& table = device.Extension<ClassTable>();
    std::lock_guard lock(table.mutex);
    table.servers[KeyOf(clsid)] = std::move(module);
}

void UnregisterInprocServer(Device& device, REFCLSID clsid) {
    auto& table = device.Extension<ClassTable>();
    std::lock_guard lock(table.mutex);
    table.servers.erase(KeyOf(clsid));
}

HRESULT CoInitializeEx(void*, DWORD model) {
    if (t_apartment.entered > 0 && t_apartment.model != model) return RPC_E_CHANGED_MODE;
    t_apartment.model = model;
    return t_apartment.entered++ > 0 ? S_FALSE : S_OK;
}

void CoUninitialize() {
    if (t_apartment.entered > 0) --t_apartment.entered;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (t_apartment.entered == 0) return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::u16string module;
    {
        auto& table = Device::Current().Extension<ClassTable>();
        std::lock_guard lock(table.mutex);
        const auto found = table.servers.find(KeyOf(clsid));
        if (found == table.servers.end()) return REGDB_E_CLASSNOTREG;
        module = found->second;
    }
    // The server stays loaded for the objects it made, as an in-process server does.
    const HMODULE server = LoadLibrary(module.c_str());
    if (!server) return CLASS_E_CLASSNOTAVAILABLE;
    const auto getClassObject = FromFarProc<PFN_DllGetClassObject>(GetProcAddress(server, u"DllGetClassObject"));
    if (!getClassObject) {
        FreeLibrary(server);
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) {
        FreeLibrary(server);
        return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
    }
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

BSTR SysAllocString(const WCHAR* text) {
    if (!text) return nullptr;
    std::size_t n = 0;
    while (text[n]) ++n;
    auto* copy = new (std::nothrow) WCHAR[n + 1];
    if (!copy) return nullptr;
    for (std::size_t i = 0; i <= n; ++i) copy[i] = text[i];
    return copy;
}

void SysFreeString(BSTR text) { delete[] text; }

}  // namespace ce
