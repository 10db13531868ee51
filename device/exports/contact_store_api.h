// The platform's contact store, "pimstore.dll", as the camera uses it: the contact chooser's
// export and record, and the store's objects (an in-process server of the application class)
// with the calls that write a contact's picture.
//   HRESULT ChooseContact(CHOOSECONTACT* record)
//       shows the chooser owned by hwndOwner; S_OK with the chosen contact in oidContactID and
//       the two strings (the caller frees them with SysFreeString), else a failure code
//       (0x80004004 when the user cancels).
#pragma once

#include "platform/com.h"
#include "platform/types.h"

using CEOID = ce::DWORD;
using CEPROPID = ce::DWORD;

// The chooser's record: the platform's published fields in their order, pointers at native
// width (13 four-byte fields on the phone).
struct CHOOSECONTACT {
    ce::UINT cbSize;
    ce::HWND hwndOwner;
    ce::DWORD dwFlags;
    const ce::WCHAR* lpszRestrictContacts;
    const CEPROPID* rgpropidRequiredProperties;
    ce::UINT cRequiredProperties;
    const ce::WCHAR* lpszRequiredPropertiesText;
    const ce::WCHAR* lpszChoiceOperationalText;
    const ce::WCHAR* lpszTitle;
    CEOID oidContactID;
    ce::BSTR bstrContactName;
    CEPROPID propidSelected;
    ce::BSTR bstrPropertyValueSelected;
};
using PFN_ChooseContact = ce::HRESULT (*)(CHOOSECONTACT* record);

// The contact's picture, opened as a stream.
inline constexpr CEPROPID PIMPR_PICTURE = 0x00FF0064;

// {05058F23-20BE-11D2-8F18-0000F87A4335}
inline constexpr ce::CLSID CLSID_Application = {0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F22-20BE-11D2-8F18-0000F87A4335}
inline constexpr ce::IID IID_IPOutlookApp = {0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {FB8998D0-38F0-4D12-AC56-4EC8FCE9F3D5}
inline constexpr ce::IID IID_IItem = {0xFB8998D0, 0x38F0, 0x4D12, {0xAC, 0x56, 0x4E, 0xC8, 0xFC, 0xE9, 0xF3, 0xD5}};

class IPOutlookApp : public ce::IUnknown {
public:
    virtual ce::HRESULT Logon(ce::LONG window) = 0;
    virtual ce::HRESULT Logoff() = 0;
    // The item of the object id (a contact); the caller queries it for IItem.
    virtual ce::HRESULT GetItemFromOid(CEOID oid, ce::IUnknown** item) = 0;

protected:
    ~IPOutlookApp() = default;
};

class IItem : public ce::IUnknown {
public:
    // access: GENERIC_READ | GENERIC_WRITE for a picture that is written.
    virtual ce::HRESULT OpenProperty(CEPROPID property, ce::DWORD access, ce::IStream** stream) = 0;
    virtual ce::HRESULT Save() = 0;

protected:
    ~IItem() = default;
};
