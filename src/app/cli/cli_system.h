#pragma once
#include <cstdio>
#include <functional>
#include <string_view>

// Where kad-cli meets the console of its system (signals and terminals on Linux, the console
// API on Windows).
namespace kad::cli {

// Ctrl+C is watched from here on: call before any other thread starts.
void prepareInterrupts();
// The first Ctrl+C calls `onFirst` on a thread of its own; the second calls `beforeExit` on that
// thread and ends the program at once with kExitInterrupted.
void watchInterrupts(std::function<void()> onFirst, std::function<void()> beforeExit);

bool isTerminal(std::FILE* stream);
bool standardInputIsTerminal();
// Whether two streams write to the same file or terminal.
bool sameFile(std::FILE* a, std::FILE* b);
// Writes to standard error past the C library's stream, whose lock a stuck thread may hold.
void writeToStandardErrorDirectly(std::string_view text);
// Lets a terminal show colour escape sequences; false when the stream is no terminal or its
// terminal cannot show them.
bool enableColours(std::FILE* stream);

}  // namespace kad::cli
