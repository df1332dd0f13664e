// Directory entries of a FAT volume, read through bounded cluster chains.

#include "platform/dos/fat/fat_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos/fat/fat_io.h"
#include "platform/dos/fat/fat_long_name.h"

namespace dos::fat {
namespace {

// DOS directories hold at most 65536 entries.
constexpr std::size_t MaxDirectoryBytes = 65536 * EntryBytes;

// A directory of `entryCount` entries may take one more cluster: not the fixed root of
// FAT12 and FAT16, nor past the most entries DOS numbers.
bool MayGrow(const Layout& l, std::uint32_t directory, std::size_t entryCount) {
  if (directory == RootDirectory && l.type != 32) return false;
  return entryCount * EntryBytes + l.ClusterBytes() <= MaxDirectoryBytes;
}

// Grows a directory by one zeroed cluster, linked in after it is zeroed; its entries
// are appended to `entries`. Success, AccessDenied when it cannot grow, or WriteFault.
int GrowDirectory(Volume& v, std::uint32_t directory, std::vector<Entry>& entries) {
  const Layout& l = v.layout;
  if (!MayGrow(l, directory, entries.size())) return AccessDenied;
  bool broken = false;
  std::uint32_t first = directory == RootDirectory ? l.rootCluster : directory;
  std::vector<std::uint32_t> chain = Chain(l, v.fat, first, l.clusterCount, broken);
  if (broken || chain.empty()) return AccessDenied;
  std::uint32_t added = 0;
  if (int code = TakeCluster(v, 0, added); code != Success) return code;
  if (added == 0) return AccessDenied;
  std::vector<std::uint8_t> zero(l.ClusterBytes(), 0);
  // Zeroed, then its end mark, then the link, each on the disk before the next: the
  // directory's chain never reaches a cluster that is free or not yet zeroed. One that
  // could not be zeroed is never linked.
  if (!WriteAt(v, l.ClusterOffset(added), zero.data(), zero.size()) || !Barrier(v.fd) || !FlushFat(v) ||
      !Barrier(v.fd)) {
    v.fat.Set(added, FreeCluster);
    return WriteFault;
  }
  v.fat.Set(chain.back(), added);
  if (!FlushFat(v) || !Barrier(v.fd)) return WriteFault;
  for (std::size_t at = 0; at + EntryBytes <= zero.size(); at += EntryBytes) {
    Entry e;
    e.offset = l.ClusterOffset(added) + at;
    entries.push_back(e);
  }
  return Success;
}

}  // namespace

std::size_t LongNameStart(const std::vector<Entry>& entries, std::size_t index) {
  const std::uint8_t sum = entries[index].Checksum();
  std::size_t first = index;
  auto carriesSum = [&](const Entry& e) { return e.InUse() && e.IsLongName() && Read(e.raw, ldir::Checksum) == sum; };
  while (first > 0 && carriesSum(entries[first - 1])) --first;
  return first;
}

namespace {

// The starts of the pieces of entries [first, index] that one write changes whole: the
// entries of one sector that lie together on the disk.
std::vector<std::size_t> RunStarts(const std::vector<Entry>& entries, std::size_t first, std::size_t index) {
  std::vector<std::size_t> starts{first};
  for (std::size_t i = first + 1; i <= index; ++i) {
    if (entries[i].offset != entries[i - 1].offset + EntryBytes || entries[i].offset % AtomicWriteBytes == 0) {
      starts.push_back(i);
    }
  }
  return starts;
}

// Entries [from, to) written in one piece: long-name entries marked deleted (`gone`)
// or as they were, the short entry `index` as `now` where the run holds it.
bool WriteRun(const Volume& v, const std::vector<Entry>& entries, std::size_t from, std::size_t to, std::size_t index,
              const Entry& now, bool gone) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < to; ++i) {
    Entry e = i == index ? now : entries[i];
    if (i != index && gone) e.MarkDeleted();
    e.AppendTo(bytes);
  }
  return WriteAt(v, entries[from].offset, bytes.data(), bytes.size());
}

}  // namespace

void Entry::Name(char fcb[11]) const {
  std::memcpy(fcb, raw + dir::Name.offset, dir::Name.size);
  if (Read(raw, dir::NameStart) == dir::StandsForE5) fcb[0] = static_cast<char>(dir::DeletedMark);
}

bool Entry::SameName(const Entry& other) const {
  return std::memcmp(raw + dir::Name.offset, other.raw + dir::Name.offset, dir::Name.size) == 0;
}

bool Entry::IsDotEntry() const { return Holds(raw, ByteField{dir::Name.offset, 2}, ". ") || IsDotDotEntry(); }

bool Entry::IsDotDotEntry() const { return Holds(raw, ByteField{dir::Name.offset, 3}, ".. "); }

std::uint8_t Entry::CaseFlags() const {
  return Read(raw, dir::CaseFlags) & (dir::LowerCaseBase | dir::LowerCaseExtension);
}

std::uint32_t Entry::FirstCluster(int type) const {
  const std::uint32_t high = type == 32 ? Read(raw, dir::FirstClusterHigh) : 0;
  return (high << 16) | Read(raw, dir::FirstClusterLow);
}

std::uint8_t Entry::Checksum() const { return ShortNameChecksum(raw + dir::Name.offset); }

bool Entry::SameBytes(const Entry& other) const { return std::memcmp(raw, other.raw, EntryBytes) == 0; }

void Entry::AppendTo(std::vector<std::uint8_t>& bytes) const { bytes.insert(bytes.end(), raw, raw + EntryBytes); }

void Entry::SetName(const char fcb[11]) {
  std::memcpy(raw + dir::Name.offset, fcb, dir::Name.size);
  if (Read(raw, dir::NameStart) == dir::DeletedMark) Write(raw, dir::NameStart, dir::StandsForE5);
}

void Entry::SetCaseFlags(std::uint8_t flags) {
  constexpr std::uint8_t both = dir::LowerCaseBase | dir::LowerCaseExtension;
  Write(raw, dir::CaseFlags, static_cast<std::uint8_t>((Read(raw, dir::CaseFlags) & ~both) | (flags & both)));
}

void Entry::SetFirstCluster(std::uint32_t cluster) {
  Write(raw, dir::FirstClusterLow, static_cast<std::uint16_t>(cluster));
  Write(raw, dir::FirstClusterHigh, static_cast<std::uint16_t>(cluster >> 16));
}

void Entry::SetDateTime(std::uint16_t time, std::uint16_t date) {
  Write(raw, dir::WriteTime, time);
  Write(raw, dir::WriteDate, date);
}

void Entry::SetCreated(std::uint16_t time, std::uint16_t date) {
  Write(raw, dir::CreateTime, time);
  Write(raw, dir::CreateDate, date);
}

Entry MakeEntry(const char fcb[11], std::uint8_t attributes, std::uint32_t cluster, std::uint16_t time,
                std::uint16_t date) {
  Entry e;
  e.SetName(fcb);
  e.SetAttributes(attributes);
  e.SetFirstCluster(cluster);
  e.SetDateTime(time, date);
  // Creation and access dates as DOS 7 fills them; DOS 6 left them zero.
  e.SetCreated(time, date);
  e.SetAccessDate(date);
  return e;
}

void ParseEntries(const std::uint8_t* bytes, std::size_t size, const std::vector<std::uint64_t>& offsets,
                  std::size_t runBytes, std::vector<Entry>& out) {
  for (std::size_t at = 0; at + EntryBytes <= size; at += EntryBytes) {
    std::size_t run = at / runBytes;
    if (run >= offsets.size()) break;
    Entry e;
    e.offset = offsets[run] + at % runBytes;
    std::memcpy(e.raw, bytes + at, EntryBytes);
    out.push_back(e);
  }
}

bool ReadDirectory(const Volume& v, std::uint32_t directory, std::vector<Entry>& out, bool& broken) {
  out.clear();
  broken = false;
  const Layout& l = v.layout;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> offsets;
  std::size_t runBytes = 0;
  if (directory == RootDirectory && l.type != 32) {
    runBytes = static_cast<std::size_t>(l.rootEntries) * EntryBytes;
    bytes.resize(runBytes);
    offsets.push_back(l.base + l.rootSector * l.bytesPerSector);
    if (!ReadAt(v, offsets[0], bytes.data(), bytes.size())) return false;
  } else {
    std::uint32_t first = directory == RootDirectory ? l.rootCluster : directory;
    runBytes = l.ClusterBytes();
    std::uint32_t limit = static_cast<std::uint32_t>(MaxDirectoryBytes / runBytes);
    std::vector<std::uint32_t> chain = Chain(l, v.fat, first, limit, broken);
    if (chain.empty()) return false;
    bytes.resize(chain.size() * runBytes);
    // Runs of consecutive clusters are read at once.
    std::size_t i = 0;
    while (i < chain.size()) {
      std::size_t j = i + 1;
      while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
      if (!ReadAt(v, l.ClusterOffset(chain[i]), &bytes[i * runBytes], (j - i) * runBytes)) {
        broken = true;
        bytes.resize(i * runBytes);
        break;
      }
      i = j;
    }
    for (std::size_t k = 0; k * runBytes < bytes.size(); ++k) offsets.push_back(l.ClusterOffset(chain[k]));
  }
  ParseEntries(bytes.data(), bytes.size(), offsets, runBytes, out);
  return true;
}

int FindEntry(const std::vector<Entry>& entries, const char fcb[11]) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  int folded = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.IsEnd()) break;
    if (!e.InUse() || e.IsLongName() || (e.Attributes() & VolumeLabel)) continue;
    char name[11];
    e.Name(name);
    if (std::memcmp(name, fcb, 11) == 0) return static_cast<int>(i);
    if (folded < 0 && std::equal(name, name + 11, fcb, [&](char a, char b) { return upper(a) == upper(b); })) {
      folded = static_cast<int>(i);
    }
  }
  return folded;
}

bool RewriteEntry(const Volume& v, const std::vector<Entry>& entries, std::size_t index, const Entry& now) {
  std::size_t first = LongNameStart(entries, index);
  std::vector<std::size_t> starts = RunStarts(entries, first, index);
  // Where the long name spans sectors, each piece is on the disk before the next, and
  // every state between them must be one that fsck.fat mends by itself: long-name
  // entries left without their short entry (followed by deleted ones) it removes, but
  // never those whose start is gone, nor those before a short entry of another
  // checksum. So the short entry's piece goes first when it holds long-name entries
  // too, and last when it holds none; the other pieces go from the nearest to the
  // farthest.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  const std::size_t own = starts.back();
  const bool ownFirst = own < index;
  if (ownFirst) pieces.emplace_back(own, index + 1);
  for (std::size_t k = starts.size() - 1; k-- > 0;) pieces.emplace_back(starts[k], starts[k + 1]);
  if (!ownFirst) pieces.emplace_back(own, index + 1);
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    if (p > 0 && !Barrier(v.fd)) return false;
    if (!WriteRun(v, entries, pieces[p].first, pieces[p].second, index, now, true)) return false;
  }
  return true;
}

bool RestoreEntries(const Volume& v, const std::vector<Entry>& entries, std::size_t index) {
  std::size_t first = LongNameStart(entries, index);
  std::vector<std::size_t> starts = RunStarts(entries, first, index);
  starts.push_back(index + 1);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    if (!WriteRun(v, entries, starts[k], starts[k + 1], index, entries[index], false)) return false;
  }
  return true;
}

bool RemoveEntry(const Volume& v, const std::vector<Entry>& entries, std::size_t index) {
  Entry gone = entries[index];
  gone.MarkDeleted();
  return RewriteEntry(v, entries, index, gone);
}

namespace {

// Takes the run [start, end] of free entries: long-name entries left right before it
// by a short entry that went are marked deleted (nearest first); a run past the end
// mark gets the entries between the mark and it marked deleted, so that no end mark
// lies before it; and where the run reaches the end of the directory the end mark is
// written again after it, so that what lay past the mark stays past it. Flushed before
// any entry goes there.
int TakeRun(const Volume& v, const std::vector<Entry>& all, std::size_t start, std::size_t end, std::size_t firstEnd) {
  bool wrote = false;
  const std::uint8_t mark = dir::DeletedMark;
  for (std::size_t k = start; k > 0 && k - 1 < firstEnd && all[k - 1].InUse() && all[k - 1].IsLongName(); --k) {
    // The mark alone: the rest of the entry stays as it lies on the disk.
    if (!WriteAt(v, all[k - 1].offset + dir::NameStart.offset, &mark, 1)) return WriteFault;
    wrote = true;
  }
  for (std::size_t k = firstEnd; k < start; ++k) {
    Entry deleted;
    deleted.offset = all[k].offset;
    deleted.MarkDeleted();
    if (!WriteEntry(v, deleted)) return WriteFault;
    wrote = true;
  }
  if (firstEnd <= end && end + 1 < all.size() && !all[end + 1].IsEnd()) {
    Entry endMark;
    endMark.offset = all[end + 1].offset;
    if (!WriteEntry(v, endMark)) return WriteFault;
    wrote = true;
  }
  if (wrote && !Barrier(v.fd)) return WriteFault;
  return Success;
}

// Entries [start, end] lie together in one sector.
bool InOneSector(const std::vector<Entry>& all, std::size_t start, std::size_t end) {
  return all[end].offset - all[start].offset == (end - start) * EntryBytes &&
         all[start].offset / AtomicWriteBytes == all[end].offset / AtomicWriteBytes;
}

}  // namespace

namespace {

// Where `count` free entries in a row start in `all`: the first run that lies in one
// sector, so that a long name and its entry go to the disk in one write that cannot be
// torn, else the first run of all; all.size() when there is none. `firstEnd` gets the
// index of the end mark (all.size() when none).
std::size_t FindRun(const std::vector<Entry>& all, const std::vector<std::uint64_t>& reserved, std::size_t count,
                    std::size_t& firstEnd) {
  firstEnd = all.size();
  for (std::size_t i = 0; i < all.size() && firstEnd == all.size(); ++i) {
    if (all[i].IsEnd()) firstEnd = i;
  }
  // Past the end mark every entry is free, whatever its bytes.
  auto free = [&](std::size_t i) {
    return (i >= firstEnd || !all[i].InUse()) &&
           std::find(reserved.begin(), reserved.end(), all[i].offset) == reserved.end();
  };
  std::size_t run = 0, chosen = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    run = free(i) ? run + 1 : 0;
    if (run < count) continue;
    std::size_t start = i + 1 - count;
    if (chosen == all.size()) chosen = start;
    if (InOneSector(all, start, i)) return start;
  }
  return chosen;
}

// A run of 21 entries never needs more than two new clusters of at least 512 bytes.
constexpr std::uint32_t MostGrowth = 2;

}  // namespace

int FreeEntries(Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
                const std::vector<std::uint64_t>& reserved, std::size_t count, std::vector<std::uint64_t>& offsets) {
  offsets.clear();
  std::vector<Entry> all = entries;
  for (std::uint32_t grown = 0;; ++grown) {
    std::size_t firstEnd = 0;
    std::size_t chosen = FindRun(all, reserved, count, firstEnd);
    if (chosen < all.size()) {
      if (int code = TakeRun(v, all, chosen, chosen + count - 1, firstEnd); code != Success) return code;
      for (std::size_t k = chosen; k < chosen + count; ++k) offsets.push_back(all[k].offset);
      return Success;
    }
    if (grown == MostGrowth) return AccessDenied;
    if (int code = GrowDirectory(v, directory, all); code != Success) return code;
  }
}

int GrowthFor(const Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
              const std::vector<std::uint64_t>& reserved, std::size_t count, std::uint32_t& clusters) {
  const Layout& l = v.layout;
  std::vector<Entry> all = entries;
  for (clusters = 0;; ++clusters) {
    std::size_t firstEnd = 0;
    if (FindRun(all, reserved, count, firstEnd) < all.size()) return Success;
    if (clusters == MostGrowth || !MayGrow(l, directory, all.size())) return AccessDenied;
    // A zeroed cluster's free entries, where no other entry lies.
    std::uint64_t at = all.empty() ? 0 : all.back().offset + EntryBytes;
    for (std::size_t k = 0; k < l.ClusterBytes() / EntryBytes; ++k, at += EntryBytes) {
      Entry e;
      e.offset = at;
      all.push_back(e);
    }
  }
}

int FreeEntry(Volume& v, std::uint32_t directory, const std::vector<Entry>& entries,
              const std::vector<std::uint64_t>& reserved, std::uint64_t& offset) {
  std::vector<std::uint64_t> offsets;
  if (int code = FreeEntries(v, directory, entries, reserved, 1, offsets); code != Success) return code;
  offset = offsets.front();
  return Success;
}

bool ReadEntry(const Volume& v, std::uint64_t offset, Entry& entry) {
  entry.offset = offset;
  return ReadAt(v, offset, entry.raw, EntryBytes);
}

bool WriteEntry(const Volume& v, const Entry& entry) { return WriteAt(v, entry.offset, entry.raw, EntryBytes); }

}  // namespace dos::fat
