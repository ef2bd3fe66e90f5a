/*
 * Replaces the global operator new and delete with malloc and free plus relaxed atomic counters,
 * which the functions at the end read. Array forms count too, as the standard ones forward here.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_allocations{0};
// The heap bytes held through operator new, as malloc counts them, and their highest mark.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void held(void* p) {
  // fetch_add returns the total before this block, so its size is added again: 100 held plus 24
  // gives 124.
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once another thread has stored a mark at
  // least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void released(void* p) {
  if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for exhausted memory here.
  if (void* p = std::malloc(size ? size : 1)) {
    held(p);
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  // Must come before free: the block's size can't be asked for afterwards.
  released(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  released(p);
  std::free(p);
}

namespace kovraplus::bench {

std::size_t allocations() {
  return g_allocations.load(std::memory_order_relaxed);
}

std::size_t live_bytes() {
  return g_live.load(std::memory_order_relaxed);
}

std::size_t restart_peak() {
  const std::size_t now = live_bytes();
  // With 300 bytes still held the mark restarts at 300, so growth is peak_bytes() less the
  // returned value.
  g_peak.store(now, std::memory_order_relaxed);
  return now;
}

std::size_t peak_bytes() {
  return g_peak.load(std::memory_order_relaxed);
}

}  // namespace kovraplus::bench
