// The send agents of the send menu and the record a plug-in agent is given (app/sharing.cpp).
#pragma once

#include <cstddef>

#include "foundation/cam_string.h"
#include "platform/types.h"

// One entry of the send menu, as the registry configures it.
struct CSendCommandAgent {
    CamString agent;    // AgentName, lower-cased: a program (".exe") or a plug-in library (".dll")
    CamString command;  // CommandName_<language>: the menu text
    CamString module;   // ModuleName: the name the error texts show
    ce::DWORD order = 0;      // the menu slot; after packing, the entry's index
    ce::DWORD enable = 0;
    ce::DWORD commandId = 0;  // 4003 and up when the menu was built with the entry, else 0
};

inline constexpr int kMaxSendAgents = 5;

// What AssignToAgent of a plug-in agent receives.
struct SendAgentRecord {
    ce::WCHAR szPath[260];
    ce::DWORD dwKind;  // the capture kind of the current profile
};
static_assert(sizeof(SendAgentRecord) == 524);
static_assert(offsetof(SendAgentRecord, dwKind) == 520);

// int AssignToAgent(SendAgentRecord*), exported by a plug-in agent.
using PFN_AssignToAgent = int (*)(SendAgentRecord* record);

// The send command ids.
inline constexpr ce::UINT IDC_SEND_MMS = 4000;
inline constexpr ce::UINT IDC_SEND_ALBUM = 4001;
inline constexpr ce::UINT IDC_SEND_EMAIL = 4002;
inline constexpr ce::UINT IDC_SEND_AGENT_FIRST = 4003;
inline constexpr ce::UINT IDC_SEND_AGENT_LAST = 4007;
inline constexpr ce::UINT IDC_SEND_VIDEO_SHARE = 4020;
inline constexpr ce::UINT IDC_SEND_UPLOAD_PHOTO = 4157;
inline constexpr ce::UINT IDC_SEND_UPLOAD_VIDEO = 4158;
