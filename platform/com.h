// The component object model, as far as programs use it: apartments per thread, in-process
// servers created by class id (the server's module loaded by name and asked for its class
// factory through "DllGetClassObject"), the stream interface and system strings.
#pragma once

#include <cstring>

#include "platform/shell.h"  // HRESULT and the common results
#include "platform/types.h"

namespace ce {


struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};
using CLSID = GUID;
using IID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// What programs use of a stream: writing and committing.
class IStream : public IUnknown {
public:
    virtual HRESULT Write(const void* data, ULONG bytes, ULONG* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;

protected:
    ~IStream() = default;
};

// An in-process server's export "DllGetClassObject".
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

// S_OK; S_FALSE when the thread's apartment was entered already (each still needs its
// CoUninitialize); RPC_E_CHANGED_MODE for another model than the thread's.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();
// CO_E_NOTINITIALIZED outside an apartment, REGDB_E_CLASSNOTREG for a class without a server,
// the server's load failing as CLASS_E_CLASSNOTAVAILABLE, else the factory's answer.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

using BSTR = WCHAR*;
BSTR SysAllocString(const WCHAR* text);
// Null is allowed.
void SysFreeString(BSTR text);

}  // namespace ce
