// The Camera program's compiled-in string table.
#pragma once

#include "platform/modules.h"

namespace camera {

const ce::StringTable& CameraStringTable();

}  // namespace camera
