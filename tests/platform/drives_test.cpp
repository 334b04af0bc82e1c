// The drive list from mount table fixtures: which filesystems are drives, their types, labels,
// order and item texts; and the real machine's list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "support/drive_fixture.h"
#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::DriveFixture;
using testing::TempTree;

// Both vectors start with a "stale" entry, so any list that is appended to instead of replaced
// fails the comparison. The helper also checks that the returned count matches the number of items
// and that each item begins with its drive text plus one space; rfind with position 0 is a prefix
// test.
std::vector<std::string> itemsOf(const DriveSource& source) {
    std::vector<std::string> items{"stale"};
    std::vector<std::string> driveTexts{"stale"};
    const int count = listDriveItems(items, driveTexts, source);
    EXPECT_EQ(count, static_cast<int>(items.size()));
    EXPECT_EQ(driveTexts.size(), items.size());
    // The loop is bounded by both sizes, so it stays in range even when the size check above has
    // already failed.
    for (std::size_t i = 0; i < items.size() && i < driveTexts.size(); ++i)
        EXPECT_EQ(items[i].rfind(driveTexts[i] + " ", 0), 0u) << items[i];
    return items;
}

// A machine with every kind of mount, in the order a kernel might list them.
void addMixedMachine(DriveFixture& fixture) {
    // Only 12 of these mounts become drives in the test below. The kernel filesystems, the tmpfs
    // and ramfs mounts, the snap squashfs and the overlay under /var/lib/docker are all dropped,
    // as are the bind mount and the second mount of 8:3.
    fixture.addMount("/", "ext4", "/dev/sda2", "8:2");
    fixture.addMount("/proc", "proc", "proc", "0:21");
    fixture.addMount("/sys", "sysfs", "sysfs", "0:22");
    fixture.addMount("/dev", "devtmpfs", "udev", "0:5");
    fixture.addMount("/dev/pts", "devpts", "devpts", "0:24");
    fixture.addMount("/dev/shm", "tmpfs", "tmpfs", "0:25");
    fixture.addMount("/run", "tmpfs", "tmpfs", "0:26");
    fixture.addMount("/sys/fs/cgroup", "cgroup2", "cgroup2", "0:27");
    fixture.addMount("/snap/core22/1122", "squashfs", "/dev/loop0", "7:0");
    fixture.addMount("/mnt/ram", "ramfs", "ramfs", "0:40");
    fixture.addMount("/var/lib/docker/overlay2/x/merged", "overlay", "overlay", "0:41");
    fixture.addMount("/home", "ext4", "/dev/sda3", "8:3");
    fixture.addMount("/boot/efi", "vfat", "/dev/sda1", "8:1");
    // The root field "/anna" marks this as a folder of /dev/sda3 mounted elsewhere, and it is
    // absent from the expected list.
    fixture.addMount("/srv/anna", "ext4", "/dev/sda3", "8:3", "/anna");  // bind mount of a folder
    // It has the same device 8:3 and the same root "/" as /home, which comes earlier. Only /home
    // appears in the expected list.
    fixture.addMount("/mnt/home-again", "ext4", "/dev/sda3", "8:3");     // second mount
    fixture.addMount("/media/anna/文档", "exfat", "/dev/sdd1", "8:49");
    fixture.addMount("/media/anna/My USB", "vfat", "/dev/sdb1", "8:17");
    fixture.addMount("/media/anna/Zeta", "ext4", "/dev/sdc", "8:32");  // a disk without partitions
    fixture.addMount("/media/anna/DVD", "udf", "/dev/sr1", "11:1");
    fixture.addMount("/media/anna/CD ROM", "iso9660", "/dev/sr0", "11:0");
    // The backslash and the tab in the mount point come back unchanged in the expected item text.
    fixture.addMount("/data/back\\slash\tand tab", "xfs", "/dev/nvme0n1p1", "259:1");
    fixture.addMount("/mnt/ssh", "fuse.sshfs", "anna@host:", "0:52");
    fixture.addMount("/mnt/share", "cifs", "//server/share", "0:51");
    fixture.addMount("/mnt/nfs", "nfs4", "server:/export", "0:50");
    // The second argument decides the removable type. sdb, sdc and sdd become 可移动驱动器 unless they
    // carry a label. sda and nvme0n1 stay 本地磁盘.
    fixture.setDisk("sda", false, {"sda1", "sda2", "sda3"});
    fixture.setDisk("sdb", true, {"sdb1"});
    fixture.setDisk("sdc", true);
    fixture.setDisk("sdd", true, {"sdd1"});
    fixture.setDisk("nvme0n1", false, {"nvme0n1p1"});
}

TEST(Drives, MountTableBecomesTheDriveListByTypeThenMountPointBytes) {
    TempTree tree;
    DriveFixture fixture(tree);
    addMixedMachine(fixture);
    // Labels are given with \x escapes, and the expected texts show them decoded: "Debian Root",
    // and "My USB/Stick" with a slash inside.
    fixture.addLabel("Debian\\x20Root", "sda2");
    fixture.addLabel("My\\x20USB\\x2fStick", "sdb1");
    fixture.addLabel("DVD_VIDEO", "sr1");
    // No mount uses sdz9, so this label appears nowhere in the result.
    fixture.addLabel("Elsewhere", "sdz9");  // a label of a disk that is not mounted

    // Each item is the mount point, a space, then the label if there is one, else the type word.
    // The order runs by type (fixed, CD-ROM, removable, network) and then by mount point bytes.
    // Since UTF-8 bytes of 文档 are at or above 0x80, it sorts after "Zeta".
    EXPECT_EQ(itemsOf(fixture.source()), (std::vector<std::string>{
                                             "/ Debian Root",
                                             "/boot/efi 本地磁盘",
                                             "/data/back\\slash\tand tab 本地磁盘",
                                             "/home 本地磁盘",
                                             "/media/anna/CD ROM 光盘驱动器",
                                             "/media/anna/DVD DVD_VIDEO",
                                             "/media/anna/My USB My USB/Stick",
                                             "/media/anna/Zeta 可移动驱动器",
                                             "/media/anna/文档 可移动驱动器",
                                             "/mnt/nfs 网络驱动器",
                                             "/mnt/share 网络驱动器",
                                             "/mnt/ssh 网络驱动器",
                                         }));
    // listDrives gives the same 12 drives in the same order. drives[1] is /boot/efi, which has no
    // label, so its item shows the type word instead.
    const std::vector<Drive> drives = listDrives(fixture.source());
    ASSERT_EQ(drives.size(), 12u);
    EXPECT_EQ(drives[0].label, "Debian Root");
    EXPECT_EQ(drives[1].label, "");
    EXPECT_EQ(drives[4].type, kDriveCdRom);
    EXPECT_EQ(drives[6].type, kDriveRemovable);
    EXPECT_EQ(drives[11].type, kDriveNetwork);
}

TEST(Drives, WithoutLabelFolderOrRemovableFlagsTheTypeWordsAreUsed) {
    TempTree tree;
    DriveFixture fixture(tree);
    fixture.addMount("/", "ext4", "/dev/sda2", "8:2");
    fixture.addMount("/media/usb", "vfat", "/dev/sdb1", "8:17");       // no sys/: taken as fixed
    fixture.addMount("/media/cd", "ext4", "/dev/sr0", "11:0");         // a CD-ROM device whatever its filesystem
    fixture.addMount("/mnt/9p", "9p", "hostshare", "0:60");
    // Within the fixed type, "/" sorts before "/media/usb". The CD-ROM and the network share
    // follow by type, not by name.
    EXPECT_EQ(itemsOf(fixture.source()), (std::vector<std::string>{"/ 本地磁盘", "/media/usb 本地磁盘",
                                                                    "/media/cd 光盘驱动器", "/mnt/9p 网络驱动器"}));
}

// An overlay mounted at "/" is a drive, while the overlay under /var/lib/docker in the mixed
// machine was not. The /etc/hosts entry has a file as its root and is left out.
TEST(Drives, ContainerRootsAndSubvolumesAreDrivesButBindMountsAreNot) {
    TempTree tree;
    DriveFixture overlay(tree, "container");
    overlay.addMount("/", "overlay", "overlay", "0:40");
    overlay.addMount("/etc/hosts", "ext4", "/dev/vda", "254:0", "/var/lib/docker/containers/x/hosts");
    EXPECT_EQ(itemsOf(overlay.source()), (std::vector<std::string>{"/ 本地磁盘"}));

    // Subvolumes of one btrfs filesystem are separate filesystems; a folder of one bound elsewhere
    // and a second mount of one are not.
    DriveFixture btrfs(tree, "btrfs");
    // All four mounts share device 0:31. Only /@ and /@home are kept, since their roots are the
    // subvolumes themselves. /srv/anna has a folder inside /@home as its root, and /mnt/home
    // repeats /@home. /mnt/pool is another device with root "/".
    btrfs.addMount("/", "btrfs", "/dev/nvme0n1p2", "0:31", "/@", "rw,ssd,subvolid=256,subvol=/@");
    btrfs.addMount("/home", "btrfs", "/dev/nvme0n1p2", "0:31", "/@home", "rw,subvolid=257,subvol=/@home");
    btrfs.addMount("/srv/anna", "btrfs", "/dev/nvme0n1p2", "0:31", "/@home/anna", "rw,subvol=/@home");
    btrfs.addMount("/mnt/home", "btrfs", "/dev/nvme0n1p2", "0:31", "/@home", "rw,subvol=/@home");
    btrfs.addMount("/mnt/pool", "btrfs", "/dev/sdb", "0:32", "/", "rw,subvolid=5,subvol=/");
    EXPECT_EQ(itemsOf(btrfs.source()), (std::vector<std::string>{"/ 本地磁盘", "/home 本地磁盘", "/mnt/pool 本地磁盘"}));
}

// /dev/mapper/stick carries no disk name. The removable flag is reached only through the
// major:minor link: 8:81 resolves to sdf/sdf1, which has a partition file, so the removable file
// of its parent sdf applies.
TEST(Drives, RemovableFlagIsFoundThroughTheKernelDeviceLinks) {
    TempTree tree;
    DriveFixture fixture(tree);
    // The kernel's layout: sys/dev/block/<major:minor> links to the partition, beside its disk.
    tree.writeFile("system-root/sys/devices/usb1/block/sdf/removable", "1\n");
    tree.writeFile("system-root/sys/devices/usb1/block/sdf/sdf1/partition", "1\n");
    tree.writeFile("system-root/sys/devices/pci/block/sda/removable", "0\n");
    tree.makeDir("system-root/sys/dev/block");
    // Relative links as the kernel writes them: from sys/dev/block, ../../devices resolves to
    // system-root/sys/devices.
    ASSERT_EQ(::symlink("../../devices/usb1/block/sdf/sdf1", tree.path("system-root/sys/dev/block/8:81").c_str()), 0);
    ASSERT_EQ(::symlink("../../devices/pci/block/sda", tree.path("system-root/sys/dev/block/8:0").c_str()), 0);
    fixture.addMount("/", "ext4", "/dev/root", "8:0");
    fixture.addMount("/media/stick", "ext4", "/dev/mapper/stick", "8:81");
    EXPECT_EQ(itemsOf(fixture.source()), (std::vector<std::string>{"/ 本地磁盘", "/media/stick 可移动驱动器"}));
}

// A missing table gives an empty list. In the garbled one, a line with no fields, a mount point
// that does not begin with "/", a line without the " - " separator and an empty line are each
// skipped, while the valid line after them is still listed.
TEST(Drives, AMissingOrGarbledMountTableListsWhatItCan) {
    TempTree tree;
    EXPECT_TRUE(listDrives(DriveSource(tree.path("nothing-here"))).empty());
    DriveFixture fixture(tree);
    fixture.addMountLine("garbage");
    fixture.addMountLine("36 1 8:1 / relative rw - ext4 /dev/sda1 rw");
    fixture.addMountLine("37 1 8:2 / /no-separator rw ext4 /dev/sda2 rw");
    fixture.addMountLine("");
    fixture.addMount("/ok", "ext4", "/dev/sda3", "8:3");
    EXPECT_EQ(itemsOf(fixture.source()), (std::vector<std::string>{"/ok 本地磁盘"}));
}

TEST(Drives, AnyFolderCanBePresentedAsADrive) {
    TempTree tree;
    const std::string folder = tree.makeDir("test drive");
    tree.writeFile("test drive/a.bin", "data");
    DriveFixture fixture(tree);
    fixture.addMount(folder.substr(0, folder.size() - 1), "ext4", "/dev/sdz1", "8:250");
    const std::vector<Drive> drives = listDrives(fixture.source());
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].mountPoint + "/", folder);
    // Reading a file through the listed mount point shows it names the real folder.
    EXPECT_EQ(testing::readFile(drives[0].mountPoint + "/a.bin"), "data");
}

// DriveSource("/") reads the live system, so only properties are checked. Every drive must be an
// existing folder with a type from kDriveFixed to kDriveNetwork. The strict comparison with the
// previous drive means no two drives share both type and mount point.
TEST(Drives, TheRealMachineListsExistingFoldersInOrder) {
    const std::vector<Drive> drives = listDrives(DriveSource("/"));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        struct stat info {};
        EXPECT_EQ(::stat(drives[i].mountPoint.c_str(), &info), 0) << drives[i].mountPoint;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << drives[i].mountPoint;
        EXPECT_GE(drives[i].type, kDriveFixed);
        EXPECT_LE(drives[i].type, kDriveNetwork);
        if (i > 0) {
            EXPECT_TRUE(drives[i - 1].type < drives[i].type ||
                        (drives[i - 1].type == drives[i].type && drives[i - 1].mountPoint < drives[i].mountPoint));
        }
        // Printed so the real list can be inspected by eye in the test output.
        std::printf("drive: %s\n", drives[i].itemText().c_str());
    }
}

}  // namespace
}  // namespace lanjing
