// The contact picture: the platform's contact chooser, then the picture file's bytes written
// into the chosen contact's picture property through the contact store's objects.
#include "app/contact_picture.h"

#include <cstdint>
#include <new>

#include "app/camera_messages.h"
#include "app/main_window.h"
#include "app/storage.h"
#include "device/exports/contact_store_api.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_file.h"
#include "foundation/cam_registry.h"
#include "platform/com.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/window.h"

using namespace ce;

namespace {

constexpr const WCHAR* kContactChooserValue = u"SOFTWARE\\Orlix\\Camera\\Common\\ContactChooser";
constexpr const WCHAR* kCallerHandleValue = u"SOFTWARE\\Orlix\\Camera\\Common\\CallerHandle";
constexpr std::size_t kPathChars = 1024;
constexpr DWORD kChooserFlags = 2;
constexpr DWORD kPictureAccess = 0xC0000000;  // read and write
constexpr LONG kNoPath = 87;
constexpr LONG kCheckedOnly = 120;
constexpr LONG kCannotOpen = 110;
constexpr LONG kNoMemory = 8;

template <class T>
void ReleaseIf(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

int CamContactPicture::ChooseContact() {
    WCHAR path[kPathChars]{};
    const CamString& last = Storage().m_strLastCapture;
    for (int i = 0; i < last.Length() && i + 1 < static_cast<int>(kPathChars); ++i) path[i] = last.CharAt(i);
    const LONG result = CamGFunc::ChooseContactAndSetPicture(MainWindow().m_hWnd, path, false, nullptr);
    CamRegWriteDword(kContactChooserValue, 0, HKEY_LOCAL_MACHINE);
    // The user's cancel and a check alone are no failures; every other one loses the picture.
    if (result != 0 && result != E_ABORT && result != kCheckedOnly) {
        PostMessage(MainWindow().m_hWnd, camera::WM_CONTACT_CHOOSER_FAILED, 0, 0);
    }
    return 1;
}

LONG CamGFunc::ChooseContactAndSetPicture(HWND owner, const WCHAR* path, bool checkOnly, const WCHAR* text) {
    if (!path || !path[0]) return kNoPath;
    CHOOSECONTACT record{};
    record.cbSize = sizeof record;
    record.hwndOwner = IsWindow(owner) ? owner : nullptr;
    record.dwFlags = kChooserFlags;
    record.lpszRestrictContacts = text;

    const HMODULE store = LoadLibrary(u"pimstore.dll");
    OutputDebugString(u"[Camera-AP] : Contact chooser start \n");
    LONG result = E_ABORT;
    const auto choose = store ? FromFarProc<PFN_ChooseContact>(GetProcAddress(store, u"ChooseContact")) : nullptr;
    if (choose) {
        CamRegWriteDword(kCallerHandleValue, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(owner)),
                         HKEY_LOCAL_MACHINE);
        result = choose(&record);
    }
    OutputDebugString(u"[Camera-AP] : Contact chooser end \n");
    if (result == 0) result = SetContactPicture(record.oidContactID, path, checkOnly);
    SysFreeString(record.bstrContactName);
    SysFreeString(record.bstrPropertyValueSelected);
    if (store) FreeLibrary(store);
    return result;
}

LONG CamGFunc::SetContactPicture(DWORD contact, const WCHAR* path, bool checkOnly) {
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(entered)) return entered;
    IPOutlookApp* app = nullptr;
    IUnknown* object = nullptr;
    IItem* item = nullptr;
    IStream* stream = nullptr;
    BYTE* buffer = nullptr;
    bool loggedOn = false;
    // A call that succeeds without its object is no success.
    const auto got = [](HRESULT hr, bool there) { return FAILED(hr) ? hr : (there ? S_OK : E_FAIL); };

    LONG result = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                   reinterpret_cast<void**>(&app));
    result = got(result, app != nullptr);
    if (result == 0) {
        result = app->Logon(0);
        loggedOn = SUCCEEDED(result);
        if (loggedOn) result = 0;
    }
    if (result == 0) {
        result = app->GetItemFromOid(contact, &object);
        result = got(result, object != nullptr);
    }
    if (result == 0) {
        result = object->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
        result = got(result, item != nullptr);
    }
    if (result == 0) {
        result = item->OpenProperty(PIMPR_PICTURE, kPictureAccess, &stream);
        result = got(result, stream != nullptr);
    }
    if (result == 0 && checkOnly) result = kCheckedOnly;
    if (result == 0) {
        CamFile file;
        if (!file.Open(path, CAM_FILE_READ, nullptr)) {
            result = kCannotOpen;
        } else {
            DWORD length = 0;
            UINT read = 0;
            bool readable = true;
            CamTry(
                [&] {
                    length = file.Length();
                    buffer = new (std::nothrow) BYTE[(static_cast<std::size_t>(length) + 1 + 3) & ~std::size_t{3}];
                    if (buffer) read = file.Read(buffer, length);
                },
                [&](CamException*) { readable = false; });
            file.Close();
            if (!readable || (buffer && read != length)) {
                result = kCannotOpen;
            } else if (!buffer) {
                result = kNoMemory;
            } else {
                ULONG written = 0;
                SetLastError(0);
                const HRESULT wrote = stream->Write(buffer, length, &written);
                if (FAILED(wrote)) {
                    // The last error names the failure; without one the write's own result does.
                    const DWORD error = GetLastError();
                    result = error ? static_cast<LONG>(error) : wrote;
                } else {
                    stream->Commit(0);
                    item->Save();
                    result = 0;
                }
            }
        }
    }
    ReleaseIf(item);
    ReleaseIf(object);
    delete[] buffer;
    ReleaseIf(stream);
    if (loggedOn) app->Logoff();
    ReleaseIf(app);
    CoUninitialize();
    return result;
}
