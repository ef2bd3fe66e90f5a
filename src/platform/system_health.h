// Processor usage and physical memory, as the footer's health figures need them.
// Threads: a reader belongs to one task; the pure functions may run anywhere. Reading /proc is
// quick and does not block on the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kovraplus::platform {

// The per-processor counters of one /proc/stat reading ("cpuN ..." lines, not the "cpu" total).
struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};
std::vector<CpuTimes> parse_proc_stat(std::string_view text);

// Usage in percent of each processor between two readings (0 where a processor has no new ticks).
std::vector<float> cpu_usages(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after);

struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};
// MemTotal and MemAvailable of /proc/meminfo; nullopt when either is missing.
std::optional<MemoryStatus> parse_meminfo(std::string_view text);

class SystemInfoReader {
 public:
  // Usage of each logical processor since the previous call (0 at the first).
  std::vector<float> refresh_cpu();
  // nullopt when the memory status cannot be read.
  std::optional<MemoryStatus> memory() const;

 private:
  std::vector<CpuTimes> last_;
};

}  // namespace kovraplus::platform
