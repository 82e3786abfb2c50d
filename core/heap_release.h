#pragma once
// Gives back to the system the heap that a build over a large workspace leaves free. The allocator
// keeps freed pages for later use, so the copies that loading and building thousands of tabs or
// thousands of requests make would otherwise stay resident while the program rests.

namespace korvane {

// In the next event-loop turn (once, however often it is asked meanwhile), and only when much of the
// heap is free: trimming a heap with little to give back costs time for nothing.
void releaseFreeHeapLater();

}  // namespace korvane
