#pragma once
// Directories of a FAT volume: their 32-byte entries, the fixed root of FAT12/16 and
// the cluster chains of the others, long-name entries recognised and removed (made
// by fat_long_name.h), free entries found or made by growing the directory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/fat/fat_volume.h"

namespace dos::fat {

constexpr std::size_t EntryBytes = 32;
constexpr std::uint8_t LongNameAttributes = 0x0F;
constexpr std::uint8_t DeletedMark = 0xE5;
constexpr std::uint32_t RootDirectory = 0;  // the root, as ".." entries name it

// One entry of a directory and where it lies in the image.
struct Entry {
  std::uint64_t offset = 0;
  std::uint8_t raw[EntryBytes] = {};

  bool IsEnd() const { return raw[0] == 0x00; }
  bool IsDeleted() const { return raw[0] == DeletedMark; }
  bool IsLongName() const { return (raw[11] & 0x3F) == LongNameAttributes; }
  bool InUse() const { return !IsEnd() && !IsDeleted(); }
  std::uint8_t Attributes() const { return raw[11]; }
  // The 11-character name, a leading 05h standing for E5h.
  void Name(char fcb[11]) const;
  std::uint32_t FirstCluster(int type) const;
  std::uint32_t Size() const;
  std::uint16_t Time() const { return static_cast<std::uint16_t>(raw[22] | (raw[23] << 8)); }
  std::uint16_t Date() const { return static_cast<std::uint16_t>(raw[24] | (raw[25] << 8)); }
  void SetFirstCluster(std::uint32_t cluster);
  void SetSize(std::uint32_t size);
  void SetDateTime(std::uint16_t time, std::uint16_t date);
  void SetName(const char fcb[11]);
};

// A short entry made for a new file or directory.
Entry MakeEntry(const char fcb[11], std::uint8_t attributes, std::uint32_t cluster, std::uint16_t time,
                std::uint16_t date);

// Splits raw directory bytes into entries; `offsets` gives the image offset of each
// run of `runBytes` bytes (a cluster, or the whole fixed root).
void ParseEntries(const std::uint8_t* bytes, std::size_t size, const std::vector<std::uint64_t>& offsets,
                  std::size_t runBytes, std::vector<Entry>& out);

// Every entry of a directory (RootDirectory or a first cluster), through the end of
// its last cluster. `broken`: its chain loops or leaves the volume (the entries up to
// there are given). False when it cannot be read at all.
bool ReadDirectory(const Volume& v, std::uint32_t directory, std::vector<Entry>& out, bool& broken);

// The index of the entry with this name (short entries in use, labels excluded), or -1:
// the entry whose bytes are the name exactly, else the first one that differs from it
// only in the case of ASCII letters (some systems wrote lower-case short entries).
int FindEntry(const std::vector<Entry>& entries, const char fcb[11]);

// The first of the long-name entries that belong to entry `index` (those right
// before it that carry its checksum); `index` when it has none.
std::size_t LongNameStart(const std::vector<Entry>& entries, std::size_t index);
// Marks the entry and the long-name entries that belong to it deleted. False when
// the image cannot be written.
[[nodiscard]] bool RemoveEntry(const Volume& v, const std::vector<Entry>& entries, std::size_t index);
// Writes entry `index` as `now` (in its place: renamed, say) and marks its long-name
// entries deleted, in one write where they lie together on the disk, else in an order
// whose every step fsck.fat mends by itself.
[[nodiscard]] bool RewriteEntry(const Volume& v, const std::vector<Entry>& entries, std::size_t index, const Entry& now);
// Writes entry `index` and its long-name entries back as `entries` holds them: a
// change whose flush failed is taken back.
[[nodiscard]] bool RestoreEntries(const Volume& v, const std::vector<Entry>& entries, std::size_t index);

// The offset of a free entry, growing the directory by a zeroed cluster when it is
// full (never the FAT12/16 root); `reserved` are free-looking entries already promised
// to files of ours. Long-name entries left before the free entry by a short entry that
// went are marked deleted, so that the new entry never takes a long name not its own,
// and an entry taken at the directory's end mark gets the mark after it, so that
// nothing that lay past the mark shows. Returns 0, 5 when the directory cannot grow,
// or a write fault.
int FreeEntry(Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
              const std::vector<std::uint64_t>& reserved, std::uint64_t& offset);
// The same for `count` consecutive free entries (a long name and its short entry),
// the directory grown by as many clusters as the run needs; `offsets` in order. A run
// that lies in one sector is taken before one that crosses into the next, so that the
// entries go to the disk in one write; a run past the end mark gets the entries
// between the mark and it marked deleted.
int FreeEntries(Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
                const std::vector<std::uint64_t>& reserved, std::size_t count, std::vector<std::uint64_t>& offsets);

// How many clusters FreeEntries would grow the directory by for `count` entries, with
// nothing written: 0 where it has them free. Returns 0, or 5 when it cannot hold them.
int GrowthFor(const Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
              const std::vector<std::uint64_t>& reserved, std::size_t count, std::uint32_t& clusters);

[[nodiscard]] bool WriteEntry(const Volume& v, const Entry& entry);

}  // namespace dos::fat
