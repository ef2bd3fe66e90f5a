/*
 * Turns the text of /proc/stat and /proc/meminfo into processor usage and memory figures. Parsing
 * and arithmetic are pure functions; SystemInfoReader does the reading and holds the only state,
 * the previous counters, because usage exists only as the difference of two readings. An
 * unreadable file gives an empty list or nullopt instead of an error.
 */
#include "platform/system_health.h"

#include <charconv>

#include "platform/read_file.h"

namespace kovraplus::platform {

namespace {

// A run of blanks is one separator, so no field is empty. The views point into line's text, which
// must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::optional<std::uint64_t> number(std::string_view s) {
  std::uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end is compared because from_chars would take "12kB" as 12. Values too large for 64 bits
  // also give nullopt.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

template <class F>
void for_each_line(std::string_view text, F f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    f(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

constexpr std::size_t PROC_READ_LIMIT = 1 << 20;

}  // namespace

std::vector<CpuTimes> parse_proc_stat(std::string_view text) {
  std::vector<CpuTimes> out;
  for_each_line(text, [&](std::string_view line) {
    auto f = fields(line);
    // "cpuN user nice system idle iowait irq softirq steal ..."
    if (f.size() < 5 || !f[0].starts_with("cpu") || f[0].size() == 3) return;
    CpuTimes t;
    // "cpu0 100 0 50 800 50" gives total 1000 and busy 150. The count stops after steal because
    // the kernel already includes guest time in user and nice, and adding it would count it twice.
    for (std::size_t k = 1; k < f.size() && k <= 8; ++k) {
      auto v = number(f[k]);
      if (!v) return;
      t.total += *v;
      if (k != 4 && k != 5) t.busy += *v;  // idle and iowait are not busy
    }
    out.push_back(t);
  });
  return out;
}

std::vector<float> cpu_usages(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after) {
  std::vector<float> out(after.size(), 0.0f);
  // Readings are paired by position, so a different number of processors, as on the first call
  // when there is no earlier reading, gives zeros.
  if (before.size() != after.size()) return out;
  for (std::size_t i = 0; i < after.size(); ++i) {
    // The counters are unsigned: a step backwards would wrap to a huge number, and equal totals
    // would divide by zero.
    if (after[i].total <= before[i].total || after[i].busy < before[i].busy) continue;
    double busy = static_cast<double>(after[i].busy - before[i].busy);
    double total = static_cast<double>(after[i].total - before[i].total);
    // Busy going from 150 to 180 while total goes from 1000 to 1100 gives 30 percent.
    out[i] = static_cast<float>(100.0 * busy / total);
  }
  return out;
}

std::optional<MemoryStatus> parse_meminfo(std::string_view text) {
  std::optional<std::uint64_t> total, available;
  for_each_line(text, [&](std::string_view line) {
    auto f = fields(line);
    if (f.size() < 2) return;
    auto kib = number(f[1]);
    if (!kib) return;
    // The file's kB are units of 1024 bytes: 16384 becomes 16777216.
    if (f[0] == "MemTotal:") total = *kib * 1024;
    if (f[0] == "MemAvailable:") available = *kib * 1024;
  });
  if (!total || !available) return std::nullopt;
  return MemoryStatus{*total, *available};
}

std::vector<float> SystemInfoReader::refresh_cpu() {
  auto text = read_bounded_file("/proc/stat", PROC_READ_LIMIT);
  std::vector<CpuTimes> now = text ? parse_proc_stat(*text) : std::vector<CpuTimes>{};
  // Must run before last_ is replaced. A failed read leaves last_ empty, so the next good reading
  // gives zeros and figures return with the one after it.
  std::vector<float> usage = cpu_usages(last_, now);
  last_ = std::move(now);
  return usage;
}

std::optional<MemoryStatus> SystemInfoReader::memory() const {
  auto text = read_bounded_file("/proc/meminfo", PROC_READ_LIMIT);
  if (!text) return std::nullopt;
  return parse_meminfo(*text);
}

}  // namespace kovraplus::platform
