// The burst and sport sequences (app/sequences.cpp, app/sequence_review.cpp): the driver's frame
// callbacks, the burst thread's bodies that encode and save the frames, the window's end of a
// sequence and the review of its pictures.
//
// The callbacks run on the driver's thread and only fill the frame blocks and raise the counts;
// the burst thread reads them after m_hImgSnapEvent and Camera_End. In the burst kind that event
// then serves as the lock between the thread's encoding and the window's review drawing.
#pragma once

#include <atomic>
#include <vector>

#include "app/camera_area.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/kernel.h"
#include "platform/types.h"

class CamSequences : public CamArea {
public:
    explicit CamSequences(CZuCameraApp& app);
    ~CamSequences();

    // Driver thread: a burst frame (kind 7) and a sport frame (kind 6).
    static void BurstShotCBFcn(ce::BYTE* frame, ce::DWORD length);
    static void BurstShotCBFcn1(ce::BYTE* frame, ce::DWORD length);

    // Starts the burst thread of the current kind into m_htBurstThread; false when none came.
    bool StartBurstThread();
    // The burst thread's body; the argument is the object. 1.
    static ce::DWORD BurstCaptureThread(void* app);
    void CaptureBurst();
    void CaptureBurst1();

    // Window thread, on WM_BURST_FINISHED: the burst kind's, and the sport kind's with whether
    // the save folder takes files.
    void OnFinishBurst();
    void OnFinishBurst1(ce::BOOL folderOk);

    // Draws picture `index` of the sequence into the review buffer's first picture: a raw frame
    // of the burst kind, a JPEG of the sport kind. Nothing for an index not taken.
    void DrawBurstImage(ce::LONG index);
    void DrawBurstImage1(ce::LONG index);
    // The current kind's of the two.
    void DrawSequenceImage(ce::LONG index);

    // Deletes the picture under review with its file; with `draw` the next one is shown. True
    // while pictures remain (the review goes on).
    bool DeleteShownPicture(bool draw);
    // Deletes every file of the sequence.
    void DeleteAllPictures();

    // The file name of picture `index`, empty when it has none.
    CamString NameAt(ce::LONG index) const;
    // Names the sequence's picture `index` (the still road, as it takes the name).
    void StoreName(ce::LONG index, const CamString& path);
    ce::LONG NameCount() const;
    // Takes picture `index`'s name out; the later ones move up.
    void EraseName(ce::LONG index);

    // The sport JPEGs' sizes, one a picture taken.
    std::vector<ce::DWORD> m_adwSportJpegSize;
    // The tick of the last frame kept.
    std::atomic<ce::DWORD> m_dwLastShotTick{0};

private:
    // Puts a 4:2:0 picture (line-packed or planar) of the size into the review buffer's first
    // picture, at the preview rectangle as the still road's review frame lies.
    bool ShowInReview(const ce::BYTE* picture, ce::DWORD format, ce::LONG width, ce::LONG height);
    // The review picture's size, and an RGB565 picture of that size turned and centred into it.
    CamSize ReviewPictureSize() const;
    bool PlaceInReview(const ce::BYTE* rgb);
    // The driver-thread side of a frame kept: the sound and the count.
    void CountShot();
    // The end of a sequence without review: back to the preview (command 4023), with the box
    // when names ran short.
    void LeaveForPreview();
    // Picture 0 drawn and the review screen entered with it.
    void ReviewFirstPicture();

    // The name table's: the driver's thread fills it in the sport kind, the burst thread in
    // the burst kind, the window reads it for the review.
    mutable ce::CRITICAL_SECTION m_csNames{};
    std::vector<CamString> m_astrNames;
};
