// The phone's power manager: power notifications into message queues, the power status,
// device power requirements (the backlight "BKL1:"), the idle timer, and suspend and resume
// as the host or a test injects them.
//
// A notification is a POWER_BROADCAST record written, without waiting, into each queue whose
// request asked for its message kind; a full queue misses it (counted). Suspend() sends a
// transition with POWER_STATE_SUSPEND ("suspend"); Resume() sends PBT_RESUME, then a
// transition with POWER_STATE_ON ("on"). A change of the power status sends
// PBT_POWERSTATUSCHANGE and then PBT_POWERINFOCHANGE with a POWER_BROADCAST_POWER_INFO.
#pragma once

#include <cstddef>

#include "platform/msgqueue.h"
#include "platform/types.h"

namespace ce {

// Message kinds, and the request flags that select them.
inline constexpr DWORD PBT_TRANSITION = 0x00000001;
inline constexpr DWORD PBT_RESUME = 0x00000002;
inline constexpr DWORD PBT_POWERSTATUSCHANGE = 0x00000004;
inline constexpr DWORD PBT_POWERINFOCHANGE = 0x00000008;
inline constexpr DWORD POWER_NOTIFY_ALL = 0xFFFFFFFF;

// Power state flags of a transition.
inline constexpr DWORD POWER_STATE_ON = 0x00010000;
inline constexpr DWORD POWER_STATE_OFF = 0x00020000;
inline constexpr DWORD POWER_STATE_CRITICAL = 0x00040000;
inline constexpr DWORD POWER_STATE_BOOT = 0x00080000;
inline constexpr DWORD POWER_STATE_IDLE = 0x00100000;
inline constexpr DWORD POWER_STATE_SUSPEND = 0x00200000;
inline constexpr DWORD POWER_STATE_UNATTENDED = 0x00400000;
inline constexpr DWORD POWER_STATE_RESET = 0x00800000;
inline constexpr DWORD POWER_STATE_USERIDLE = 0x01000000;
inline constexpr DWORD POWER_STATE_BACKLIGHTON = 0x02000000;
inline constexpr DWORD POWER_STATE_PASSWORD = 0x10000000;

// The head of a notification; Length bytes follow it: the state's name (UTF-16, terminated)
// for a transition, a POWER_BROADCAST_POWER_INFO for PBT_POWERINFOCHANGE, nothing otherwise.
struct POWER_BROADCAST {
    DWORD Message;
    DWORD Flags;
    DWORD Length;
    WCHAR SystemPowerState[1];
};
static_assert(offsetof(POWER_BROADCAST, Length) == 8 && offsetof(POWER_BROADCAST, SystemPowerState) == 12);
inline constexpr DWORD kPowerBroadcastHead = 12;

struct POWER_BROADCAST_POWER_INFO {
    DWORD dwNumLevels;
    DWORD dwBatteryLifeTime;
    DWORD dwBatteryFullLifeTime;
    DWORD dwBackupBatteryLifeTime;
    DWORD dwBackupBatteryFullLifeTime;
    BYTE bACLineStatus;
    BYTE bBatteryFlag;
    BYTE bBatteryLifePercent;
    BYTE bBackupBatteryFlag;
    BYTE bBackupBatteryLifePercent;
};
static_assert(offsetof(POWER_BROADCAST_POWER_INFO, bACLineStatus) == 20 && sizeof(POWER_BROADCAST_POWER_INFO) == 28);

inline constexpr BYTE AC_LINE_OFFLINE = 0x00;
inline constexpr BYTE AC_LINE_ONLINE = 0x01;
inline constexpr BYTE AC_LINE_BACKUP_POWER = 0x02;
inline constexpr BYTE AC_LINE_UNKNOWN = 0xFF;
inline constexpr BYTE BATTERY_FLAG_HIGH = 0x01;
inline constexpr BYTE BATTERY_FLAG_LOW = 0x02;
inline constexpr BYTE BATTERY_FLAG_CRITICAL = 0x04;
inline constexpr BYTE BATTERY_FLAG_CHARGING = 0x08;
inline constexpr BYTE BATTERY_FLAG_NO_BATTERY = 0x80;
inline constexpr BYTE BATTERY_FLAG_UNKNOWN = 0xFF;
inline constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 0xFF;
inline constexpr DWORD BATTERY_LIFE_UNKNOWN = 0xFFFFFFFF;
inline constexpr BYTE BATTERY_CHEMISTRY_LION = 0x05;

struct SYSTEM_POWER_STATUS_EX2 {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
    DWORD BatteryVoltage;          // mV
    LONG BatteryCurrent;           // mA
    LONG BatteryAverageCurrent;    // mA
    DWORD BatteryAverageInterval;  // ms
    LONG BatterymAHourConsumed;
    DWORD BatteryTemperature;    // 0.1 degrees Celsius
    DWORD BackupBatteryVoltage;  // mV
    BYTE BatteryChemistry;
};
static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryLifeTime) == 4);
static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BackupBatteryLifeTime) == 16);
static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryVoltage) == 24);
static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryChemistry) == 52);
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56);

// Device power states, D0 full power to D4 off.
enum CEDEVICE_POWER_STATE : int {
    PwrDeviceUnspecified = -1,
    D0 = 0,
    D1 = 1,
    D2 = 2,
    D3 = 3,
    D4 = 4,
    PwrDeviceMaximum = 5,
};
// SetPowerRequirement: the device is given by name.
inline constexpr ULONG POWER_NAME = 0x00000001;
inline constexpr ULONG POWER_FORCE = 0x00001000;

// The queue must be an end of a message queue; the power manager then writes to it as a writer
// of its own until StopPowerNotifications. Null with ERROR_INVALID_HANDLE for anything else,
// ERROR_INVALID_PARAMETER for flags of 0.
HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not a notification request.
DWORD StopPowerNotifications(HANDLE notifications);
// Copies min(length, sizeof) bytes and returns that count; 0 when the query fails (test hook)
// or for a null record. `update` is accepted: the values are always fresh.
DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update);
// Only requirements by name (POWER_NAME) are built; the system state must be null. Null with
// ERROR_INVALID_PARAMETER for anything else, or with the error the test hook chose.
HANDLE SetPowerRequirement(void* device, CEDEVICE_POWER_STATE state, ULONG deviceFlags, void* systemState,
                           ULONG stateFlags);
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a handle that is not a requirement.
DWORD ReleasePowerRequirement(HANDLE requirement);
void SystemIdleTimerReset();

}  // namespace ce
