// The maker's camera utility library, `OrlixCameraUtility.dll`: the export the camera uses.
#pragma once

#include "platform/types.h"

// The largest video an MMS message may carry, in bytes; 0 when not known.
using PFN_mmsGetMOVideoSizeLimit = ce::DWORD (*)();
