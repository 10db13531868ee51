/*
 * Raises errors through a per-thread chain of try frames and turns error records into text for
 * message boxes. CamLibInit has to run first, because the chain's head lives in the TLS slot it
 * allocates and texts come from the resource module it stores. CamThrow hands the exception to the
 * innermost frame that is not already handling one and throws a CamDelivery naming that frame; the
 * frame then holds the exception until Pop lets it go or a later raise replaces it.
 */
#include "foundation/cam_exception.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "foundation/cam_lib.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

constexpr int kWorkSize = 1024;  // message work buffers: 1023 characters and a terminator

bool AnyNumber(const CamErrorRecord& record) {
    return std::any_of(std::begin(record.m_nNumber), std::end(record.m_nNumber),
                       [](DWORD n) { return n != 0; });
}

std::u16string LoadText(DWORD id, int size) {
    // size counts the terminator, so at most size - 1 characters come back; a failed load yields
    // an empty string, which callers use as the sign to fall back.
    std::u16string buffer(static_cast<std::size_t>(size), u'\0');
    const int length = ce::LoadString(CamLib().resources, id, buffer.data(), size);
    buffer.resize(static_cast<std::size_t>(std::max(length, 0)));
    return buffer;
}

void StoreText(CamErrorRecord& record, const std::u16string& text) {
    const std::size_t count = std::min<std::size_t>(text.size(), CamErrorRecord::kTextSize - 1);
    std::copy_n(text.data(), count, record.m_szText);
    record.m_szText[count] = 0;
}

std::u16string NumbersLine(const CamErrorRecord& record) {
    return ce::Format(u"\n%lu:%lu:%lu:%lu", record.m_nNumber[0], record.m_nNumber[1], record.m_nNumber[2],
                      record.m_nNumber[3]);
}

}  // namespace

DWORD CamLibInit(ce::HINSTANCE instance, ce::HINSTANCE resources, ce::UINT captionId) {
    CamLibGlobals& lib = CamLib();
    lib.instance = instance;
    lib.resources = resources;
    lib.caption[0] = 0;
    if (captionId != 0) ce::LoadString(resources, captionId, lib.caption, 260);
    lib.tlsSlot = ce::TlsAlloc();
    return lib.tlsSlot;
}

CamException::CamException(DWORD messageId, DWORD n1, DWORD n2, DWORD n3, DWORD n4) {
    SetNumbers(*this, messageId, n1, n2, n3, n4);
}

void CamException::SetNumbers(CamErrorRecord& record, DWORD id, DWORD n1, DWORD n2, DWORD n3, DWORD n4) {
    record.m_nMessageId = id;
    record.m_nNumber[0] = n1;
    record.m_nNumber[1] = n2;
    record.m_nNumber[2] = n3;
    record.m_nNumber[3] = n4;
    // An empty text marks the record as not composed yet; GetMessageText builds it on first use.
    record.m_szText[0] = 0;
}

void CamException::ComposeFormatted(CamErrorRecord& record, ce::FormatArgs args) {
    std::u16string text;
    const std::u16string format = LoadText(record.m_nMessageId, kWorkSize);
    if (!format.empty()) text = ce::FormatV(format.c_str(), args);
    if (AnyNumber(record)) text += NumbersLine(record);
    // The default text is used only when there are no numbers either. ComposeFromMessage puts it
    // in before the numbers: with no resource text and numbers 5, 0, 0, 0, this function gives a
    // newline and 5:0:0:0, that one the default text followed by them.
    if (text.empty()) text = LoadText(ERR_CAM_DEFAULT, CamErrorRecord::kTextSize);
    StoreText(record, text);
}

void CamException::ComposeFromMessage(CamErrorRecord& record) {
    std::u16string text = LoadText(record.m_nMessageId, CamErrorRecord::kTextSize);
    if (text.empty()) text = LoadText(ERR_CAM_DEFAULT, CamErrorRecord::kTextSize);
    if (AnyNumber(record)) text += NumbersLine(record);
    StoreText(record, text);
}

bool CamException::GetMessageText(WCHAR* buffer, int size) {
    if (m_szText[0] == 0) ComposeFromMessage(*this);
    // A null buffer still leaves the text composed in the object.
    if (!buffer || size <= 0) return true;
    const std::size_t count = std::min<std::size_t>(ce::wcslen(m_szText), static_cast<std::size_t>(size - 1));
    std::copy_n(m_szText, count, buffer);
    buffer[count] = 0;
    return true;
}

CamException& CamException::NoMemory() {
    static CamException instance = [] {
        CamException e(ERR_CAM_NO_MEMORY);
        // Shared and not from the heap, so Pop and CamThrow must not delete it.
        e.SetAutoDelete(false);
        return e;
    }();
    return instance;
}

CamTryFrame::CamTryFrame() : m_pPrevious(Top()) { SetTop(this); }

CamTryFrame::~CamTryFrame() {
    // CamThrow may have unlinked this frame already; popping then would remove an outer frame.
    if (Top() == this) Pop();
}

void CamTryFrame::Pop() {
    CamTryFrame* top = Top();
    if (!top) return;
    SetTop(top->m_pPrevious);
    CamException* pending = std::exchange(top->m_pPending, nullptr);
    if (pending && pending->AutoDelete()) delete pending;
}

CamTryFrame* CamTryFrame::Top() { return static_cast<CamTryFrame*>(ce::TlsGetValue(CamLib().tlsSlot)); }

void CamTryFrame::SetTop(CamTryFrame* frame) { ce::TlsSetValue(CamLib().tlsSlot, frame); }

void CamThrow(CamException* exception) {
    if (!exception) {
        CamTryFrame* top = CamTryFrame::Top();
        // Null re-raises what the top frame is handling, or NoMemory if it handles nothing; a
        // failed allocation in CamThrowNew arrives here as null.
        exception = top && top->m_pPending ? top->m_pPending : &CamException::NoMemory();
    }
    while (CamTryFrame* frame = CamTryFrame::Top()) {
        if (!frame->m_pPending) {
            frame->m_pPending = exception;
            throw CamDelivery{frame};
        }
        // The frame is already handling one: it is superseded by this raise.
        CamException* older = std::exchange(frame->m_pPending, nullptr);
        // A re-raise passes the same object outward, so it must survive. With A pending in the
        // inner frame, raising B deletes A, unlinks that frame and stores B in the outer one.
        if (older != exception && older->AutoDelete()) delete older;
        CamTryFrame::SetTop(frame->m_pPrevious);
    }
    const std::u16string line =
        ce::Format(u"CamThrow: no handler for exception %lu, ending the program\r\n", exception->GetMessageId());
    ce::OutputDebugString(line.c_str());
    std::fputs(ce::WideToUtf8(line).c_str(), stderr);
    std::abort();
}

void CamThrowNew(DWORD messageId, DWORD n1, DWORD n2, DWORD n3, DWORD n4) {
    CamThrow(new (std::nothrow) CamException(messageId, n1, n2, n3, n4));
}

void CamLogUnhandled(CamException* exception) {
    ce::Log(u"Unhandled exception %lu in a thread body", exception ? exception->GetMessageId() : 0);
}

int CamShowErrorArgs(ce::HWND owner, DWORD textId, DWORD secondTextId, ce::UINT type, DWORD n1, DWORD n2,
                     DWORD n3, CamException* exception, ce::FormatArgs args) {
    if (!owner || !ce::IsWindow(owner)) owner = ce::GetActiveWindow();

    std::u16string format = LoadText(textId, 256);
    if (format.empty()) format = LoadText(ERR_CAM_DEFAULT, 256);
    if (secondTextId != 0) {
        const std::u16string second = LoadText(secondTextId, 256);
        // Joined before formatting, so placeholders in the second text take their values from args
        // too.
        if (!second.empty()) format += u"\n" + second;
    }
    // The exception's text is appended after formatting: it is never a format itself.
    std::u16string message = ce::FormatV(format.c_str(), args);
    // A zero n1 hides n2 and n3 as well.
    if (n1 != 0) message += ce::Format(u"\n%lu:%lu:%lu", n1, n2, n3);
    if (exception) {
        WCHAR text[256];
        if (exception->GetMessageText(text, 256)) message += u"\n" + std::u16string(text);
    }
    if (message.size() > kWorkSize - 1) message.resize(kWorkSize - 1);

    if (type == 0) type = ce::MB_OK | ce::MB_ICONEXCLAMATION;
    // Callers get Retry and Cancel instead of the three-button set; the icon and other flags
    // survive the mask.
    if ((type & ce::MB_TYPEMASK) == ce::MB_ABORTRETRYIGNORE) type = (type & ~ce::MB_TYPEMASK) | ce::MB_RETRYCANCEL;
    return ce::MessageBox(owner, message.c_str(), CamLib().caption, type);
}
