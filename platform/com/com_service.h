// The class registrations of in-process servers: which module serves a class id, as the
// registry's class keys say on the phone. The device's boot registers its maker modules' classes.
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/device/device.h"

namespace ce {

void RegisterInprocServer(Device& device, REFCLSID clsid, std::u16string module);
void UnregisterInprocServer(Device& device, REFCLSID clsid);

}  // namespace ce
