#pragma once
#include <thread>

namespace kad::qt {

// Reads the system's font configuration on a thread of its own while the program links its
// libraries and reaches the display: on Linux that is a good part of the time before the first
// window can show, and nothing else waits for it until the first widget with text. On Windows
// the system keeps the fonts and there is nothing to read.
class FontWarmUp {
 public:
  FontWarmUp();
  // Returns once the configuration is read; call it before the first widget is made.
  void wait();

 private:
  std::jthread reader_;
};

}  // namespace kad::qt
