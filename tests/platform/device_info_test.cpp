/*
 * Checks how a machine description is put together from text files under a system root and from
 * the kernel's own facts. Most tests build a fake root in a temporary folder, pass it to
 * device_info with a KernelInfo, and compare the result as encoded JSON or field by field. Others
 * call the brand and chip text helpers directly, compare the fixed record for an unknown machine,
 * or read the real machine. The JSON comparisons pin the order of the fields as well as their
 * values.
 */
#include "platform/device_info.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "json/json.h"
#include "support/temp_dir.h"

namespace kovraplus::platform {
namespace {

using testing::write_file;

// The two blocks differ on purpose: cpuCount counts both, while vendor and model must come from
// the first. The doubled spaces in the model name stay in cpuBrand and are collapsed in chip.
const char* const CPUINFO =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Intel(R) Xeon(R)  CPU  E5-2670 0 @ 2.60GHz\n"
    "\n"
    "processor\t: 1\n"
    "vendor_id\t: OtherVendor\n"
    "model name\t: Something else\n"
    "\n";

const char* const MEMINFO = "MemTotal:       16318404 kB\nMemFree:         1000000 kB\n";

const char* const OS_RELEASE =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
    "NAME=\"Debian GNU/Linux\"\n"
    "VERSION_ID=\"12\"\n"
    "ID=debian\n";

const KernelInfo KERNEL{.nodename = "desk-17", .release = "6.1.0-18-amd64", .machine = "x86_64"};

// The added newline imitates how the system ends these attributes. The expected values lack it, so
// the reader must drop it while leaving other white space alone.
void write_dmi(const std::filesystem::path& root, const char* attribute, const std::string& value) {
  write_file(root / "sys/class/dmi/id" / attribute, value + "\n");
}

TEST(DeviceInfo, AFullyDescribedMachine) {
  test::TempDir root;
  write_file(root.path() / "etc/machine-id", "4c4c4544004e3010804bb4c04f4d3732\n");
  write_file(root.path() / "etc/os-release", OS_RELEASE);
  write_file(root.path() / "proc/cpuinfo", CPUINFO);
  write_file(root.path() / "proc/meminfo", MEMINFO);
  write_dmi(root.path(), "sys_vendor", "LENOVO");
  write_dmi(root.path(), "product_name", "20U9CTO1WW");
  write_dmi(root.path(), "product_sku", "LENOVO_MT_20U9_BU_Think_FM_ThinkPad X13 Gen 1");
  write_dmi(root.path(), "product_serial", "PF2ABCDE");
  write_dmi(root.path(), "product_family", "ThinkPad X13 Gen 1");

  auto info = device_info({.root = root.path(), .kernel = KERNEL});
  ASSERT_TRUE(info) << info.error().message;
  // The os text joins the distribution's name and version with the kernel release in brackets, so
  // "(bookworm)" must not appear. MemTotal is in kB: 16318404 * 1024 = 16710045696 bytes. The
  // brand is the tidied vendor, while vendorName keeps the raw one.
  EXPECT_EQ(json::encode(*info),
            R"j({"machineId":"4c4c4544004e3010804bb4c04f4d3732","brand":"Lenovo","name":"20U9CTO1WW",)j"
            R"j("modelId":"LENOVO_MT_20U9_BU_Think_FM_ThinkPad X13 Gen 1","series":"Lenovo 20U9CTO1WW",)j"
            R"j("hostname":"desk-17","os":"Debian GNU/Linux 12 (6.1.0-18-amd64)","osPlatform":"linux",)j"
            R"j("osArch":"x86_64","osVersion":"6.1.0-18-amd64","chip":"Intel Xeon CPU E5-2670 0 @ 2.60GHz",)j"
            R"j("cpuBrand":"Intel(R) Xeon(R)  CPU  E5-2670 0 @ 2.60GHz","cpuVendor":"GenuineIntel",)j"
            R"j("cpuCount":2,"ramBytes":16710045696,"serialNumber":"PF2ABCDE","vendorName":"LENOVO",)j"
            R"j("deviceFamily":"ThinkPad X13 Gen 1"})j");
}

// An empty root is no error: each item takes its own fallback. Names become "Unknown", counts
// become 0, and the serial number, vendor and family become null. The series is still brand,
// space, name, hence "Unknown Unknown", and the empty kernel release leaves "Linux ()".
TEST(DeviceInfo, EveryItemFallsBackOnItsOwn) {
  test::TempDir root;  // nothing at all
  auto info = device_info({.root = root.path(), .kernel = KernelInfo{}});
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(
      json::encode(*info),
      R"j({"machineId":"","brand":"Unknown","name":"Unknown","modelId":"Unknown","series":"Unknown Unknown",)j"
      R"j("hostname":"Unknown","os":"Linux ()","osPlatform":"linux","osArch":"Unknown","osVersion":"Unknown",)j"
      R"j("chip":"","cpuBrand":"","cpuVendor":"","cpuCount":0,"ramBytes":0,"serialNumber":null,)j"
      R"j("vendorName":null,"deviceFamily":null})j");
}

TEST(DeviceInfo, FirmwareTextsStayAsTheyAre) {
  test::TempDir root;
  write_dmi(root.path(), "sys_vendor", "  To Be Filled By O.E.M.  ");
  write_dmi(root.path(), "product_name", "   ");
  // No product_sku was written, so modelId takes the product name. A name of three spaces counts
  // as present, which makes the series "Unknown", the joining space and those three spaces.
  auto info = device_info({.root = root.path(), .kernel = KERNEL});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->brand, "Unknown");
  EXPECT_EQ(info->vendorName, "  To Be Filled By O.E.M.  ");
  EXPECT_EQ(info->name, "   ");
  EXPECT_EQ(info->modelId, "   ");
  EXPECT_EQ(info->series, "Unknown    ");
  EXPECT_EQ(info->serialNumber, std::nullopt);
}

TEST(DeviceInfo, BrandWords) {
  struct Case {
    std::string manufacturer, brand;
  };
  // The brand is the first word with its first letter in upper case and the rest in lower case.
  // Placeholder texts are matched whole, after trimming and without regard to case, so "Default
  // string" is unknown but "Default strings" gives "Default". The split literals keep the "e" from
  // being read as part of the hex escape before it.
  for (const auto& c : std::vector<Case>{
           {"LENOVO", "Lenovo"},
           {"Dell Inc.", "Dell"},
           {"ASUSTeK COMPUTER INC.", "Asustek"},
           {"HP", "Hp"},
           {"to be filled by o.e.m.", "Unknown"},
           {" \tTO BE FILLED BY O.E.M. ", "Unknown"},
           {"System manufacturer", "Unknown"},
           {"Default string", "Unknown"},
           {"Default strings", "Default"},
           {"   ", "Unknown"},
           {"", "Unknown"},
           {"\xC3\xA9lite SYSTEMS", "\xC3\x89lite"},  // élite -> Élite
           {"\xE3\x80\x80MICRO-STAR", "Micro-star"},  // ideographic space is white space
           {"stra\xC3\x9F"
            "e",
            "Stra\xC3\x9F"
            "e"},
       }) {
    EXPECT_EQ(brand_from_manufacturer(c.manufacturer), c.brand) << c.manufacturer;
  }
}

// Only the upper-case marks (R) and (TM) are removed. Runs of spaces then shrink to one and the
// ends are trimmed.
TEST(DeviceInfo, ChipTexts) {
  EXPECT_EQ(chip_from_cpu_brand("Intel(R) Core(TM) i7-10510U CPU"), "Intel Core i7-10510U CPU");
  EXPECT_EQ(chip_from_cpu_brand("Intel(R) Xeon(R)  CPU  E5-2670"), "Intel Xeon CPU E5-2670");
  EXPECT_EQ(chip_from_cpu_brand("  AMD Ryzen 7 5800X 8-Core Processor   "),
            "AMD Ryzen 7 5800X 8-Core Processor");
  EXPECT_EQ(chip_from_cpu_brand("Brand(r) (tm)"), "Brand(r) (tm)");
  EXPECT_EQ(chip_from_cpu_brand(""), "");
}

// This record differs from the one for an empty root: here machineId and osPlatform are "unknown",
// the series is a single word and the chip is not empty.
TEST(DeviceInfo, TheUnknownRecord) {
  EXPECT_EQ(
      json::encode(unknown_device_info()),
      R"j({"machineId":"unknown","brand":"Unknown","name":"Unknown","modelId":"Unknown","series":"Unknown",)j"
      R"j("hostname":"Unknown","os":"Unknown","osPlatform":"unknown","osArch":"unknown","osVersion":"unknown",)j"
      R"j("chip":"Unknown","cpuBrand":"Unknown","cpuVendor":"Unknown","cpuCount":0,"ramBytes":0,)j"
      R"j("serialNumber":null,"vendorName":null,"deviceFamily":null})j");
}

// Reads the real system. The platform "linux" proves that the unknown record was not returned,
// which a non-empty machineId alone would not.
TEST(DeviceInfo, ThisMachine) {
  auto info = device_info_or_unknown();
  EXPECT_GT(info.cpuCount, 0u);
  EXPECT_GT(info.ramBytes, 0u);
  EXPECT_NE(info.hostname, "Unknown");
  EXPECT_FALSE(info.machineId.empty());
  EXPECT_EQ(info.osPlatform, "linux");
}

}  // namespace
}  // namespace kovraplus::platform
