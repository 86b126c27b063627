#pragma once
#include <chrono>
#include <string>

namespace kad::platform {

// A moment as ISO 8601 in the computer's time zone, with its offset: "2026-12-13T09:58:04-03:00".
std::string isoLocalTime(std::chrono::system_clock::time_point moment);

}  // namespace kad::platform
