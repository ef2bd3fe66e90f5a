// The device record: what the machine is, read from the firmware's DMI table (/sys/class/dmi/id),
// /etc/os-release, uname, /proc/cpuinfo and /proc/meminfo. It is shown to the user on the
// linked-devices page and makes the device headers of API requests.
//
// Threads: any. Nothing is cached; every call reads afresh.
#pragma once

#include <boost/describe/class.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::platform {

struct DeviceInfo {
  std::string machineId;
  std::string brand;
  std::string name;
  std::string modelId;
  std::string series;
  std::string hostname;
  std::string os;
  std::string osPlatform;
  std::string osArch;
  std::string osVersion;
  std::string chip;
  std::string cpuBrand;
  std::string cpuVendor;
  std::uint64_t cpuCount = 0;
  std::uint64_t ramBytes = 0;
  std::optional<std::string> serialNumber;
  std::optional<std::string> vendorName;
  std::optional<std::string> deviceFamily;
};
BOOST_DESCRIBE_STRUCT(DeviceInfo, (),
                      (machineId, brand, name, modelId, series, hostname, os, osPlatform, osArch, osVersion,
                       chip, cpuBrand, cpuVendor, cpuCount, ramBytes, serialNumber, vendorName, deviceFamily))

// What uname reports.
struct KernelInfo {
  std::string nodename;
  std::string release;
  std::string machine;
};

// Where the record is read from. Tests point `root` at a folder laid out like / and give `kernel`.
struct DeviceSources {
  std::filesystem::path root = "/";
  std::optional<KernelInfo> kernel;  // uname() when absent
};

// Every item has its own fallback, so the collection yields a record; the Result is for callers
// that treat a failed collection like any other failure.
Result<DeviceInfo> device_info(const DeviceSources& sources = {});

// device_info, or the unknown record (logged) when it fails.
DeviceInfo device_info_or_unknown(const DeviceSources& sources = {});

// The record of a device that cannot be described.
DeviceInfo unknown_device_info();

// The maker's brand word from the firmware's manufacturer text: "LENOVO" gives "Lenovo",
// "Dell Inc." gives "Dell"; empty and placeholder texts ("To be filled by O.E.M.") give "Unknown".
std::string brand_from_manufacturer(std::string_view manufacturer);

// The processor's brand text for display: "(R)" and "(TM)" removed, blanks collapsed.
std::string chip_from_cpu_brand(std::string_view cpu_brand);

}  // namespace kovraplus::platform
