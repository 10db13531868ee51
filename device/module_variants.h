// Variants of a maker module for tests, registered under the module's name after the boot, so
// that the programs' next LoadLibrary of the name finds the variant (see device/boot.h).
#pragma once

#include <string>

#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

// A copy of the module now registered under the name, without the export: GetProcAddress of it
// fails. Throws std::invalid_argument when there is no such module or export.
void RegisterWithoutExport(ce::Device& device, const ce::WCHAR* module, const std::string& exportName);

// A module of the name whose every load is refused, so that LoadLibrary of the name fails as on
// a phone without it (its error is ERROR_DLL_INIT_FAILED). Handles given out before stay valid.
void RegisterMissingModule(ce::Device& device, const ce::WCHAR* module);

}  // namespace phone
