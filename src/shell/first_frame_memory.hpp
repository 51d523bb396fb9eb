#pragma once
// Memory for the window's first frame, touched while the page loads.
//
// Showing the window paints a few window-sized images at once (the view's scene, its copy of
// the page's frame, the window's backing store). In a fresh process every page of them is a
// page fault, and on a virtual machine those add up to tens of milliseconds between the page
// saying it is ready and the window appearing. So a block of that size is allocated from
// malloc's heap at start, touched on a worker thread while the page loads, and handed back
// to the heap, where the first frame's images find it; settle() then returns malloc to its
// steady settings (frames of the whole window in their own mappings, given back when freed)
// and the heap's free memory to the system.
#include <atomic>
#include <cstddef>
#include <thread>

namespace tovu::shell {

class FirstFrameMemory {
 public:
  // Raises malloc's thresholds so that blocks up to `bytes` come from the heap and stay
  // there when freed, allocates the block and starts touching it.
  explicit FirstFrameMemory(size_t bytes);
  ~FirstFrameMemory();
  FirstFrameMemory(const FirstFrameMemory&) = delete;
  FirstFrameMemory& operator=(const FirstFrameMemory&) = delete;

  // True once the block has been touched; release() does not wait then.
  bool touched() const;
  // Waits for the touching to end and frees the block into the heap. Once only.
  void release();
  // malloc's steady settings, and the heap's free memory back to the system.
  static void settle();

 private:
  void* block_ = nullptr;
  size_t bytes_;
  std::thread toucher_;
  std::atomic_bool touched_{false};
};

// Three window-sized images of 4 bytes a pixel.
size_t first_frame_bytes(int width, int height, double pixel_ratio);

}  // namespace tovu::shell
