// The platform's flash-card enumeration, `Note_prj.dll`: two exports reached by ordinal.
#pragma once

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/types.h"

inline constexpr ce::WORD FLASH_CARD_FIND_FIRST_ORDINAL = 7;
inline constexpr ce::WORD FLASH_CARD_FIND_NEXT_ORDINAL = 8;

// A find record whose file name is the first card's folder name, and a handle closed with
// FindClose; INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES when no card is in.
using PFN_FindFirstFlashCard = ce::HANDLE (*)(ce::WIN32_FIND_DATA* data);
// FALSE with ERROR_NO_MORE_FILES past the last card.
using PFN_FindNextFlashCard = ce::BOOL (*)(ce::HANDLE find, ce::WIN32_FIND_DATA* data);
