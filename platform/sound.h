// The phone's sound: wave output (what is played is recorded, and heard when the host gives
// an output), wave input from a generated or file-backed source, volumes, and PlaySound.
//
// Time. Every stream runs on the device's clock. A buffer of n bytes takes n * 1000 /
// nAvgBytesPerSec ms (rounded up, counted from where the stream's run began so that back-to-
// back buffers never drift); at its end the done flag (WHDR_DONE) is set and, by the stream's
// callback kind, its event is set or its function called with WOM_DONE / WIM_DATA. Those
// notices are given on the stream's own device thread, so on the virtual clock a wait for a
// buffer ends at exactly its end time.
//
// Callback kinds: CALLBACK_NULL (poll the done flag), CALLBACK_EVENT (the event is set once
// for every finished buffer, never for opening or closing), CALLBACK_FUNCTION (WOM_OPEN /
// WIM_OPEN inside the open call and WOM_CLOSE / WIM_CLOSE inside the close call, on the
// caller's thread; WOM_DONE / WIM_DATA on the stream's thread, in queue order). The buffers
// that a reset returns are notified before the reset returns (unless it is called from the
// stream's own callback).
//
// Formats: PCM only, 1 or 2 channels of 8 or 16 bits, with nBlockAlign = channels * bits / 8
// and nAvgBytesPerSec = nSamplesPerSec * nBlockAlign; anything else is WAVERR_BADFORMAT.
//
// Loops: a header flagged WHDR_BEGINLOOP starts a loop that ends with the header flagged
// WHDR_ENDLOOP (the same one or a later one); the run plays dwLoops times (0 counts as 1) and
// its headers are done together after the last pass.
//
// Wave input: queued buffers fill in order at the format's rate while the input is started.
// Sound that arrives while no buffer is queued is lost. waveInStop returns the buffer being
// filled when it holds anything (dwBytesRecorded tells how much) and keeps the empty ones
// queued; waveInReset stops and returns every queued buffer, the empty ones with 0 bytes.
//
// The generated source (the default of every input device) is a counter: frame i of what an
// open input has sampled since it was opened holds i mod 2^bits in every channel (16-bit
// samples little-endian and signed as written, i.e. sample i reads (int16)(i & 0xFFFF); 8-bit
// samples i & 0xFF). Frames lost for want of a buffer still count, so a test can find every
// sample and every gap. A sample or WAV-file source plays its bytes once, then silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

namespace ce {

using DWORD_PTR = std::uintptr_t;
using LPSTR = char*;
using MMRESULT = UINT;
using MMVERSION = UINT;

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;

// Results.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// The wave mapper: opens the preferred output (device 0 unless DRVM_MAPPER_PREFERRED_SET
// chose another). As a handle it is (HWAVEOUT)WAVE_MAPPER.
inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;

// waveOutOpen / waveInOpen flags.
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
inline constexpr DWORD WAVE_ALLOWSYNC = 0x0002;
inline constexpr DWORD WAVE_MAPPED = 0x0004;

// Callback messages.
inline constexpr UINT WOM_OPEN = 0x3BB;
inline constexpr UINT WOM_CLOSE = 0x3BC;
inline constexpr UINT WOM_DONE = 0x3BD;
inline constexpr UINT WIM_OPEN = 0x3BE;
inline constexpr UINT WIM_CLOSE = 0x3BF;
inline constexpr UINT WIM_DATA = 0x3C0;

// Messages of waveOutMessage that the mapper answers.
inline constexpr UINT DRVM_MAPPER_PREFERRED_GET = 0x2015;  // param1: UINT* device, param2: DWORD* flags
inline constexpr UINT DRVM_MAPPER_PREFERRED_SET = 0x2016;  // param1: device, param2: flags

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr UINT MAXPNAMELEN = 32;

// Header flags.
inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_BEGINLOOP = 0x04;
inline constexpr DWORD WHDR_ENDLOOP = 0x08;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

// Device capabilities.
inline constexpr DWORD WAVECAPS_VOLUME = 0x0004;
inline constexpr DWORD WAVECAPS_LRVOLUME = 0x0008;
// Every 8- and 16-bit format at 11, 22 and 44 kHz, mono and stereo.
inline constexpr DWORD kAllPcmFormats = 0x00000FFF;

// As it lies in a WAV file's "fmt " chunk (18 bytes, packed).
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);

// A PCM format; nBlockAlign and nAvgBytesPerSec follow from the rest.
WAVEFORMATEX PcmFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);

// The device writes dwFlags and dwBytesRecorded (under the platform's lock) while the header
// is queued; lpNext and reserved are not used.
struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

struct WAVEOUTCAPS {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};

struct WAVEINCAPS {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};

// What a CALLBACK_FUNCTION is called as; param1 is the WAVEHDR* for WOM_DONE / WIM_DATA.
using WAVEOUTPROC = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
using WAVEINPROC = void (*)(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// --- wave output ---
UINT waveOutGetNumDevs();
// The device may be given by id, by WAVE_MAPPER or by an open handle.
MMRESULT waveOutGetDevCaps(UINT_PTR device, WAVEOUTCAPS* caps, UINT size);
// With WAVE_FORMAT_QUERY only the format is checked and nothing is opened.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_UNPREPARED for a header not prepared, WAVERR_STILLPLAYING for one already queued.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Stops, returns every queued buffer done and sets the position back to 0; a paused stream
// stays paused.
MMRESULT waveOutReset(HWAVEOUT device);
// Low word left, high word right, 0xFFFF full. A device id (null is device 0) or WAVE_MAPPER
// gives the device's volume, which every stream on it plays at; an open handle gives that
// stream's own volume, applied on top.
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
// To WAVE_MAPPER: DRVM_MAPPER_PREFERRED_GET / _SET. Any message to the mapper or an open
// handle is recorded (Sound::Messages()); others answer what Sound::SetMessageResult chose,
// MMSYSERR_NOTSUPPORTED by default.
MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2);

// --- wave input ---
UINT waveInGetNumDevs();
MMRESULT waveInGetDevCaps(UINT_PTR device, WAVEINCAPS* caps, UINT size);
// Reads a file source at this point: an unreadable or non-PCM file gives MMSYSERR_ERROR, a
// file of another format than asked WAVERR_BADFORMAT. WAVE_MAPPER opens input 0.
MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInClose(HWAVEIN device);
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
// Clears dwBytesRecorded; a buffer shorter than one block is MMSYSERR_INVALPARAM.
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
MMRESULT waveInStop(HWAVEIN device);
MMRESULT waveInReset(HWAVEIN device);

// --- PlaySound ---
inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_NODEFAULT = 0x0002;
inline constexpr DWORD SND_MEMORY = 0x0004;
inline constexpr DWORD SND_LOOP = 0x0008;
inline constexpr DWORD SND_NOSTOP = 0x0010;
inline constexpr DWORD SND_PURGE = 0x0040;
inline constexpr DWORD SND_NOWAIT = 0x2000;
inline constexpr DWORD SND_ALIAS = 0x00010000;
inline constexpr DWORD SND_FILENAME = 0x00020000;
inline constexpr DWORD SND_RESOURCE = 0x00040004;

// One sound at a time, on the wave mapper: a new one (or a null name, or SND_PURGE) stops the
// one playing, except that SND_NOSTOP fails while one plays. The sound is a WAV image: in
// memory (SND_MEMORY), a "WAVE" resource of the module (SND_RESOURCE; MAKEINTRESOURCE ids), or
// a device file (SND_FILENAME, or no source flag). SND_SYNC returns once it has played;
// SND_LOOP needs SND_ASYNC and plays until stopped. A sound that cannot be found or read fails
// (FALSE, ERROR_FILE_NOT_FOUND) and plays the default sound instead unless SND_NODEFAULT is
// given; aliases are not kept, so SND_ALIAS always fails that way.
BOOL PlaySound(const WCHAR* sound, HMODULE module, DWORD flags);
// PlaySound of a file name, or with SND_MEMORY of a WAV image; flags SND_ASYNC, SND_NODEFAULT,
// SND_MEMORY, SND_LOOP and SND_NOSTOP.
BOOL sndPlaySound(const WCHAR* sound, UINT flags);

// --- WAV images ---
struct WaveImage {
    WAVEFORMATEX format;
    std::span<const BYTE> samples;  // into the parsed bytes
    bool cut = false;               // the data chunk ran past the end of the bytes
};
// The "fmt " and "data" chunks of a RIFF/WAVE image (other chunks skipped; a data chunk that
// runs past the end is cut to what is there, and marked so); nullopt when it is not one.
std::optional<WaveImage> ParseWave(std::span<const BYTE> bytes);
// A 44-byte canonical header followed by the samples; std::length_error for more samples than
// the header's 32-bit sizes count.
std::vector<BYTE> MakeWave(const WAVEFORMATEX& format, std::span<const BYTE> samples);

}  // namespace ce
