// The picture theme's templates: the list and its search (on its own thread and by the
// template folder's notifications), the check of a template file, and loading and freeing the
// current template. Everything but the search runs on the window thread.
#include "app/picture_theme.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/storage.h"
#include "capture/cam_pixels.h"
#include "capture/orlix_vo_color_conv.h"
#include "display/osd_menu.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_gif_decoder.h"
#include "foundation/cam_image.h"
#include "foundation/cam_path.h"
#include "foundation/cam_stream.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/modules.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Both StartSearchTemplateThread and WaitSearchTemplateThread apply this priority, so a search is
// at this level when it starts and while the window thread waits for it.
constexpr int kSearchPriority = 3;
constexpr UINT kBuiltInResource = 1221;
constexpr const WCHAR* kBuiltInFile = u"\\Windows\\Default-Template.gif";
constexpr DWORD kNoTemplate = 30019;
constexpr UINT kLoadFailedText = 30035;
// This caps what FillMenuTemplates hands to the menu. The list itself may hold more entries, and
// NextTemplate still steps through all of them.
constexpr int kMaxMenuTemplates = 16;

// (w, h) as the sensor lies: unchanged when bits 0..1 of the self-timer word are 1.
CamSize OrientedSize(const CZuCameraApp& app, LONG w, LONG h) {
    // Any other value of the two bits swaps the sides. For example 480 x 640 stays as it is when
    // the bits are 1 and becomes 640 x 480 otherwise.
    return (app.Modes().m_dwSelfTimer & 0x3) == 1 ? CamSize(w, h) : CamSize(h, w);
}

CamSize PreviewSize(const CZuCameraApp& app) {
    return OrientedSize(app, app.Estimates().m_rcPreview.Width(), app.Estimates().m_rcPreview.Height());
}

// Both orientations of a size give the same code, and the codes grow with the area, which is why
// callers may compare a code with the largest allowed one by a plain "greater than". Zero means
// the area is none of the three sizes, and ValidateTemplate refuses it.
DWORD SizeCodeOfArea(LONG w, LONG h) {
    if ((w == 160 && h == 120) || (w == 120 && h == 160)) return 4;
    if ((w == 320 && h == 240) || (w == 240 && h == 320)) return 16;
    if ((w == 640 && h == 480) || (w == 480 && h == 640)) return 64;
    return 0;
}

// Case is ignored because Windows file names are not case-sensitive. The tests for the built-in
// template use the case-sensitive Compare instead.
bool SameText(const CamString& a, const CamString& b) { return a.CompareNoCase(b.CStr()) == 0; }

CamString BuiltInName() {
    CamString text;
    text.LoadString(IDS_FRAME_FILE);
    return text;
}

// A critical section held for the object's life, when there is one.
class SectionLock {
public:
    // The ready flag is copied into held_ so that the destructor leaves the section exactly when
    // the constructor entered it, even if the caller's flag changes in between.
    explicit SectionLock(CRITICAL_SECTION& section, bool ready = true) : section_(section), held_(ready) {
        if (held_) EnterCriticalSection(&section_);
    }
    ~SectionLock() {
        if (held_) LeaveCriticalSection(&section_);
    }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CRITICAL_SECTION& section_;
    bool held_;
};

// m_csPreview while the window made it.
class PreviewLock : public SectionLock {
public:
    // Before the window has made its critical section the flag is 0 and this object does nothing,
    // so code that also runs early can use it without a separate test.
    explicit PreviewLock(CamMainWindow& window) : SectionLock(window.m_csPreview, window.m_bPreviewLockReady != 0) {}
};

// The frames of a decoded template, freed with the holder.
struct DecodedFrames {
    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    // The count in info is the length of the frames array being freed, so info must not be changed
    // once the loader has filled it.
    ~DecodedFrames() { CamFreeDecodeTargets(frames, info.m_nFrameCount); }
    // Null stands for an index out of range, a frame that was not made and a frame without pixels
    // alike, so a caller needs one test before using the bitmap.
    CamDibBitmap* Bitmap(int i) const {
        if (!frames || i < 0 || i >= info.m_nFrameCount || !frames[i] || frames[i]->m_Bitmap.IsEmpty()) return nullptr;
        return &frames[i]->m_Bitmap;
    }
};

// Every frame of the GIF at its own size, clipped to the GIF's picture.
void DecodeTemplate(CamStream* stream, DecodedFrames& decoded) {
    // The stream is read twice: first for the header alone, to check the size, then from the start
    // for the frames. The probe sits in its own scope and is gone before the stream is rewound.
    CamImageHeader header;
    {
        CamGifDecoder probe;
        probe.LoadHeader(stream, &header);
    }
    // A picture larger than the largest capture is refused before anything is made for it.
    if (header.m_nWidth <= 0 || header.m_nHeight <= 0 || header.m_nWidth > CamPictureTheme::kMaxTemplateSide ||
        header.m_nHeight > CamPictureTheme::kMaxTemplateSide)
        CamThrowNew(ERR_CAM_BAD_GIF);
    // Reading the header moved the stream, and the loader has to find the GIF's beginning again.
    stream->SeekToBegin();
    const CamRect picture(0, 0, header.m_nWidth, header.m_nHeight);
    CamImageLoader loader;
    loader.LoadBitmapClipped(stream, &decoded.info, &decoded.frames, &picture, nullptr);
}

// Frame 0's palette indexes as blue, green, red bytes into the template picture, inside both.
void ConvertPicture(const CamDibBitmap& frame, const CamRect& at, CamDIB& dib, CamSize size) {
    if (!frame.m_pPalette) CamThrowNew(ERR_CAM_NO_MEMORY);
    // nPadding counts pixels, not bytes, so it is added before the multiplication by 3. A width of
    // 638 with a padding of 2 gives rows of 1920 bytes.
    const int dibStride = (size.cx + dib.nPadding) * 3;
    auto* out = static_cast<BYTE*>(dib.pBits);
    // The frame is cut at the picture's right and bottom edges: in a picture 640 wide, a frame
    // placed at left 600 writes 40 columns at most. The left and top of the rectangle must not be
    // negative. A width or height that comes out negative simply skips the loops.
    const int width = std::min<int>(frame.m_nWidth, size.cx - at.left);
    const int height = std::min<int>(frame.m_nHeight, size.cy - at.top);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = frame.m_pBits + static_cast<std::size_t>(y) * frame.Stride();
        BYTE* dest = out + static_cast<std::size_t>(at.top + y) * dibStride + static_cast<std::size_t>(at.left) * 3;
        for (int x = 0; x < width; ++x) {
            const PALETTEENTRY& c = frame.m_pPalette->palPalEntry[row[x]];
            dest[x * 3] = c.peBlue;
            dest[x * 3 + 1] = c.peGreen;
            dest[x * 3 + 2] = c.peRed;
        }
    }
}

}  // namespace

CamPictureTheme::CamPictureTheme(CZuCameraApp& app) : CamArea(app) { InitializeCriticalSection(&m_csTemplates); }

// A running search is told to stop and then waited for before anything is destroyed, because it
// locks m_csTemplates and writes the list. Deleting the critical section first would pull it away
// from under that thread.
CamPictureTheme::~CamPictureTheme() {
    if (m_htSearchTemplate) {
        Modes().SetStopTemplateSearch(1);
        WaitForSingleObject(m_htSearchTemplate, INFINITE);
        CloseHandle(m_htSearchTemplate);
    }
    CamGFunc::DeleteDIB(&m_dibTemplate);
    DeleteCriticalSection(&m_csTemplates);
}

// ---------------------------------------------------------------------------------------------
// The list

DWORD CamPictureTheme::MaxTemplateSize() const {
    const int index = Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE);
    if (index == kNoProfileOfKind) return 0;
    const int camera = Modes().ActiveCamera();
    // A camera number outside 0..2 has no entry in dwSupportedSizes, so it counts as offering no
    // size instead of being used as an index.
    const DWORD offered = camera >= 0 && camera <= 2 ? Settings().m_profiles[index].dwSupportedSizes[camera] : 0;
    // The codes are tried from the largest down, so the first bit found is the answer. With 16 and
    // 4 offered, 64 misses and 16 is returned. With none offered the result is 0, which makes
    // every valid template too large.
    for (DWORD code : {64u, 16u, 4u})
        if (offered & code) return code;
    return 0;
}

// The lock covers just this read, so the count may be out of date once it is returned. TemplateAt
// checks its index again for that reason.
int CamPictureTheme::TemplateCount() const {
    SectionLock lock(m_csTemplates);
    return static_cast<int>(m_aTemplates.size());
}

// The entry is returned by value, so the caller can go on using it after the lock is released and
// the list has changed. An index out of range gives a default entry.
CTemplateEntry CamPictureTheme::TemplateAt(int index) const {
    SectionLock lock(m_csTemplates);
    if (index < 0 || index >= static_cast<int>(m_aTemplates.size())) return {};
    return m_aTemplates[static_cast<std::size_t>(index)];
}

// A valid template has at least two frames. Frame 1 is the area for the camera picture and must
// lie wholly inside the GIF, and each later frame is a hole that must lie inside frame 1. The
// three outputs are written on success alone. Both the search thread and the window thread come
// through here.
bool CamPictureTheme::ValidateTemplate(const WCHAR* path, float* scaleX, float* scaleY, DWORD* sizeCode) {
    if (!path || !CamFileExists(path)) return false;
    const CamSize reference = OrientedSize(App(), 480, 640);
    // The returns inside the lambda leave just the lambda, so this flag carries the verdict out.
    // It stays false on every early return and when an exception is caught.
    bool ok = false;
    CamTry(
        [&] {
            CamMappedFileStream stream;
            stream.Open(path);
            CamGifDecoder decoder;
            CamImageHeader header;
            decoder.Open(&stream, &header);
            // A picture larger than the largest capture is no template of this phone.
            if (header.m_nFrameCount < 2 || header.m_nWidth <= 0 || header.m_nHeight <= 0 ||
                header.m_nWidth > kMaxTemplateSide || header.m_nHeight > kMaxTemplateSide) {
                decoder.Close();
                return;
            }
            const CamRect picture(0, 0, header.m_nWidth, header.m_nHeight);
            CamFrameInfo area;
            decoder.ReadFrameInfo(&stream, &area, 1);
            const CamRect r1 = area.m_rcFrame;
            CamRect inside;
            // The intersection equals r1 only when no part of r1 sticks out of the picture.
            // Intersect failing covers an empty frame 1.
            bool fits = inside.Intersect(r1, picture) && inside == r1;
            for (int i = 2; fits && i < header.m_nFrameCount; ++i) {
                CamFrameInfo hole;
                decoder.ReadFrameInfo(&stream, &hole, i);
                CamRect both;
                // If the hole lies inside r1, joining the two leaves r1 unchanged. An empty
                // rectangle could pass that test as well, so emptiness is checked separately.
                both.Union(hole.m_rcFrame, r1);
                fits = both == r1 && !ce::IsRectEmpty(&hole.m_rcFrame);
            }
            decoder.Close();
            if (!fits) return;
            const float sx = static_cast<float>(r1.Width()) / static_cast<float>(reference.cx);
            const float sy = static_cast<float>(r1.Height()) / static_cast<float>(reference.cy);
            // The scale must be the same both ways. Against a reference of 640 x 480, an area of
            // 320 x 240 gives 0.5 and 0.5 and passes with code 16. An area of 480 x 640 gives 0.75
            // and about 1.33 and is refused here, although SizeCodeOfArea would know its size.
            if (sx != sy) return;
            const DWORD code = SizeCodeOfArea(r1.Width(), r1.Height());
            if (code == 0 || sx == 0 || sy == 0) return;
            *scaleX = sx;
            *scaleY = sy;
            *sizeCode = code;
            ok = true;
        },
        [](CamException*) {});
    return ok;
}

// Appends the folder's valid templates to the caller's list and returns how many it added. The
// list, found and index run on from one folder to the next, so index is a position in the whole
// list.
int CamPictureTheme::SearchFolder(const CamString& folder, DWORD maxSize, std::vector<CTemplateEntry>& list,
                                  bool& found, int& index) {
    int counted = 0;
    WIN32_FIND_DATA data{};
    const CamString prefix = CamPathAddSlash(folder.CStr());
    HANDLE find = FindFirstFile((prefix + u"*.gif").CStr(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        // The flag is looked at before each file, so a stop request waits for one validation at
        // most. The loop is left by break so that the find handle is still closed.
        if (Modes().m_bStopTemplateSearch) break;
        // In a do-while loop, continue goes on to the condition, so FindNextFile still moves to
        // the next entry.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        float sx = 0, sy = 0;
        DWORD code = 0;
        const CamString file(data.cFileName);
        if (!ValidateTemplate((prefix + file).CStr(), &sx, &sy, &code) || code > maxSize) continue;
        ++counted;
        list.push_back({folder, file, sx, sy, code});
        // The match is by file name alone. If a later folder holds the same name, its entry takes
        // over index.
        if (SameText(file, Settings().m_strFrameFile)) {
            found = true;
            index = static_cast<int>(list.size()) - 1;
        }
    } while (FindNextFile(find, &data));
    FindClose(find);
    return counted;
}

// The new list is built in a local vector and moved into place at the end. The lock is therefore
// not held during the slow file work, and other threads see either an empty list or the finished
// one.
bool CamPictureTheme::SearchTemplates() {
    {
        SectionLock lock(m_csTemplates);
        m_aTemplates.clear();
    }
    const CamString builtIn = BuiltInName();
    if (Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE) == kNoProfileOfKind) {
        Commands().SetTemplateIndex(0);
        Settings().SetFrameFile(builtIn);
        return false;
    }
    const DWORD maxSize = MaxTemplateSize();
    std::vector<CTemplateEntry> list;
    // The built-in template has size code 64, so it is listed only where that size is offered. It
    // then takes position 0, ahead of the files found.
    if (maxSize >= 64) {
        const CamSize preview = PreviewSize(App());
        // The scale is the capture size over the preview size: a preview of 320 x 240 gives 2 both
        // ways. The lower bound of 1 prevents a division by zero while the preview has no size.
        list.push_back({Settings().m_strDefTemplateFolder, builtIn,
                        640.0f / static_cast<float>(std::max<LONG>(preview.cx, 1)),
                        480.0f / static_cast<float>(std::max<LONG>(preview.cy, 1)), 64});
    }
    bool found = false;
    int index = 0;
    // The built-in entry is not included in this count, so the method returns false when no
    // template file was found, even though the list may not be empty.
    int counted = SearchFolder(Settings().m_strDefTemplateFolder, maxSize, list, found, index);
    if (CamBits(Settings().m_prefs.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3) & 1) {
        CStorageList storages;
        storages.Enumerate();
        // Storage 0 is skipped, and the default folder without a storage name was searched above.
        // The folder is appended to the name with nothing in between, so its text has to begin
        // with a backslash.
        for (int k = 1; k < storages.Count() && !Modes().m_bStopTemplateSearch; ++k) {
            counted += SearchFolder(CamString(u"\\") + storages.GetName(k) + Settings().m_strDefTemplateFolder,
                                    maxSize, list, found, index);
        }
    }
    {
        SectionLock lock(m_csTemplates);
        m_aTemplates = std::move(list);
    }
    // When the frame file chosen in the settings turned up in no folder, the choice falls back to
    // index 0 and the built-in name. Otherwise the index is set to where the file now stands in
    // the new list.
    if (!found) {
        Commands().SetTemplateIndex(0);
        Settings().SetFrameFile(builtIn);
    } else {
        Commands().SetTemplateIndex(index);
    }
    if (counted == 0) Settings().SetFrameFile(builtIn);
    return counted > 0;
}

DWORD CamPictureTheme::SearchTemplateThread(void* object) {
    CZuCameraApp& app = *static_cast<CZuCameraApp*>(object);
    Log(u"Enter SearchTemplate Thread");
    // The flag is down while the search runs and goes up afterwards whatever the search returned,
    // so an empty or stopped search also counts as done.
    app.Commands().SetTemplatesSearched(0);
    CamRunGuarded([&app] { return app.PictureTheme().SearchTemplates() ? DWORD{1} : DWORD{0}; }, 0);
    app.Commands().SetTemplatesSearched(1);
    Log(u"Leave SearchTemplate Thread");
    return 1;
}

// Returns true when a search is running, is already done or was started now, and false only when
// the thread could not be created.
bool CamPictureTheme::StartSearchTemplateThread() {
    if (m_htSearchTemplate) {
        // A timeout of 0 makes this a poll: a thread that is still running is left alone, and the
        // handle of a finished one is closed so that it does not leak.
        if (WaitForSingleObject(m_htSearchTemplate, 0) != WAIT_OBJECT_0) return true;
        CloseHandle(m_htSearchTemplate);
        m_htSearchTemplate = nullptr;
    }
    // Read only with no search running: the search writes it.
    if (Commands().m_bTemplatesSearched) return true;
    // ClearTemplateList leaves the stop flag set. Without this reset the new thread would give up
    // at its first file.
    Modes().SetStopTemplateSearch(0);
    // The thread is created suspended so that its priority is in place before its first
    // instruction runs.
    m_htSearchTemplate =
        CreateThread(nullptr, 0, &CamPictureTheme::SearchTemplateThread, &App(), CREATE_SUSPENDED, nullptr);
    if (!m_htSearchTemplate) return false;
    SetThreadPriority(m_htSearchTemplate, kSearchPriority);
    ResumeThread(m_htSearchTemplate);
    return true;
}

// Waits for the search to finish and does not ask it to stop; a caller who wants it cut short sets
// the stop flag first. Never call this while holding m_csTemplates: the search needs that lock to
// put its list in place, and both threads would wait forever. Afterwards the handle is null, so a
// second call returns at once.
void CamPictureTheme::WaitSearchTemplateThread() {
    if (!m_htSearchTemplate) return;
    SetThreadPriority(m_htSearchTemplate, kSearchPriority);
    WaitForSingleObject(m_htSearchTemplate, INFINITE);
    CloseHandle(m_htSearchTemplate);
    m_htSearchTemplate = nullptr;
}

// The thread has to be gone before the list is cleared, or its finished list could be moved in
// afterwards.
void CamPictureTheme::ClearTemplateList() {
    Modes().SetStopTemplateSearch(1);
    WaitSearchTemplateThread();
    SectionLock lock(m_csTemplates);
    m_aTemplates.clear();
}

void CamPictureTheme::OnTemplateFileAdded(const WCHAR* path) {
    if (!path || !path[0]) return;
    const CamString folder = CamPathDirectory(path, 1);
    // Notifications for other folders and other file types are dropped here, before the costlier
    // work of opening the GIF.
    if (!SameText(folder, Settings().m_strTemplateFolder) || CamPathExtension(path).CompareNoCase(u"gif") != 0) return;
    float sx = 0, sy = 0;
    DWORD code = 0;
    if (!ValidateTemplate(path, &sx, &sy, &code)) return;
    if (Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE) == kNoProfileOfKind || code > MaxTemplateSize()) return;
    // A search still running would replace the whole list when it ends, and an entry added now
    // would be lost. The wait comes before the lock is taken because the search needs the same
    // lock.
    WaitSearchTemplateThread();
    const bool cards = (CamBits(Settings().m_prefs.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3) & 1) != 0;
    // With the location setting's lowest bit clear, SearchTemplates does not look on other
    // storages, so a file on a card is not added here either.
    if (!cards && CamGFunc::IsStorageCardPath(path)) return;
    const CamString file = CamPathFileName(path);
    SectionLock lock(m_csTemplates);
    // A file written again is the same template: its entry is brought up to date.
    for (CTemplateEntry& entry : m_aTemplates) {
        if (SameText(entry.strFolder, folder) && SameText(entry.strFile, file)) {
            entry = {folder, file, sx, sy, code};
            return;
        }
    }
    // New entries go to the end, so the positions of the existing ones do not change.
    m_aTemplates.push_back({folder, file, sx, sy, code});
}

void CamPictureTheme::OnTemplateFileRemoved(const WCHAR* path) {
    if (!path || !path[0]) return;
    const CamString folder = CamPathDirectory(path, 1);
    if (!SameText(folder, Settings().m_strTemplateFolder) || CamPathExtension(path).CompareNoCase(u"gif") != 0) return;
    // The file can no longer be opened and checked, so its entry is found by folder and name. The
    // wait is needed here too, because a search that saw the file before its removal would bring
    // the entry back.
    WaitSearchTemplateThread();
    const CamString file = CamPathFileName(path);
    SectionLock lock(m_csTemplates);
    const auto it = std::find_if(m_aTemplates.begin(), m_aTemplates.end(), [&](const CTemplateEntry& entry) {
        return SameText(entry.strFolder, folder) && SameText(entry.strFile, file);
    });
    if (it != m_aTemplates.end()) m_aTemplates.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Choosing a template

int CamPictureTheme::NextTemplate() {
    const int count = TemplateCount();
    if (Settings().CurrentKind() != CAPTYPE_TEMPLATE || count == 0) return 0;
    // The clamp makes the modulo safe for any stored index. With 3 templates, 1 goes to 2, 2 goes
    // to 3 and wraps to 0, and a stale 7 is clamped to 3 and also wraps to 0. The -1 that
    // ChooseTemplate can store leads to 0.
    const int next = std::clamp<int>(Commands().m_nTemplateIndex + 1, 0, count) % count;
    Commands().SetTemplateIndex(next);
    Settings().SetFrameFile(TemplateAt(next).strFile);
    // Tells LoadCaptureTemplate to take folder, scale and size from the list entry instead of
    // validating the file again.
    m_bTakeListChoice = 1;
    {
        // The lock spans both the freeing and the loading, so another holder of it never meets a
        // half-built template. It is released before the preview is entered again.
        PreviewLock lock(MainWindow());
        FreeTemplates();
        LoadTemplateSize();
        Commands().HeldPaint([&] {
            SettingCyclers().ChangeResolution(0, 0);
            SettingCyclers().SetZoom(0, 0, 1);
            Estimates().UpdateRemainInfo();
        });
    }
    Modes().ReEnterPreview(1, 1);
    return 0;
}

// Loads the template and then writes its size code into the current profile for the active camera
// and into the preferences, so the capture size follows the template. If loading fails, neither of
// those two is written here.
bool CamPictureTheme::LoadTemplateSize() {
    if (!LoadCaptureTemplate()) return false;
    const int profile = Settings().Profile();
    const int camera = Modes().ActiveCamera();
    if (profile >= 0 && profile < kMaxProfiles && camera >= 0 && camera <= 2)
        Settings().EditProfile(profile).dwSizeCode[camera] = m_dwTemplateSize;
    Settings().EditPrefs().wStillSizeCode = static_cast<WORD>(m_dwTemplateSize);
    return true;
}

// The frame file in the settings is untouched, so the same template is loaded again. Unless a list
// choice is pending, LoadCaptureTemplate validates the file anew, which restores the scale and
// size that FreeTemplates cleared.
void CamPictureTheme::ReloadCaptureTemplate() {
    PreviewLock lock(MainWindow());
    FreeTemplates();
    LoadTemplateSize();
}

// Nothing is loaded here: true means that the caller still has to run NextTemplate. Choosing
// template 0 stores -1, which NextTemplate turns into 0. A template with the current file name is
// not chosen again.
bool CamPictureTheme::ChooseTemplate(int index) {
    const int count = TemplateCount();
    if (index < 0 || index >= count) return false;
    if (SameText(TemplateAt(index).strFile, Settings().m_strFrameFile)) return false;
    // The step to the next one lands on the chosen template.
    Commands().SetTemplateIndex(index - 1);
    return true;
}

void CamPictureTheme::FillMenuTemplates() {
    CZuOSDMenu* menu = Commands().m_pMenu;
    if (!menu) return;
    std::vector<CamString> titles;
    std::vector<DWORD> sizes;
    int offCard = 0;
    // Stays 0, the first row, if none of the listed entries is the current frame file.
    DWORD current = 0;
    {
        // Titles and sizes are copied out under the lock, and the menu is filled after it is
        // released, so no menu code runs with the list locked.
        SectionLock lock(m_csTemplates);
        const int count = std::min<int>(kMaxMenuTemplates, static_cast<int>(m_aTemplates.size()));
        for (int i = 0; i < count; ++i) {
            const CTemplateEntry& entry = m_aTemplates[static_cast<std::size_t>(i)];
            titles.push_back(CamPathFileTitle(entry.strFile.CStr()));
            sizes.push_back(entry.dwSizeCode);
            if (SameText(entry.strFile, Settings().m_strFrameFile)) current = static_cast<DWORD>(i);
            if (!CamGFunc::IsStorageCardPath(entry.strFolder.CStr())) ++offCard;
        }
    }
    // The array starts out zeroed and at most kMenuNameChars - 1 characters are copied into a row,
    // so each name stays terminated even when it is cut. At least one row is made, so the pointer
    // is valid for an empty list.
    const auto names = std::make_unique<WCHAR[][kMenuNameChars]>(std::max<std::size_t>(titles.size(), 1));
    for (std::size_t i = 0; i < titles.size(); ++i) {
        std::copy_n(titles[i].CStr(), std::min<std::size_t>(static_cast<std::size_t>(titles[i].Length()), kMenuNameChars - 1),
                    names[i]);
    }
    menu->SetListNames(names.get(), sizes.data(), static_cast<int>(titles.size()), offCard);
    menu->SetItemValue(kMenuTemplate, current, menu->Item(kMenuTemplate).mask);
}

// The menu is filled in list order, so its row number is also the list index. Unlike
// ChooseTemplate, this stores the index itself and compares the folder as well, so a file of the
// same name in another folder counts as a new choice. The template is loaded by the next
// LoadCaptureTemplate.
bool CamPictureTheme::TakeMenuTemplate(int index) {
    const int count = TemplateCount();
    if (index < 0 || index >= count) return false;
    const CTemplateEntry entry = TemplateAt(index);
    if (SameText(entry.strFile, Settings().m_strFrameFile) && SameText(entry.strFolder, Settings().m_strTemplateFolder))
        return false;
    Settings().SetFrameFile(entry.strFile);
    Commands().SetTemplateIndex(index);
    m_bTakeListChoice = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

CamString CamPictureTheme::TemplatePath() const {
    // The built-in template's name is a text from the string resources, not a file in the template
    // folder, so it is mapped to its fixed path.
    if (Settings().m_strFrameFile.Compare(BuiltInName().CStr()) == 0) return CamString(kBuiltInFile);
    return CamPathAddSlash(Settings().m_strTemplateFolder.CStr()) + Settings().m_strFrameFile;
}

DWORD CamPictureTheme::TemplatePictureBytes() const {
    if (!m_dibTemplate.pBits) return 0;
    // The padding is in pixels: 640 x 480 without padding gives 921600 bytes. Without a picture
    // the result is 0.
    return static_cast<DWORD>(m_sizeTemplate.cx + m_dibTemplate.nPadding) * static_cast<DWORD>(m_sizeTemplate.cy) * 3;
}

void CamPictureTheme::ResetHoles() {
    // Holes start at frame 2. A template of exactly two frames has no separate holes, so frame 1
    // itself serves as the hole.
    m_nThemeFramePrev = m_nFrameCount > 2 ? 2 : 1;
    Painting().SetCurLayer(m_nThemeFramePrev);
}

// Cuts frame 1's area out of the template picture, scales it to the preview size and stores it in
// m_aPreviewTemplate. The picture, the capture rectangles and the preview buffer's size have to be
// in place first. The capture buffer serves as scratch space, so its contents are lost.
bool CamPictureTheme::RefreshPreviewTemplate() {
    // Frame 1's area, from its own origin, in RGB565 through the capture buffer.
    const CamRect& area = m_aCaptureRects.size() > 1 ? m_aCaptureRects[1] : CamRect(0, 0, 0, 0);
    const int w = area.Width(), h = area.Height();
    BYTE* buffer = MemoryPlan().m_pSaveBuf;
    // The area needs two bytes a pixel: 640 x 480 takes 614400. The product is formed in 64 bits
    // so that it cannot wrap and slip past the size check.
    if (w <= 0 || h <= 0 || !buffer || m_aPreviewTemplate.empty() ||
        static_cast<unsigned long long>(w) * h * 2 > MemoryPlan().m_nSaveBufSize)
        return false;
    const int stride = (m_sizeTemplate.cx + m_dibTemplate.nPadding) * 3;
    const auto* picture = static_cast<const BYTE*>(m_dibTemplate.pBits);
    for (int y = 0; y < h; ++y) {
        // Rows are written without gaps, w * 2 bytes apart, so the scaler can treat the buffer as
        // a plain w x h picture.
        CamGFunc::BGR24ToRGB565(picture + static_cast<std::size_t>(area.top + y) * stride +
                                    static_cast<std::size_t>(area.left) * 3,
                                buffer + static_cast<std::size_t>(y) * w * 2, w, 1);
    }
    COrlixVoColorConv conv;
    if (!conv.fnScaleFrame(buffer, reinterpret_cast<BYTE*>(m_aPreviewTemplate.data()), w, h, m_sizePreview.cx,
                           m_sizePreview.cy, CAM_RGB565))
        return false;
    CamGFunc::AvoidColorKey(m_aPreviewTemplate.data(), m_sizePreview.cx, m_sizePreview.cy, kColorKey, 1);
    // The preview picture has just been rebuilt, so no hole is punched in it any more.
    m_nPunchedHole = -1;
    return true;
}

// Does the same job as RefreshPreviewTemplate, but resizes and sharpens in 24 bits and converts to
// RGB565 afterwards.
bool CamPictureTheme::ResamplePreviewTemplate() {
    const CamRect& area = m_aCaptureRects.size() > 1 ? m_aCaptureRects[1] : CamRect(0, 0, 0, 0);
    const int w = area.Width(), h = area.Height();
    BYTE* buffer = MemoryPlan().m_pSaveBuf;
    // The buffer receives the resized picture, so the preview size decides the space needed, not
    // frame 1's area: 320 x 240 takes 230400 bytes.
    const unsigned long long bytes = static_cast<unsigned long long>(m_sizePreview.cx) * m_sizePreview.cy * 3;
    if (w <= 0 || h <= 0 || !buffer || m_aPreviewTemplate.empty() || bytes > MemoryPlan().m_nSaveBufSize) return false;
    // Frame 1's area from its own origin; the rest of each picture row is the source's padding.
    const int rowPixels = m_sizeTemplate.cx + m_dibTemplate.nPadding;
    const auto* picture = static_cast<const BYTE*>(m_dibTemplate.pBits) +
                          (static_cast<std::size_t>(area.top) * rowPixels + area.left) * 3;
    // The fourth argument is the number of source pixels to skip after each row. With rows of 640
    // pixels and an area 320 wide it is 320.
    if (!CamGFunc::ResizeImage(picture, w, h, rowPixels - w, CAM_IMAGE_KIND_RGB24, CAM_BGR24, nullptr, buffer,
                               m_sizePreview.cx, m_sizePreview.cy, 0))
        return false;
    CamGFunc::SharpenRGB24(buffer, m_sizePreview.cx, m_sizePreview.cy, static_cast<int>(Settings().m_dwSharpnessDegree));
    CamGFunc::BGR24ToRGB565(buffer, reinterpret_cast<BYTE*>(m_aPreviewTemplate.data()), m_sizePreview.cx,
                            m_sizePreview.cy);
    // This comes last because sharpening and rounding to RGB565 can produce pixels equal to the
    // colour key that were not there before.
    CamGFunc::AvoidColorKey(m_aPreviewTemplate.data(), m_sizePreview.cx, m_sizePreview.cy, kColorKey, 1);
    m_nPunchedHole = -1;
    return true;
}

// Shared by both loaders: it leaves the current mode, frees whatever had been built and tells the
// user. Lack of memory gets its own message, and other errors show their number, for example "
// (30019)" for a missing built-in template.
void CamPictureTheme::FailLoad(DWORD error, const WCHAR* lowMemoryLine) {
    Modes().SetStateField(STATE_CAPTURE_PATH_SHIFT, 8, 0);
    Settings().SetProfile(0);
    Modes().LeaveCurrentMode();
    FreeTemplates();
    Commands().SetMsgBoxAction(kMsgBoxSearchMode);
    if (error == ERR_CAM_NO_MEMORY) {
        Log(lowMemoryLine);
        MainWindow().ShowMessageBox(IDS_CAM_CAPTION, IDS_LOW_MEMORY, 0, nullptr, kStyleYesNo, kMsgBoxCallerLowMemory);
    } else {
        const std::u16string detail = Format(u" (%d)", static_cast<int>(error));
        MainWindow().ShowMessageBox(IDS_CAM_CAPTION, kLoadFailedText, 0, detail.c_str(), kStyleSingle, 0);
    }
}

// Works in three steps: settle which file to load with its scale and size code, free the old
// template, then decode the new one and build picture, preview, rectangles and masks. The capture
// buffer must exist, because RefreshPreviewTemplate converts through it.
bool CamPictureTheme::LoadCaptureTemplate() {
    if (!MemoryPlan().m_pSaveBuf) return false;
    // The search thread writes the list and the frame file; nothing is read before it is done.
    WaitSearchTemplateThread();
    const CamString builtIn = BuiltInName();
    if (Settings().m_strFrameFile.Compare(builtIn.CStr()) != 0) {
        const int count = TemplateCount();
        if (m_bTakeListChoice && count > 0) {
            // The list may have become shorter since the choice was made, so the index is brought
            // back into range and stored again.
            const int index = std::clamp<int>(Commands().m_nTemplateIndex, 0, count - 1);
            const CTemplateEntry entry = TemplateAt(index);
            Commands().SetTemplateIndex(index);
            m_fScaleX = entry.fScaleX;
            m_fScaleY = entry.fScaleY;
            m_dwTemplateSize = entry.dwSizeCode;
            // TemplatePath joins this folder with the frame file, so it has to follow the entry,
            // which may lie on another storage.
            Settings().SetTemplateFolder(entry.strFolder);
            Settings().SetFeatureFlags(Settings().m_dwFeatureFlags & ~FEAT_BIT1);
        } else {
            float sx = 0, sy = 0;
            DWORD code = 0;
            const CamString path = CamPathAddSlash(Settings().m_strTemplateFolder.CStr()) + Settings().m_strFrameFile;
            // Without a choice from the list, the file named in the settings is checked afresh. If
            // it is missing, damaged or too large, the built-in template takes its place.
            if (!ValidateTemplate(path.CStr(), &sx, &sy, &code) ||
                Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE) == kNoProfileOfKind || MaxTemplateSize() < code) {
                Settings().SetFrameFile(builtIn);
            } else {
                m_fScaleX = sx;
                m_fScaleY = sy;
                m_dwTemplateSize = code;
            }
        }
    }
    // The list choice holds for one load. Later loads validate the file named in the settings.
    m_bTakeListChoice = 0;
    // FreeTemplates sets these three members to 0, so the values just determined are carried
    // across the call in locals.
    const float scaleX = m_fScaleX, scaleY = m_fScaleY;
    const DWORD sizeCode = m_dwTemplateSize;
    if (!m_aCaptureRects.empty() || m_dibTemplate.pBits || !m_aPreviewTemplate.empty()) FreeTemplates();
    m_fScaleX = scaleX;
    m_fScaleY = scaleY;
    m_dwTemplateSize = sizeCode;
    const CamSize preview = PreviewSize(App());
    bool ok = false;
    CamTry(
        [&] {
            CamString path = TemplatePath();
            if (Settings().m_strFrameFile.Compare(builtIn.CStr()) == 0) {
                m_fScaleX = 640.0f / static_cast<float>(std::max<LONG>(preview.cx, 1));
                m_fScaleY = 480.0f / static_cast<float>(std::max<LONG>(preview.cy, 1));
                m_dwTemplateSize = 64;
                if (!CamFileExists(path.CStr())) CamThrowNew(kNoTemplate);
            }
            // The preview rectangles are computed with 1 / scale, which needs scales above 0.
            if (m_fScaleX <= 0 || m_fScaleY <= 0) CamThrowNew(ERR_CAM_BAD_GIF);
            CamMappedFileStream stream;
            stream.Open(path.CStr());
            DecodedFrames decoded;
            DecodeTemplate(&stream, decoded);
            const int frames = decoded.info.m_nFrameCount;
            CamDibBitmap* picture = decoded.Bitmap(0);
            CamDibBitmap* area = decoded.Bitmap(1);
            if (frames < 2 || !picture || !area || decoded.info.m_nWidth > kMaxTemplateSide ||
                decoded.info.m_nHeight > kMaxTemplateSide)
                CamThrowNew(ERR_CAM_BAD_GIF);
            // These members are set before the loop because RefreshPreviewTemplate and ResetHoles
            // read them.
            m_sizeTemplate = CamSize(decoded.info.m_nWidth, decoded.info.m_nHeight);
            m_nFrame0Padding = picture->m_nPadding;
            m_nFrameCount = frames;
            m_nPunchedHole = -1;
            m_sizePreview = preview;
            const CamRect bounds(0, 0, m_sizeTemplate.cx, m_sizeTemplate.cy);
            for (int i = 0; i < frames; ++i) {
                // Each frame as decoded, inside the picture; a hole also inside frame 1.
                CamRect rect = decoded.frames[i] ? decoded.frames[i]->m_rcDecoded : CamRect(0, 0, 0, 0);
                CamRect clipped;
                if (!clipped.Intersect(rect, bounds)) clipped = CamRect(0, 0, 0, 0);
                // Frame 1's rectangle is already stored when the holes come up, because the frames
                // are handled in order.
                if (i >= 2 && !clipped.Intersect(clipped, m_aCaptureRects[1])) clipped = CamRect(0, 0, 0, 0);
                if (i == 1) m_ptOrigin = CamPoint(clipped.left, clipped.top);
                Log(u"    Memory for capture Rect. %d", i);
                m_aCaptureRects.push_back(clipped);
                Log(u"    Memory for preview Rect. %d", i);
                // The preview shows frame 1's area alone, so frame 1 and the holes are measured
                // from its corner. Frame 0 keeps the picture's own corner.
                const CamPoint origin = i == 0 ? CamPoint(0, 0) : m_ptOrigin;
                const float ix = 1.0f / m_fScaleX, iy = 1.0f / m_fScaleY;
                // With a scale of 2 and an origin at 100, capture columns 100 to 300 become
                // preview columns 0 to 100. The casts drop the fraction.
                CamRect shown(static_cast<int>(static_cast<float>(clipped.left - origin.x) * ix),
                              static_cast<int>(static_cast<float>(clipped.top - origin.y) * iy),
                              static_cast<int>(static_cast<float>(clipped.right - origin.x) * ix),
                              static_cast<int>(static_cast<float>(clipped.bottom - origin.y) * iy));
                CamRect onPreview;
                // Frame 0 is not clipped, since the whole picture may reach beyond the preview.
                if (i > 0 && !onPreview.Intersect(shown, CamRect(0, 0, preview.cx, preview.cy)))
                    onPreview = CamRect(0, 0, 0, 0);
                m_aPreviewRects.push_back(i == 0 ? shown : onPreview);

                if (i == 0) {
                    Log(u"    Memory for capture frame buffer W=%d, H=%d", m_sizeTemplate.cx, m_sizeTemplate.cy);
                    if (!CamGFunc::CreateDIB(m_sizeTemplate.cx, m_sizeTemplate.cy, &m_dibTemplate, 24, 1))
                        CamThrowNew(ERR_CAM_NO_MEMORY);
                    ConvertPicture(*picture, decoded.frames[0]->m_rcDecoded, m_dibTemplate, m_sizeTemplate);
                } else if (i == 1) {
                    Log(u"    Memory for preview frame buffer W=%d, H=%d", preview.cx, preview.cy);
                    m_aPreviewTemplate.assign(static_cast<std::size_t>(preview.cx) * preview.cy, 0);
                    // This works only now, after frame 0 was converted and frame 1's rectangle was
                    // stored in the same pass.
                    if (!RefreshPreviewTemplate()) CamThrowNew(ERR_CAM_NO_MEMORY);
                }

                // Frames without a mask get an empty one, so that a frame number picks matching
                // entries from the rectangles and the masks. Frame 1 has a mask of its own only
                // when the template has just two frames.
                if (i == 0 || (i == 1 && frames > 2)) {
                    m_aCaptureMasks.emplace_back();
                    m_aPreviewMasks.emplace_back();
                    continue;
                }
                // The mask is the frame's pixels over the clipped rectangle.
                const CamDibBitmap* frame = decoded.Bitmap(i);
                const int w = clipped.Width(), h = clipped.Height();
                const CamRect decodedRect = decoded.frames[i] ? decoded.frames[i]->m_rcDecoded : clipped;
                Log(u"    Memory for capture Mask: %d", w * h);
                // Places for which the frame has no pixels keep 0xFF. Where it has pixels, the
                // mask takes their raw palette indexes, not colours.
                std::vector<BYTE> mask(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0), 0xFF);
                if (frame) {
                    // Clipping may have cut off the frame's left or top. A frame decoded at left
                    // 90 and clipped to 100 is read from column 10 on.
                    const int dx = clipped.left - decodedRect.left, dy = clipped.top - decodedRect.top;
                    for (int y = 0; y < h && y + dy < frame->m_nHeight; ++y) {
                        const int n = std::min(w, frame->m_nWidth - dx);
                        if (n > 0)
                            std::memcpy(&mask[static_cast<std::size_t>(y) * w],
                                        frame->m_pBits + static_cast<std::size_t>(y + dy) * frame->Stride() + dx,
                                        static_cast<std::size_t>(n));
                    }
                }
                const CamRect& p = m_aPreviewRects.back();
                const int pw = p.Width(), ph = p.Height();
                Log(u"    Memory for preview Mask: %d", std::max(pw, 0) * std::max(ph, 0));
                std::vector<BYTE> shownMask(static_cast<std::size_t>(std::max(pw, 0)) * std::max(ph, 0), 0xFF);
                // Row k of the preview mask takes row k x scale y of the capture mask, clamped.
                for (int k = 0; k < ph && h > 0 && w > 0; ++k) {
                    // With a scale of 2, preview row 3 takes capture row 6. With 0.5, rows 0 and 1
                    // both take row 0. The limit h - 1 catches products that rounding pushes past
                    // the last row.
                    const int row = std::min(h - 1, static_cast<int>(static_cast<float>(k) * m_fScaleY));
                    for (int c = 0; c < pw; ++c) {
                        const int column = std::min(w - 1, static_cast<int>(static_cast<float>(c) * m_fScaleX));
                        shownMask[static_cast<std::size_t>(k) * pw + c] = mask[static_cast<std::size_t>(row) * w + column];
                    }
                }
                m_aCaptureMasks.push_back(std::move(mask));
                m_aPreviewMasks.push_back(std::move(shownMask));
            }
            ResetHoles();
            // Set last, so the template counts as loaded only when every part has been built.
            m_bTemplateLoaded = 1;
            ok = true;
        },
        [&](CamException* e) {
            const DWORD error = e ? e->GetMessageId() : ERR_CAM_NO_MEMORY;
            // The load may have failed halfway. FailLoad frees the parts already built, and the
            // built-in name keeps the next load from trying the same file again.
            Settings().SetFrameFile(builtIn);
            FailLoad(error, u"[Camera]: Low memory and can't capture composition image.");
            Settings().SetFrameFile(builtIn);
        });
    return ok;
}

// Restores the template picture and the preview from the GIF while keeping the rectangles, masks
// and scales of the earlier LoadCaptureTemplate, which must have succeeded. It ends with no hole
// punched.
bool CamPictureTheme::LoadPreviewTemplate() {
    if (m_aPreviewTemplate.empty() || !m_dibTemplate.pBits) return false;
    m_nPunchedHole = -1;
    bool ok = false;
    CamTry(
        [&] {
            DecodedFrames decoded;
            if (Settings().m_strFrameFile.Compare(BuiltInName().CStr()) == 0) {
                const HMODULE module = MainWindow().m_hResourceDll;
                // Each step runs only if the one before it succeeded, so a missing module or
                // resource ends as null bytes or size 0 in the single test below.
                HRSRC found = module ? FindResource(module, MAKEINTRESOURCE(kBuiltInResource), u"OSDGIFSRC") : nullptr;
                HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
                const void* bytes = loaded ? LockResource(loaded) : nullptr;
                const DWORD size = found ? SizeofResource(module, found) : 0;
                if (!bytes || size == 0) CamThrowNew(kNoTemplate);
                CamMemoryStream stream;
                stream.Attach(bytes, size);
                DecodeTemplate(&stream, decoded);
            } else {
                CamMappedFileStream stream;
                stream.Open(TemplatePath().CStr());
                DecodeTemplate(&stream, decoded);
            }
            CamDibBitmap* picture = decoded.Bitmap(0);
            // The picture must be the one loaded for capture: nothing larger is written.
            if (!picture || decoded.info.m_nWidth != m_sizeTemplate.cx || decoded.info.m_nHeight != m_sizeTemplate.cy)
                CamThrowNew(ERR_CAM_BAD_GIF);
            ConvertPicture(*picture, decoded.frames[0]->m_rcDecoded, m_dibTemplate, m_sizeTemplate);
            if (!RefreshPreviewTemplate()) CamThrowNew(ERR_CAM_NO_MEMORY);
            ok = true;
        },
        [&](CamException* e) {
            // FailLoad frees the whole template here, not just the preview, but the frame file in
            // the settings keeps its name.
            FailLoad(e ? e->GetMessageId() : ERR_CAM_NO_MEMORY, u"[Camera]: Low memory and can't reload frame template.");
        });
    return ok;
}

// Brings the template members back to their unloaded state. It takes no lock itself: NextTemplate
// and ReloadCaptureTemplate hold the preview lock around it.
void CamPictureTheme::FreeTemplates() {
    m_bTemplateLoaded = 0;
    m_aCaptureRects.clear();
    m_aPreviewRects.clear();
    m_aPreviewTemplate.clear();
    // clear() alone keeps the vector's capacity, so this asks for the preview picture's memory to
    // be given back.
    m_aPreviewTemplate.shrink_to_fit();
    CamGFunc::DeleteDIB(&m_dibTemplate);
    // Other methods take a null pBits to mean that no template picture exists, so the pointer must
    // not be left dangling.
    m_dibTemplate.pBits = nullptr;
    m_aCaptureMasks.clear();
    m_aPreviewMasks.clear();
    m_aScreenTemplate.clear();
    m_nFrame0Padding = 0;
    m_dwTemplateSize = 0;
    m_fScaleX = m_fScaleY = 0;
    m_nFrameCount = 0;
    m_nThemeFramePrev = 0;
    Painting().SetCurLayer(0);
    m_nPunchedHole = -1;
}
