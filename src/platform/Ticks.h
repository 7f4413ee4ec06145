// The millisecond tick counter: monotonic, wraps after about 49 days like the original counter.
#pragma once

#include <cstdint>

uint32_t GetTickCount();
