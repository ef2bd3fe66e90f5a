/*
 * Collects a description of the machine from files under a given root (processor and memory data,
 * firmware attributes, the os-release file) and from the kernel's uname data. The small readers
 * return empty, zero or absent values when a source cannot be read, and device_info turns many of
 * these into readable defaults, so one missing source does not spoil the rest. Text whose encoding
 * is not assured goes through valid_utf8 before the GLib character functions walk over it.
 */
#include "platform/device_info.h"

#include <glib.h>
#include <sys/utsname.h>

#include <array>
#include <vector>

#include "log/log.h"
#include "platform/machine_id.h"
#include "platform/read_file.h"

namespace kovraplus::platform {

namespace {

constexpr std::size_t SMALL_FILE_LIMIT = 64 * 1024;
// /proc/cpuinfo grows with the number of processors: about 1.5 KB each.
constexpr std::size_t CPUINFO_LIMIT = 8 * 1024 * 1024;

// Firmware strings are bytes; the record is text, so bytes that are not UTF-8 become U+FFFD.
std::string valid_utf8(std::string_view s) {
  gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// A DMI attribute as the firmware gave it: the kernel's line feed removed, nothing else. A missing
// or unreadable attribute (the serial number is readable by root only) is absent, and so is an
// empty one, since the table cannot hold an empty string.
std::optional<std::string> dmi_value(const std::filesystem::path& root, const char* attribute) {
  // The path has no leading slash on purpose: appending an absolute path with operator/ would
  // discard root. The same holds for the other files read here.
  auto text = read_bounded_file(root / "sys/class/dmi/id" / attribute, SMALL_FILE_LIMIT);
  if (!text) return std::nullopt;
  std::string value = std::move(*text);
  if (!value.empty() && value.back() == '\n') value.pop_back();
  if (value.empty()) return std::nullopt;
  return valid_utf8(value);
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The views point into text, which must outlive them. A last line without a line feed is kept, and
// a final line feed adds no empty line: "a\nb\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The count covers all processors, but brand and vendor come from the first one listed.
struct Processors {
  std::uint64_t count = 0;
  std::string brand;
  std::string vendor;
};

Processors read_processors(const std::filesystem::path& root) {
  Processors p;
  auto text = read_bounded_file(root / "proc/cpuinfo", CPUINFO_LIMIT);
  if (!text) return p;
  bool in_first = false;
  for (auto line : lines(*text)) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = trim_ascii(line.substr(0, colon));
    // The value as the kernel wrote it after ": ".
    auto value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "processor") {
      ++p.count;
      // Each "processor" line opens a new block, so this becomes false at the second one and later
      // blocks cannot overwrite the brand and vendor.
      in_first = p.count == 1;
    } else if (in_first && key == "model name") {
      p.brand = valid_utf8(value);
    } else if (in_first && key == "vendor_id") {
      p.vendor = valid_utf8(value);
    }
  }
  return p;
}

// Returns bytes, or 0 when the file or the line is missing or the number does not fit. "MemTotal:
// 16384 kB" gives 16384 * 1024 = 16777216.
std::uint64_t read_total_memory(const std::filesystem::path& root) {
  auto text = read_bounded_file(root / "proc/meminfo", SMALL_FILE_LIMIT);
  if (!text) return 0;
  for (auto line : lines(*text)) {
    if (!line.starts_with("MemTotal:")) continue;
    // 9 is the length of "MemTotal:".
    auto value = trim_ascii(line.substr(9));
    std::uint64_t kib = 0;
    for (char c : value) {
      if (c < '0' || c > '9') break;
      // Tested before multiplying: up to this bound kib * 10 + 9 still fits in 64 bits, whatever
      // the next digit is.
      if (kib > (UINT64_MAX - 9) / 10) return 0;
      kib = kib * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return kib > UINT64_MAX / 1024 ? 0 : kib * 1024;
  }
  return 0;
}

// One value of an os-release file: unquoted, or in double or single quotes with backslash escapes.
std::string os_release_value(std::string_view raw) {
  raw = trim_ascii(raw);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    char quote = raw.front();
    raw = raw.substr(1, raw.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Only double quotes give the backslash a meaning: it is dropped and the next character
      // taken literally, so \" yields a plain quote. In single quotes it stays, and a lone
      // backslash at the end is kept too.
      if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
      out += raw[i];
    }
    return out;
  }
  return std::string(raw);
}

struct OsRelease {
  std::string name;
  std::string version_id;
};

OsRelease read_os_release(const std::filesystem::path& root) {
  OsRelease os;
  auto text = read_bounded_file(root / "etc/os-release", SMALL_FILE_LIMIT);
  // The second path is read only when the first cannot be; the two are never merged. If a key is
  // repeated in the file, its last line wins.
  if (!text) text = read_bounded_file(root / "usr/lib/os-release", SMALL_FILE_LIMIT);
  if (!text) return os;
  for (auto line : lines(*text)) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto key = trim_ascii(line.substr(0, eq));
    if (key == "NAME") os.name = valid_utf8(os_release_value(line.substr(eq + 1)));
    if (key == "VERSION_ID") os.version_id = valid_utf8(os_release_value(line.substr(eq + 1)));
  }
  return os;
}

// A failed uname yields empty fields, which device_info handles like missing data.
KernelInfo read_kernel() {
  struct utsname u {};
  if (::uname(&u) != 0) return {};
  return KernelInfo{.nodename = u.nodename, .release = u.release, .machine = u.machine};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

// Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view s) {
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (begin < end) {
    // Characters can be several bytes long, so the end moves back by whole characters; stepping by
    // bytes could stop inside one.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !g_unichar_isspace(g_utf8_get_char(last))) break;
    end = last;
  }
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::string utf8_upper(std::string_view s) {
  gchar* up = g_utf8_strup(s.data(), static_cast<gssize>(s.size()));
  std::string out(up);
  g_free(up);
  return out;
}

std::string utf8_lower(std::string_view s) {
  gchar* down = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out(down);
  g_free(down);
  return out;
}

}  // namespace

// Gives the first word with a capital first letter and the rest in lower case: "ACME Computer
// Inc." becomes "Acme". Empty text and the stock phrases that stand in for a real maker give
// "Unknown".
std::string brand_from_manufacturer(std::string_view manufacturer) {
  std::string valid = valid_utf8(manufacturer);
  // This is a view into valid, and the pointers below come from it, so valid has to live until the
  // result is built.
  std::string_view trimmed = trim_unicode(valid);
  if (trimmed.empty()) return "Unknown";
  for (std::string_view placeholder : {"to be filled by o.e.m.", "system manufacturer", "default string"}) {
    if (equals_ignoring_ascii_case(trimmed, placeholder)) return "Unknown";
  }
  // The first word: up to the first white space.
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  const char* stop = begin;
  while (stop < end && !g_unichar_isspace(g_utf8_get_char(stop))) stop = g_utf8_next_char(stop);
  // The trimmed text is not empty and does not start with white space, so the first word has at
  // least one character and second cannot pass stop. Stepping by character keeps a multi-byte
  // first letter whole.
  const char* second = g_utf8_next_char(begin);
  return utf8_upper(std::string_view(begin, static_cast<std::size_t>(second - begin))) +
         utf8_lower(std::string_view(second, static_cast<std::size_t>(stop - second)));
}

// Removes the trade marks and reduces each run of white space to one space, with none at the ends:
// "Example(R) Chip(TM)  X1 " becomes "Example Chip X1".
std::string chip_from_cpu_brand(std::string_view cpu_brand) {
  std::string text(cpu_brand);
  for (std::string_view mark : {"(R)", "(TM)"}) {
    // After an erase the following text has moved to pos, so the search resumes there and finds
    // marks that stand side by side.
    for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos))
      text.erase(pos, mark.size());
  }
  std::string out;
  std::string_view rest = text;
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_space(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !is_space(rest[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(rest.substr(start, i - start));
    }
  }
  return out;
}

// The order of the steps matters: brand is derived from vendorName, modelId falls back to name,
// and series joins brand and name, so each must be filled before it is used.
Result<DeviceInfo> device_info(const DeviceSources& sources) {
  const auto& root = sources.root;
  // A kernel record supplied in sources takes the place of the uname call.
  KernelInfo kernel = sources.kernel ? *sources.kernel : read_kernel();
  DeviceInfo d;

  auto cpus = read_processors(root);
  d.cpuCount = cpus.count;
  d.ramBytes = read_total_memory(root);
  d.cpuBrand = cpus.brand;
  d.cpuVendor = cpus.vendor;

  auto machine_id = read_machine_guid(root);
  // A machine id that cannot be read is recorded as an empty string and does not stop the rest.
  d.machineId = machine_id ? *machine_id : std::string();

  d.vendorName = dmi_value(root, "sys_vendor");
  d.deviceFamily = dmi_value(root, "product_family");
  d.serialNumber = dmi_value(root, "product_serial");

  // An absent vendor is passed on as empty text, which yields "Unknown".
  d.brand = brand_from_manufacturer(d.vendorName.value_or(""));
  d.name = dmi_value(root, "product_name").value_or("Unknown");
  d.modelId = dmi_value(root, "product_sku").value_or(d.name);
  d.series = d.brand + " " + d.name;

  d.osPlatform = "linux";
  d.osArch = kernel.machine.empty() ? "Unknown" : kernel.machine;
  d.osVersion = kernel.release.empty() ? "Unknown" : valid_utf8(kernel.release);
  // chip is the tidied form for reading; cpuBrand above keeps the text with its marks and spacing.
  d.chip = chip_from_cpu_brand(cpus.brand);

  // "<name> <version> (<kernel release>)", as "Debian GNU/Linux 12 (6.1.0-18-amd64)".
  auto os = read_os_release(root);
  d.os = os.name.empty() ? "Linux" : os.name;
  // The version is optional, and its separating space is added only with it, so a system without
  // VERSION_ID gets no double space before the bracket.
  if (!os.version_id.empty()) d.os += " " + os.version_id;
  d.os += " (" + valid_utf8(kernel.release) + ")";

  d.hostname = kernel.nodename.empty() ? "Unknown" : valid_utf8(kernel.nodename);
  return d;
}

DeviceInfo unknown_device_info() {
  return DeviceInfo{
      .machineId = "unknown",
      .brand = "Unknown",
      .name = "Unknown",
      .modelId = "Unknown",
      .series = "Unknown",
      .hostname = "Unknown",
      .os = "Unknown",
      .osPlatform = "unknown",
      .osArch = "unknown",
      .osVersion = "unknown",
      .chip = "Unknown",
      .cpuBrand = "Unknown",
      .cpuVendor = "Unknown",
      .cpuCount = 0,
      .ramBytes = 0,
  };
}

DeviceInfo device_info_or_unknown(const DeviceSources& sources) {
  auto info = device_info(sources);
  if (info) return std::move(*info);
  log::get("kovraplus::utilities::device").error("Failed to get device info: {}", info.error().message);
  return unknown_device_info();
}

}  // namespace kovraplus::platform
