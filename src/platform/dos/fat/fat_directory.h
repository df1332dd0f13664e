#pragma once
// Directories of a FAT volume: their 32-byte entries, the fixed root of FAT12/16 and
// the cluster chains of the others, long-name entries recognised and removed (made
// by fat_long_name.h), free entries found or made by growing the directory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_volume.h"

namespace dos::fat {

constexpr std::size_t EntryBytes = dir::Bytes;
constexpr std::uint32_t RootDirectory = 0;  // the root, as ".." entries name it

// One entry of a directory and where it lies in the image. Its fields are read and
// changed by name here; only the on-disk format's own code reads `raw` by the names
// of fat_entry_fields.h.
struct Entry {
  std::uint64_t offset = 0;
  std::uint8_t raw[EntryBytes] = {};

  bool IsEnd() const { return Read(raw, dir::NameStart) == dir::EndMark; }
  bool IsDeleted() const { return Read(raw, dir::NameStart) == dir::DeletedMark; }
  bool IsLongName() const { return (Attributes() & ldir::AttributesTold) == ldir::AttributesMark; }
  bool InUse() const { return !IsEnd() && !IsDeleted(); }
  // "." or "..", which name a directory's own chain and its parent's.
  bool IsDotEntry() const;
  bool IsDotDotEntry() const;
  std::uint8_t Attributes() const { return Read(raw, dir::Attributes); }
  // The 11-character name, a leading 05h standing for E5h.
  void Name(char fcb[11]) const;
  // Both entries hold the same 11 name bytes.
  bool SameName(const Entry& other) const;
  // The lower-case flags (dir::LowerCaseBase, dir::LowerCaseExtension).
  std::uint8_t CaseFlags() const;
  std::uint32_t FirstCluster(int type) const;
  std::uint32_t Size() const { return Read(raw, dir::FileSize); }
  std::uint16_t Time() const { return Read(raw, dir::WriteTime); }
  std::uint16_t Date() const { return Read(raw, dir::WriteDate); }
  // The checksum of the name that the entry's long-name entries carry.
  std::uint8_t Checksum() const;
  // Every byte is the other's (where they lie aside).
  bool SameBytes(const Entry& other) const;
  // The 32 bytes as they go to the disk, after `bytes`.
  void AppendTo(std::vector<std::uint8_t>& bytes) const;

  void SetName(const char fcb[11]);
  void SetAttributes(std::uint8_t attributes) { Write(raw, dir::Attributes, attributes); }
  // The other bits of the byte, which Windows NT keeps, stay.
  void SetCaseFlags(std::uint8_t flags);
  void SetFirstCluster(std::uint32_t cluster);
  void SetSize(std::uint32_t size) { Write(raw, dir::FileSize, size); }
  void SetDateTime(std::uint16_t time, std::uint16_t date);
  void SetCreated(std::uint16_t time, std::uint16_t date);
  void SetAccessDate(std::uint16_t date) { Write(raw, dir::AccessDate, date); }
  // Free from now on: the rest of the bytes stay, as DOS leaves them.
  void MarkDeleted() { Write(raw, dir::NameStart, dir::DeletedMark); }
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
[[nodiscard]] bool RewriteEntry(const Volume& v, const std::vector<Entry>& entries, std::size_t index,
                                const Entry& now);
// Writes entry `index` and its long-name entries back as `entries` holds them: a
// change whose flush failed is taken back.
[[nodiscard]] bool RestoreEntries(const Volume& v, const std::vector<Entry>& entries, std::size_t index);

// The offset of a free entry, growing the directory by a zeroed cluster when it is
// full (never the FAT12/16 root); `reserved` are free-looking entries already promised
// to files of ours. Long-name entries left before the free entry by a short entry that
// went are marked deleted, so that the new entry never takes a long name not its own,
// and an entry taken at the directory's end mark gets the mark after it, so that
// nothing that lay past the mark shows. Returns Success, AccessDenied when the
// directory cannot grow, or WriteFault.
[[nodiscard]] int FreeEntry(Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
                            const std::vector<std::uint64_t>& reserved, std::uint64_t& offset);
// The same for `count` consecutive free entries (a long name and its short entry),
// the directory grown by as many clusters as the run needs; `offsets` in order. A run
// that lies in one sector is taken before one that crosses into the next, so that the
// entries go to the disk in one write; a run past the end mark gets the entries
// between the mark and it marked deleted.
[[nodiscard]] int FreeEntries(Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
                              const std::vector<std::uint64_t>& reserved, std::size_t count,
                              std::vector<std::uint64_t>& offsets);

// How many clusters FreeEntries would grow the directory by for `count` entries, with
// nothing written: 0 where it has them free. Returns Success, or AccessDenied when it
// cannot hold them.
[[nodiscard]] int GrowthFor(const Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
                            const std::vector<std::uint64_t>& reserved, std::size_t count, std::uint32_t& clusters);

// The entry at `offset` of the image; false when it cannot be read.
[[nodiscard]] bool ReadEntry(const Volume& v, std::uint64_t offset, Entry& entry);
[[nodiscard]] bool WriteEntry(const Volume& v, const Entry& entry);

}  // namespace dos::fat
