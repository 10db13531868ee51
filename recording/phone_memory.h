// The recorder's large buffers come from the phone's memory, so that a phone short of it
// refuses them as it would on the device.
#pragma once

#include <cstddef>

// Committed, zeroed memory; null when the phone has not that much free.
void* PhoneAlloc(std::size_t bytes);
void PhoneFree(void* block);
