// The platform's flash-card enumeration, `Note_prj.dll`: ordinal 7 finds the first storage
// card (a find record whose file name is the card's folder name, and a search handle closed
// with FindClose), ordinal 8 the next one on that handle. Cards are the root's folders that
// read as DIRECTORY | TEMPORARY.
#pragma once

#include "device/device_ini.h"
#include "device/exports/flash_card_api.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kFlashCardLibraryName = u"Note_prj.dll";
inline constexpr ce::WORD kFindFirstFlashCardOrdinal = FLASH_CARD_FIND_FIRST_ORDINAL;
inline constexpr ce::WORD kFindNextFlashCardOrdinal = FLASH_CARD_FIND_NEXT_ORDINAL;

// INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES when no card is in.
ce::HANDLE FindFirstFlashCard(ce::WIN32_FIND_DATA* data);
// FALSE with ERROR_NO_MORE_FILES past the last card.
ce::BOOL FindNextFlashCard(ce::HANDLE find, ce::WIN32_FIND_DATA* data);

ce::ModuleImage FlashCardLibraryImage(const ce::WCHAR* name);
// The library's line of the boot table.
void BootFlashCardLibrary(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
