// The GPS-photo kind's start-up, poll and close (app/gps.cpp): the receiver is opened and polled
// by the timers 144 and 145 while the kind previews, the wait box counts down the start-up, and
// the stored fix goes into the photos. Window thread only, except CloseGPS, which another thread
// hands to the window thread.
#pragma once

#include "app/camera_area.h"
#include "app/camera_gps.h"
#include "capture/exif_writer.h"
#include "platform/types.h"

class CamGps : public CamArea {
public:
    using CamArea::CamArea;

    // Timer 145 with a stored fix, else 144; not while suspended by power or in the settings
    // menu, and only for the GPS-photo kind.
    void StartGPS();
    // The GPS-photo kind leaves the GPS: the start-up's timers and wait box (the camera opened
    // again with `reinitialise`) or the poll, then the fix is forgotten. From a thread other
    // than the window's it is posted to the window (WM_CLOSE_GPS) and runs there.
    void CloseGPS(int reinitialise);
    // Answers a box that is up as Enter does.
    void CloseGpsWaitBox();
    // The wait box's text: dots while 11 s or more of the start-up remain, then the seconds.
    void UpdateGpsWaitText();
    // The GPS indicator's frame in the set in use.
    void SetGpsIconState(int frame);
    // Timer 144: one start-up step; timer 145: one poll.
    void GpsInitTick();
    void GpsPollTick();
    // The stored fix as a photo's EXIF carries it; false when none is stored.
    bool ExifPosition(ExifGpsPosition* position) const;

    CCameraGPS m_CameraGPS;
    // Dots of the wait text, one more a refresh.
    ce::DWORD m_nGpsWaitDots = 0;
};
