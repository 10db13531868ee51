// The picture theme (app/picture_theme.cpp, app/theme_capture.cpp): the template list and its
// search, the loaded template, the hole-by-hole capture and the composed photo.
//
// Templates come from storage cards too, so a template file is untrusted: its frames are
// clipped to the template, its holes to the photo and the template, and every mask index to
// its mask.
#pragma once

#include <vector>

#include "app/camera_area.h"
#include "capture/cam_dib.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/kernel.h"
#include "platform/types.h"

// One entry of the template list: the file is folder + "\" + file name.
struct CTemplateEntry {
    CamString strFolder;
    CamString strFile;
    float fScaleX = 0;
    float fScaleY = 0;
    ce::DWORD dwSizeCode = 0;  // 4, 16 or 64
};

class CamPictureTheme : public CamArea {
public:
    explicit CamPictureTheme(CZuCameraApp& app);
    ~CamPictureTheme();

    // The sizes a template's area may have, and the largest template picture taken.
    static constexpr ce::LONG kMaxTemplateSide = 640;
    static constexpr ce::WORD kColorKey = 0x0040;

    // True when the file is a usable template, with its scales and size code.
    bool ValidateTemplate(const ce::WCHAR* path, float* scaleX, float* scaleY, ce::DWORD* sizeCode);
    // Builds the list afresh; true when at least one template file was found.
    bool SearchTemplates();
    static ce::DWORD SearchTemplateThread(void* app);
    // Starts the search thread (priority 3) unless one runs or the search has run since the
    // settings were loaded; false when it cannot start.
    bool StartSearchTemplateThread();
    void WaitSearchTemplateThread();
    // The file-change notifications of the template folder.
    void OnTemplateFileAdded(const ce::WCHAR* path);
    void OnTemplateFileRemoved(const ce::WCHAR* path);
    // Stops and joins the search and empties the list.
    void ClearTemplateList();

    bool LoadCaptureTemplate();
    // The capture template loaded, and its size code made the current profile's.
    bool LoadTemplateSize();
    // The same under m_csPreview, after freeing the loaded one.
    void ReloadCaptureTemplate();
    bool LoadPreviewTemplate();
    void FreeTemplates();
    bool IsLoaded() const { return m_bTemplateLoaded != 0; }
    // Both hole counters back to the first hole.
    void ResetHoles();

    // The capture key in kind 2: the next hole.
    void CaptureCompositionImage();
    // 0 or an error code.
    ce::DWORD ComposeAndSaveTheme();
    // "%d/%d" of control 6003 for the theme.
    void UpdateTemplateCounter();
    // The theme's part of the paint: the preview template over the key-coloured pixels of the
    // back buffer's work rectangle (rows of `stride` bytes).
    void MergeTemplate(ce::WORD* backBuffer, int stride, const CamRect& work);

    // 7025: the next template of the list; 4070 + i: template i - 1 chosen.
    int NextTemplate();
    bool ChooseTemplate(int index);
    // The menu's template item: names, size codes and the current template's index (item 29).
    void FillMenuTemplates();
    // The menu's choice of item 29; true when the template changed.
    bool TakeMenuTemplate(int index);
    // A capture-size code for kind 2: the loaded template's, else the profile's.
    ce::DWORD CurrentSizeCode(ce::DWORD profileCode) const {
        return m_bTemplateLoaded && m_dwTemplateSize ? m_dwTemplateSize : profileCode;
    }
    // The profile's template size for the active camera: the largest of 64, 16, 4 it offers.
    ce::DWORD MaxTemplateSize() const;
    int TemplateCount() const;
    CTemplateEntry TemplateAt(int index) const;
    bool IsTemplatePicture(const ce::BYTE* buffer) const {
        return buffer && buffer == static_cast<const ce::BYTE*>(m_dibTemplate.pBits);
    }
    ce::DWORD TemplatePictureBytes() const;

    // The template list, built by the search thread and changed by the notifications.
    mutable ce::CRITICAL_SECTION m_csTemplates{};
    std::vector<CTemplateEntry> m_aTemplates;
    ce::HANDLE m_htSearchTemplate = nullptr;
    // Set until the capture template is loaded: the list's entry at m_nTemplateIndex is taken.
    ce::DWORD m_bTakeListChoice = 0;

    // The loaded template.
    ce::DWORD m_bTemplateLoaded = 0;
    int m_nTemplateBytesPerPixel = 3;
    int m_nFrameCount = 0;
    ce::LONG m_nThemeFramePrev = 0;
    ce::LONG m_nPunchedHole = -1;
    ce::DWORD m_dwTemplateSize = 0;
    float m_fScaleX = 0;
    float m_fScaleY = 0;
    std::vector<ce::WORD> m_aPreviewTemplate;  // the preview size, RGB565
    CamDIB m_dibTemplate;                      // the template picture, blue, green, red
    CamPoint m_ptOrigin{0, 0};
    int m_nFrame0Padding = 0;
    CamSize m_sizeTemplate{0, 0};
    CamSize m_sizePreview{0, 0};
    std::vector<CamRect> m_aCaptureRects;
    std::vector<CamRect> m_aPreviewRects;
    std::vector<std::vector<ce::BYTE>> m_aPreviewMasks;  // empty where a frame has no mask
    std::vector<std::vector<ce::BYTE>> m_aCaptureMasks;
    // The preview template punched and turned to the preview rectangle's shape, for the paint.
    std::vector<ce::WORD> m_aScreenTemplate;
    CamSize m_sizeScreenTemplate{0, 0};

    void SetTakeListChoice(ce::DWORD value) { m_bTakeListChoice = value; }

private:
    // Search "*.gif" in folder into list; the count of templates found.
    int SearchFolder(const CamString& folder, ce::DWORD maxSize, std::vector<CTemplateEntry>& list, bool& found,
                     int& index);
    CamString TemplatePath() const;
    void FailLoad(ce::DWORD error, const ce::WCHAR* lowMemoryLine);
    void FailCapture(ce::DWORD error);
    void RebuildScreenTemplate();
    // Frame 1's area of the template picture into the preview template: through the
    // converter's scaler when loaded, and resampled and sharpened once photos are in it.
    bool RefreshPreviewTemplate();
    bool ResamplePreviewTemplate();
};
