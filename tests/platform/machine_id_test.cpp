/*
 * Checks where the machine id is read from, how it is cleaned and when reading fails. Temporary
 * roots hold the systemd file, the D-Bus file, both or neither, and the last test reads the real
 * system.
 */
#include "platform/machine_id.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "support/temp_dir.h"

namespace kovraplus::platform {
namespace {

using testing::write_file;

TEST(MachineId, TheSystemdIdIsAnsweredTrimmed) {
  test::TempDir root;
  write_file(root.path() / "etc/machine-id", "  4c4c4544004e3010804bb4c04f4d3732 \n");
  // A different id here shows which of the two files was used.
  write_file(root.path() / "var/lib/dbus/machine-id", "ffffffffffffffffffffffffffffffff\n");
  auto id = read_machine_guid(root.path());
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(*id, "4c4c4544004e3010804bb4c04f4d3732");
}

TEST(MachineId, TheDbusIdStandsInWhenTheSystemdIdIsMissingOrEmpty) {
  // The first pass leaves the systemd file out; the second writes one that is empty once trimmed.
  for (bool empty_file : {false, true}) {
    test::TempDir root;
    if (empty_file) write_file(root.path() / "etc/machine-id", " \n");
    write_file(root.path() / "var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef\n");
    auto id = read_machine_guid(root.path());
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(*id, "0123456789abcdef0123456789abcdef");
  }
}

TEST(MachineId, NoIdFailsWithTheReadingsText) {
  test::TempDir root;
  auto id = read_machine_guid(root.path());
  ASSERT_FALSE(id);
  // Both files are missing, yet the error names the systemd path, not the fallback.
  EXPECT_EQ(id.error().message,
            "The machine id cannot be read: " + (root.path() / "etc/machine-id").string() +
                ": No such file or directory");
}

TEST(MachineId, AnIdThatIsNoTextFails) {
  test::TempDir root;
  // The byte 0xff cannot occur in UTF-8.
  write_file(root.path() / "etc/machine-id", "\xff\xfe\n");
  EXPECT_FALSE(read_machine_guid(root.path()));
  // An oversized file is not read whole.
  write_file(root.path() / "etc/machine-id", std::string(1 << 20, 'a'));
  EXPECT_FALSE(read_machine_guid(root.path()));
}

TEST(MachineId, ThisMachineHasOne) {
  auto id = read_machine_guid();
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_FALSE(id->empty());
}

}  // namespace
}  // namespace kovraplus::platform
