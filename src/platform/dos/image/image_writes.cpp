// Writing image files: data into the file's clusters, then at Close and Commit the FAT
// and the entry, each after the image was flushed. A write that fails leaves the entry
// and the FAT agreeing: a new file, or a replacement, is given up there and then (its
// clusters go back, a replaced file stays as it was), and a file that was there keeps
// what its entry holds. Abandon gives up a file on purpose; RemoveName takes a file's
// name away while its clusters stay for the handle until Close.

#include <algorithm>
#include <cstring>

#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_handles.h"
#include "platform/dos/image/image_names.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

namespace {

// The data and the FAT, flushed together: until the entry is written after them, no
// entry on the disk holds the new clusters, whose data and FAT entries a power loss
// leaves lost at worst. A chain the image holds that grew is linked to its new clusters
// only once their own FAT entries are on the disk, so that a power loss never leaves it
// reaching a cluster the disk still has free.
bool FlushDataAndFat(fat::Volume& v, const OpenFile& f) {
  if (f.diskClusters > 0 && f.chain.size() > f.diskClusters) {
    const std::uint32_t last = f.chain[f.diskClusters - 1];
    v.fat.Set(last, fat::EndOfChain);
    const bool ended = fat::FlushFat(v) && Sync(v);
    v.fat.Set(last, f.chain[f.diskClusters]);
    if (!ended) return false;
  }
  return fat::FlushFat(v) && Sync(v);
}

// Another program changed the image while this file's new clusters were held here
// only: they were given up, and the file's data is lost rather than written over
// the other program's changes.
bool Overtaken(const Session& session, OpenFile& f) {
  if (f.failed) return true;
  if (f.generation == session.generation()) return false;
  f.generation = session.generation();
  if (!f.written) return false;
  f.failed = true;
  f.written = f.dirty = false;
  f.chain.clear();
  return true;
}

// The chain cut back to its first `keep` clusters, the rest free again.
void CutBack(fat::Volume& v, OpenFile& f, std::size_t keep) {
  if (f.chain.size() <= keep) return;
  if (keep > 0) v.fat.Set(f.chain[keep - 1], fat::EndOfChain);
  for (std::size_t k = keep; k < f.chain.size(); ++k) v.fat.Set(f.chain[k], fat::FreeCluster);
  f.chain.resize(keep);
}

// A new file or a replacement that is not to be: the clusters it took go back, and the
// image holds what it held before it was made: a new file's entry marked deleted, a
// replaced file as it was, or, when that one had to go for the new file's room, back
// where a write has not yet gone into its clusters. False when the old file could not
// come back. The handle writes no more.
bool GiveUp(fat::Volume& v, OpenFile& f) {
  for (std::uint32_t c : f.chain) v.fat.Set(c, fat::FreeCluster);
  f.chain.clear();
  bool comesBack = f.stage == Stage::OldLetGo;
  if (comesBack) fat::LinkChain(v, f.oldChain);
  // The FAT not written leaves the clusters lost at worst.
  bool fatWritten = fat::FlushFat(v) && Sync(v);
  f.failed = true;
  f.written = f.dirty = false;
  if (!OldGone(f)) return true;
  // The old entry comes back only onto a FAT that holds its chain again.
  return comesBack && fatWritten && TakeBack(v, f.oldEntries, f.oldEntries.size() - 1);
}

// A write of a file whose entry is on the image failed: the file keeps what its entry
// holds, the clusters beyond it free again.
int KeepWhatIsOnDisk(fat::Volume& v, OpenFile& f, int code) {
  f.size = std::min<std::uint64_t>(f.size, f.onDisk.Size());
  CutBack(v, f, std::max(f.diskClusters, ClustersFor(v, f.size)));
  // Not written, the clusters cut off are lost ones at worst.
  static_cast<void>(fat::FlushFat(v) && Sync(v));
  f.written = f.dirty = false;
  return code;
}

// A write that failed: a new file or a replacement is given up; a file whose entry is
// on the image keeps what the writes that went in gave it, its chain cut to its size.
int WriteFailed(fat::Volume& v, OpenFile& f, int code) {
  if (Unsettled(f)) {
    static_cast<void>(GiveUp(v, f));
    return code;
  }
  CutBack(v, f, std::max(f.diskClusters, ClustersFor(v, f.size)));
  return code;
}

// A replacement that does not fit beside the old file lets the old one go: its entry
// and long name are marked deleted and flushed, so that a crash from here on leaves
// the file missing, and its clusters are the new file's to take. Its long name comes
// back after the new entry.
int LetOldGo(fat::Volume& v, OpenFile& f) {
  std::size_t at = f.oldEntries.size() - 1;
  Changed gone = ChangeEntry(v, f.oldEntries, at, Deleted(f.oldEntries[at]));
  if (gone == Changed::TakenBack) return WriteFault;
  f.stage = Stage::OldLetGo;
  f.reusedFrom = f.chain.size();
  f.diskClusters = 0;
  f.onDisk = Deleted(f.oldEntries[at]);
  f.longEntries.assign(f.oldEntries.begin(), f.oldEntries.begin() + static_cast<std::ptrdiff_t>(at));
  if (!f.oldChain.empty()) fat::FreeChain(v, f.oldChain.front());
  return gone == Changed::Done ? Success : WriteFault;
}

// Makes the chain long enough for `end` bytes; `full` when the volume filled first.
int Grow(fat::Volume& v, OpenFile& f, std::uint64_t end, bool& full) {
  full = false;
  std::size_t need = ClustersFor(v, end);
  while (f.chain.size() < need) {
    std::uint32_t c = 0;
    if (int code = fat::TakeCluster(v, f.chain.empty() ? 0 : f.chain.back(), c); code != Success) return code;
    if (c == 0 && f.stage == Stage::Replacing && !f.oldChain.empty()) {
      if (int code = LetOldGo(v, f); code != Success) return code;
      if (int code = fat::TakeCluster(v, f.chain.empty() ? 0 : f.chain.back(), c); code != Success) return code;
    }
    if (c == 0) {
      full = true;
      return Success;
    }
    f.chain.push_back(c);
  }
  return Success;
}

// Writes bytes at the file's position; `wrote` is how many went in (fewer when full).
int WriteBytes(fat::Volume& v, OpenFile& f, const std::uint8_t* in, std::size_t count, std::size_t& wrote) {
  wrote = 0;
  std::uint64_t end = std::min<std::uint64_t>(f.position + count, MaxFileBytes);
  bool full = false;
  if (int code = Grow(v, f, end, full); code != Success) return code;
  if (full) end = std::min<std::uint64_t>(end, f.chain.size() * static_cast<std::uint64_t>(v.layout.ClusterBytes()));
  if (end <= f.position) return Success;
  std::size_t length = static_cast<std::size_t>(end - f.position);
  bool ok =
      ForRuns(v, f, f.position, length, [&](std::size_t k, std::uint64_t offset, std::size_t from, std::size_t n) {
        std::size_t went = 0;
        bool whole = fat::WriteAt(v, offset, in + from, n, &went);
        // The old file's clusters hold new bytes from here: it cannot come back.
        if (went > 0 && OldGone(f) && k + ClustersFor(v, went) > f.reusedFrom) f.stage = Stage::OldOverwritten;
        return whole;
      });
  if (!ok) return WriteFault;
  wrote = length;
  f.position += length;
  f.size = std::max(f.size, f.position);
  f.written = true;
  f.overwritten = f.overwritten || f.kind == FileKind::Existing;
  f.dirty = true;
  return Success;
}

// The gap between the end and the position is written as zeros, a megabyte at a
// time, so that it never reads as old clusters. `full` when the volume filled first:
// the position is then the new end, else where it was.
int FillGap(fat::Volume& v, OpenFile& f, bool& full) {
  full = false;
  if (f.position <= f.size) return Success;
  std::vector<std::uint8_t> zero(static_cast<std::size_t>(std::min<std::uint64_t>(f.position - f.size, 1 << 20)), 0);
  std::uint64_t at = f.position;
  while (f.size < at) {
    f.position = f.size;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(at - f.size, zero.size()));
    std::size_t wrote = 0;
    if (int code = WriteBytes(v, f, zero.data(), n, wrote); code != Success) return code;
    if (wrote < n) {
      full = true;
      return Success;
    }
  }
  f.position = at;
  return Success;
}

// The entry as it goes to the image: first cluster, size, attributes, stamp.
void FillEntry(OpenFile& f) {
  if (f.written) f.entry.SetAttributes(static_cast<std::uint8_t>(f.entry.Attributes() | Archive));
  f.entry.SetFirstCluster(f.chain.empty() ? 0 : f.chain.front());
  f.entry.SetSize(static_cast<std::uint32_t>(f.size));
  if (f.stamped) {
    f.entry.SetDateTime(f.time, f.date);
  } else if (f.written) {
    std::uint16_t time, date;
    Now(time, date);
    f.entry.SetDateTime(time, date);
  }
}

// A new file's long name follows the entry it belongs to, so that a crash between
// leaves the file under its 8.3 name, never a long name that another entry could take.
// Half a long name is worse than none: one that did not go in whole is taken back.
bool WriteLongNameAfter(const fat::Volume& v, const OpenFile& f) {
  if (WriteLongName(v, f.longEntries, false) && Sync(v)) return true;
  static_cast<void>(WriteLongName(v, f.longEntries, true) && Sync(v));
  return false;
}

// The new entry is on the image: what it replaced goes (at worst as lost clusters).
void Settled(fat::Volume& v, OpenFile& f) {
  f.onDisk = f.entry;
  f.diskClusters = f.chain.size();
  f.written = f.dirty = false;
  if (f.stage == Stage::Replacing && !f.oldChain.empty()) FreeAfterEntry(v, f.oldChain.front());
  f.stage = Stage::Settled;
  f.oldChain.clear();
  f.oldEntries.clear();
}

// Writes the FAT, then the entry (size, first cluster, date and time), each after
// what came before reached the image; a failure before the entry is on the image
// leaves the image as it was without the file's unsettled part.
int Settle(Session& session, OpenFile& f) {
  if (!StillOwn(session, f) || Overtaken(session, f)) return WriteFault;
  fat::Volume& v = session.volume();
  if (f.stage == Stage::Nameless) {
    // No entry to write: the data and the FAT on the image are all there is.
    if (f.written && !FlushDataAndFat(v, f)) return WriteFault;
    f.written = f.dirty = false;
    return Success;
  }
  bool unsettled = Unsettled(f);
  if (f.written && !FlushDataAndFat(v, f)) {
    return unsettled ? (static_cast<void>(GiveUp(v, f)), WriteFault) : KeepWhatIsOnDisk(v, f, WriteFault);
  }
  FillEntry(f);
  int code = Success;
  if (!fat::WriteEntry(v, f.entry) || !Sync(v)) {
    fat::Entry back = f.onDisk;
    back.offset = f.entry.offset;
    if (fat::WriteEntry(v, back)) {
      static_cast<void>(Sync(v));
      return unsettled ? (static_cast<void>(GiveUp(v, f)), WriteFault) : KeepWhatIsOnDisk(v, f, WriteFault);
    }
    // Not written back either: the image holds the new entry, which is whole.
    code = WriteFault;
  }
  bool first = MarkedDeleted(f);
  Settled(v, f);
  if (first && !f.longEntries.empty() && !WriteLongNameAfter(v, f)) code = WriteFault;
  return code;
}

// A file written where it lies (a wipe, the zeroing of a rewrite) keeps none of its
// old bytes past its end: the rest of its last cluster and the clusters of a chain
// longer than the file are zeroed at its close (they stay the file's until it is
// deleted, cut or replaced).
int ClearPastEnd(const fat::Volume& v, const OpenFile& f) {
  const std::uint64_t end = f.chain.size() * static_cast<std::uint64_t>(v.layout.ClusterBytes());
  if (!f.overwritten || f.size >= end) return Success;
  std::vector<std::uint8_t> zero(static_cast<std::size_t>(std::min<std::uint64_t>(end - f.size, 1 << 20)), 0);
  for (std::uint64_t at = f.size; at < end;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, zero.size()));
    bool whole = ForRuns(v, f, at, n, [&](std::size_t, std::uint64_t offset, std::size_t, std::size_t length) {
      return fat::WriteAt(v, offset, zero.data(), length);
    });
    if (!whole) return WriteFault;
    at += n;
  }
  return Success;
}

// A file of ours, settled since it was made: its entry and long name go, then its
// clusters.
int RemoveSettled(fat::Volume& v, OpenFile& f) {
  std::vector<fat::Entry> entries = f.longEntries;
  fat::Entry own = f.onDisk;
  own.offset = f.entry.offset;
  entries.push_back(own);
  if (ChangeEntry(v, entries, entries.size() - 1, Deleted(own)) == Changed::TakenBack) return WriteFault;
  FreeAfterEntry(v, f.chain.empty() ? 0 : f.chain.front());
  f.chain.clear();
  return Success;
}

// Abandon of a new file or a replacement.
int AbandonMade(OpenFile& f) {
  Session session(f.drive, true);
  if (session.code != Success) return session.code;
  fat::Volume& v = session.volume();
  if (!StillOwn(session, f)) return WriteFault;
  static_cast<void>(Overtaken(session, f));
  if (Unsettled(f)) return GiveUp(v, f) ? Success : WriteFault;
  if (f.kind == FileKind::New) return RemoveSettled(v, f);
  // A replacement settled by Commit: the old file went then; what was written since goes.
  CutBack(v, f, f.diskClusters);
  static_cast<void>(fat::FlushFat(v) && Sync(v));
  return Success;
}

// Close of a file whose name went: its clusters go (at worst as lost ones).
int CloseNameless(OpenFile& f) {
  Session session(f.drive, true);
  if (session.code != Success) return session.code;
  fat::Volume& v = session.volume();
  if (!StillOwn(session, f) || Overtaken(session, f)) return WriteFault;
  int code = ClearPastEnd(v, f);
  if (code == Success && (f.written || f.overwritten) && !Sync(v)) code = WriteFault;
  FollowWholeChain(v, f);
  for (std::uint32_t c : f.chain) v.fat.Set(c, fat::FreeCluster);
  f.chain.clear();
  static_cast<void>(fat::FlushFat(v) && Sync(v));
  return code;
}

// The clusters of the chain past its first `keep` go, once the entry on the disk no
// longer needs them: the chain's new end mark first, then the rest freed, each on the
// disk before the next, so that a power loss leaves lost clusters at worst, never a
// chain that reaches a free cluster.
int FreeTail(fat::Volume& v, OpenFile& f, std::size_t keep) {
  if (f.chain.size() <= keep) return Success;
  std::vector<std::uint32_t> tail(f.chain.begin() + static_cast<std::ptrdiff_t>(keep), f.chain.end());
  f.chain.resize(keep);
  f.diskClusters = std::min(f.diskClusters, keep);
  if (keep > 0) {
    v.fat.Set(f.chain.back(), fat::EndOfChain);
    if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
  }
  for (std::uint32_t c : tail) v.fat.Set(c, fat::FreeCluster);
  if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
  return Success;
}

// Writing nothing puts the file's end at its position, as in DOS: the file is cut
// there, or grows to it with zeros (into the clusters of a chain longer than the file
// first). Clusters past the new end go after the entry let go of them.
int CutAtPosition(Session& session, OpenFile& f) {
  fat::Volume& v = session.volume();
  if (f.position > f.size) {
    std::uint64_t at = f.position;
    bool full = false;
    if (int code = FillGap(v, f, full); code != Success) return WriteFailed(v, f, code);
    f.position = at;
  } else {
    f.size = f.position;
  }
  f.written = f.dirty = true;
  std::size_t keep = ClustersFor(v, f.size);
  if (keep >= f.chain.size()) return Success;
  std::vector<std::uint32_t> chain = f.chain;
  f.chain.resize(keep);
  if (int code = Settle(session, f); code != Success) return code;
  f.chain = chain;
  return FreeTail(v, f, keep);
}

// Close of a file that has its name: what it wrote is settled, past its end cleared.
int CloseNamed(OpenFile& f) {
  Session session(f.drive, true);
  if (session.code != Success) return session.code;
  if (!StillOwn(session, f) || Overtaken(session, f)) return WriteFault;
  fat::Volume& v = session.volume();
  if (int code = ClearPastEnd(v, f); code != Success) return WriteFailed(v, f, code);
  if (f.dirty) return Settle(session, f);
  return f.overwritten && !Sync(v) ? WriteFault : Success;
}

}  // namespace

int VolumeDrive::Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) {
  bytesWritten = 0;
  OpenFile& f = *Lookup(handle);
  if (f.access == ReadAccess) return AccessDenied;
  if (f.failed) return WriteFault;
  Session session(f.drive, true);
  if (session.code != Success) return session.code;
  fat::Volume& v = session.volume();
  if (!StillOwn(session, f) || Overtaken(session, f)) return WriteFault;
  if (f.chainBroken) return Damaged(v, f.entry.offset), session.Refused();
  if (count == 0) return CutAtPosition(session, f);
  bool full = false;
  if (int code = FillGap(v, f, full); code != Success) return WriteFailed(v, f, code);
  if (full) return Success;
  std::size_t wrote = 0;
  if (int code = WriteBytes(v, f, static_cast<const std::uint8_t*>(buffer), count, wrote); code != Success) {
    return WriteFailed(v, f, code);
  }
  bytesWritten = static_cast<std::uint16_t>(wrote);
  return Success;
}

int VolumeDrive::Commit(int handle) {
  OpenFile& f = *Lookup(handle);
  if (f.failed) return WriteFault;
  if (!f.dirty) return CheckOwn(f);
  Session session(f.drive, true);
  if (session.code != Success) return session.code;
  return Settle(session, f);
}

int VolumeDrive::Close(int handle) {
  OpenFile& f = *Lookup(handle);
  int code = Success;
  if (f.failed) {
    code = WriteFault;
  } else if (f.stage == Stage::Nameless) {
    code = CloseNameless(f);
  } else if (f.dirty || f.overwritten) {
    code = CloseNamed(f);
  } else {
    code = CheckOwn(f);
  }
  ForgetHandle(handle);
  return code;
}

int VolumeDrive::Abandon(int handle) {
  OpenFile* f = Lookup(handle);
  if (!f) return InvalidHandle;
  if (f->kind == FileKind::Existing || f->stage == Stage::Nameless) return Close(handle);
  // One that failed was given up already.
  int code = f->failed ? Success : AbandonMade(*f);
  ForgetHandle(handle);
  return code;
}

int VolumeDrive::RemoveName(int handle) {
  OpenFile* found = Lookup(handle);
  if (!found) return InvalidHandle;
  OpenFile& f = *found;
  if (f.failed) return WriteFault;
  if (f.stage == Stage::Nameless) return Success;
  // A replacement's name is the old file's, which stays until the new one is settled.
  if (f.stage == Stage::Replacing || OldGone(f)) return InvalidFunction;
  Session session(f.drive, true);
  if (session.code != Success) return session.code;
  fat::Volume& v = session.volume();
  if (!StillOwn(session, f) || Overtaken(session, f)) return LostCode(f);
  if (f.stage != Stage::Unfinished) {
    std::vector<fat::Entry> entries;
    bool broken = false;
    if (!fat::ReadDirectory(v, f.directory, entries, broken)) return ReadFault;
    auto own =
        std::find_if(entries.begin(), entries.end(), [&](const fat::Entry& e) { return e.offset == f.entry.offset; });
    if (own == entries.end()) return LostCode(f);
    std::size_t at = static_cast<std::size_t>(own - entries.begin());
    // Fails only while the file is still there under its name.
    if (ChangeEntry(v, entries, at, Deleted(*own)) == Changed::TakenBack) return WriteFault;
    char fcb[11];
    own->Name(fcb);
    // A file made again under this name soon (the rename of a rewrite's {TEMP}) takes
    // its name outside DOS back: the long name, or the letter case of its flags.
    const std::string hostName = f.longName.empty() && own->CaseFlags() != 0 ? ShortHostName(*own) : f.longName;
    if (!hostName.empty()) RememberLongName(f.drive, f.directory, fcb, hostName);
  }
  f.stage = Stage::Nameless;
  return Success;
}

int VolumeDrive::SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) {
  OpenFile& f = *Lookup(handle);
  if (f.failed) return WriteFault;
  if (f.access == ReadAccess) {
    // A file opened for reading is stamped too; its entry is written at once.
    Session session(f.drive, true);
    if (session.code != Success) return session.code;
    f.stamped = f.dirty = true;
    f.time = time;
    f.date = date;
    return Settle(session, f);
  }
  if (int code = CheckOwn(f); code != Success) return code;
  f.stamped = f.dirty = true;
  f.time = time;
  f.date = date;
  return Success;
}

}  // namespace dos::image
