#pragma once
// Facts about the calling thread: whether it is the main thread, its name and
// the label of the dispatch queue it serves.

#include <string>

namespace kit {

// True on the process's main thread (the one that runs the main run loop).
bool isMainThread();

// The label of the calling thread, first rule that applies: "main" on the main
// thread; the thread's name when it has a non-empty one; the label of the
// queue the thread serves when it is non-empty valid UTF-8; else the address
// of the thread object in "%p" form.
std::string threadLabel();

// Names the calling thread (an empty name clears it).
void setCurrentThreadName(std::string name);
std::string currentThreadName();

// The label of the queue the calling thread serves ("" for none).
std::string currentQueueLabel();
void setCurrentQueueLabel(std::string label);

}  // namespace kit
