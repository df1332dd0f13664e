// The words for damage the check found: a second walk of the directory tree, breadth
// first from the root, finds the DOS paths of the entries concerned (the one whose
// chain or size is wrong, and for a shared cluster the other chain that holds it).
// It runs on damage only; each directory is read once, a tree that loops included.

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/fat/fat_check_finding.h"
#include "platform/dos/fat/fat_directory.h"

namespace dos::fat {
namespace {

// "NAME.EXT" from the entry's bytes, a leading 05h read as E5h.
std::string ShortName(const Entry& e) {
  char fcb[11];
  e.Name(fcb);
  std::string base(fcb + dir::BaseName.offset, dir::BaseName.size),
      ext(fcb + dir::Extension.offset, dir::Extension.size);
  // For a field of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string goes; a blank extension then leaves the name without a dot.
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? base : base + "." + ext;
}

// A directory met by the walk. `parent` is an index into the walk's node list, not a pointer,
// because the list grows while it is being read; the defaults make the root, node 0.
struct Node {
  std::uint32_t cluster = RootDirectory;
  std::size_t parent = 0;
  std::string name;  // "" for the root
};

// Run() fills `entry`, `other` and `directory` as far as the finding needs them; one left empty
// means the walk did not come across it. The finding is held by reference and must outlive this
// object.
class PathFinder {
 public:
  // Cluster numbers begin at 2, so the highest is clusterCount + 1 and the bits need two places
  // more than there are clusters.
  PathFinder(const Volume& v, const Finding& f) : v_(v), f_(f), visited_(v.layout.clusterCount + 2) {}

  // Walks until every path the finding needs is known, or the tree ends.
  void Run() {
    // The FAT32 root has a chain but no entry, so Visit could never name it as the other holder;
    // it is tried before the walk. When the finding is about the root's own chain, this would only
    // find the root itself.
    if (f_.fault == Fault::Shared && f_.entry != RootChain && v_.layout.type == 32 &&
        Holds(v_.layout.rootCluster, f_.cluster)) {
      other = "the root directory";
    }
    nodes_.push_back(Node());
    std::vector<Entry> entries;
    // Visit appends to nodes_ during the loop, hence the index and the size read anew each time;
    // the appended directories queue up behind, which makes the walk breadth first.
    for (std::size_t i = 0; i < nodes_.size() && !Done(); ++i) {
      bool broken = false;
      // `broken` is not looked at: the entries that could be read from a damaged directory may
      // still hold the path wanted.
      if (!ReadDirectory(v_, nodes_[i].cluster, entries, broken)) continue;
      for (const Entry& e : entries) {
        if (e.IsEnd()) break;
        if (HoldsOwnChain(e)) Visit(i, e);
      }
    }
  }

  // Built from the end towards the root: F.TXT in directory B, itself in A, grows from \F.TXT to
  // \B\F.TXT to \A\B\F.TXT. Node 0 ends the climb, so the root adds no name.
  std::string PathOf(std::size_t node, const std::string& name) const {
    std::string path = "\\" + name;
    for (std::size_t n = node; n != 0; n = nodes_[n].parent) path.insert(0, nodes_[n].name).insert(0, 1, '\\');
    return path;
  }

  std::string entry, other, directory;
  std::uint64_t directoryEntry = RootChain;  // the entry of `directory`

 private:
  // A chain that loops into itself has no other holder, so `other` stays empty and the walk goes
  // through the whole tree before that is known.
  bool Done() const {
    bool needOther = f_.fault == Fault::Shared && other.empty();
    bool needDirectory = f_.fault == Fault::DirectoryUnreadable && directory.empty();
    return (f_.entry == RootChain || !entry.empty()) && !needOther && !needDirectory;
  }

  void Visit(std::size_t node, const Entry& e) {
    const std::uint32_t first = e.FirstCluster(v_.layout.type);
    if (e.offset == f_.entry) entry = PathOf(node, ShortName(e));
    // The entry of the finding is left out, since its own chain holds the cluster too.
    if (f_.fault == Fault::Shared && other.empty() && e.offset != f_.entry && Holds(first, f_.cluster)) {
      other = PathOf(node, ShortName(e));
    }
    // Comes after the path tests above, so that a second entry for a directory already queued can
    // still be named, though it is not read again.
    if (!(e.Attributes() & Directory) || !v_.layout.ValidCluster(first) || visited_.Test(first)) return;
    if (f_.fault == Fault::DirectoryUnreadable && first == f_.directory) {
      directory = PathOf(node, ShortName(e));
      directoryEntry = e.offset;
    }
    // Marked when queued, not when read: a directory that leads back to one above it adds no
    // further nodes, and the walk ends.
    visited_.Set(first);
    nodes_.push_back(Node{first, node, ShortName(e)});
  }

  bool Holds(std::uint32_t first, std::uint32_t cluster) const {
    bool broken = false;
    for (std::uint32_t c : Chain(v_.layout, v_.fat, first, v_.layout.clusterCount, broken)) {
      if (c == cluster) return true;
    }
    return false;
  }

  const Volume& v_;
  const Finding& f_;
  Bits visited_;
  std::vector<Node> nodes_;
};

std::string Number(std::uint64_t n) { return std::to_string(n); }

// The entry the finding is about: its path when the walk found it, else its name.
std::string Named(const Volume& v, const Finding& f, const PathFinder& paths, Entry& e) {
  if (f.entry == RootChain) return "the root directory";
  if (!ReadEntry(v, f.entry, e)) return "an entry at byte " + Number(f.entry);
  return paths.entry.empty() ? ShortName(e) : paths.entry;
}

std::string Words(const Volume& v, const Finding& f) {
  PathFinder paths(v, f);
  paths.Run();
  Entry e;
  const std::string what = Named(v, f, paths, e);
  // With 100 clusters the valid numbers are 2 to 101.
  const std::string last = Number(v.layout.clusterCount + 1);
  const std::string cluster = Number(f.cluster);
  switch (f.fault) {
    case Fault::Shared:
      // The walk found no other holder, so the chain met its own cluster again.
      if (paths.other.empty()) return "the chain of " + what + " runs back into itself at cluster " + cluster;
      return "cluster " + cluster + " is in the chains of " + paths.other + " and " + what;
    case Fault::Outside:
      if (f.previous == 0) return what + " starts at cluster " + cluster + ", outside the volume (2 to " + last + ")";
      return "the chain of " + what + " leads from cluster " + Number(f.previous) + " to " + cluster +
             ", outside the volume (2 to " + last + ")";
    case Fault::MarkedFree: return "cluster " + cluster + " of the chain of " + what + " is marked free";
    case Fault::MarkedBad: return "cluster " + cluster + " of the chain of " + what + " is marked bad";
    case Fault::TooShort: {
      // Rounded up: 5000 bytes in clusters of 2048 give 7047 / 2048 = 3. The sum is made in 64
      // bits because a size near 4 GiB would wrap in 32.
      const std::uint64_t need =
          (static_cast<std::uint64_t>(e.Size()) + v.layout.ClusterBytes() - 1) / v.layout.ClusterBytes();
      return what + " holds " + Number(f.clusters) + " clusters, its size of " + Number(e.Size()) + " bytes needs " +
             Number(need);
    }
    case Fault::NoClusters: return what + " has no clusters for its size of " + Number(e.Size()) + " bytes";
    case Fault::DirectorySize: return "the directory " + what + " has a size (" + Number(e.Size()) + " bytes)";
    case Fault::RootUnreadable: return "the root directory cannot be read";
    case Fault::DirectoryUnreadable: {
      // The check records the FAT32 root by its first cluster, not as RootDirectory, hence this
      // comparison.
      std::string dir = f.directory == v.layout.rootCluster ? "the root directory"
                        : paths.directory.empty()           ? "the directory at cluster " + Number(f.directory)
                                                            : "the directory " + paths.directory;
      return "cluster " + cluster + " of " + dir + " cannot be read";
    }
    case Fault::FatUnreadable: return "the FAT cannot be read";
    case Fault::NoDataClusters: return "the volume has no data clusters";
    case Fault::ChainDamaged: return "the chain of " + what + " is damaged";
  }
  return "damage";
}

// Where the chain from `first` of the entry at `entry` goes wrong, as the check finds
// it; `need`: the clusters its size needs (-1 for a directory). The chain alone is
// walked, so a cluster met twice is a loop.
Finding InChain(const Volume& v, std::uint64_t entry, std::uint32_t first, long long need) {
  Finding f;
  f.entry = entry;
  // Stays when the walk below finds nothing wrong, as when the FAT reads differently now than when
  // the damage was met.
  f.fault = Fault::ChainDamaged;
  if (first == 0) {
    if (need > 0) f.fault = Fault::NoClusters;
    return f;
  }
  Bits seen(v.layout.clusterCount + 2);
  long long count = 0;
  std::uint32_t previous = 0;
  for (std::uint32_t c = first;;) {
    f.cluster = c;
    // Tested before `seen` is indexed, which has bits for valid numbers only. Each further pass
    // sets a new bit, so even a looping chain ends.
    if (!v.layout.ValidCluster(c)) {
      f.fault = Fault::Outside;
      f.previous = previous;
      return f;
    }
    if (seen.Test(c)) {
      f.fault = Fault::Shared;
      return f;
    }
    seen.Set(c);
    ++count;
    const std::uint32_t next = v.fat.Get(c);
    if (next == EndOfChain) break;
    // The mark is the FAT's value for `c`, so `c` is the cluster reported, not `next`.
    if (next == FreeCluster || next == BadCluster) {
      f.fault = next == FreeCluster ? Fault::MarkedFree : Fault::MarkedBad;
      return f;
    }
    previous = c;
    c = next;
  }
  // Only a shortage counts; a surplus leaves ChainDamaged standing, and -1 skips the test.
  if (need >= 0 && count < need) {
    f.fault = Fault::TooShort;
    f.cluster = first;
    f.clusters = static_cast<std::uint32_t>(count);
  }
  return f;
}

}  // namespace

DamageText DescribeFinding(const Volume& v, const Finding& finding) { return DamageText::Cut(Words(v, finding)); }

DamageText BrokenChain(const Volume& v, std::uint64_t entry) {
  Entry e;
  if (!ReadEntry(v, entry, e)) return DamageText::Cut("the entry at byte " + Number(entry) + " cannot be read");
  const long long need =
      (e.Attributes() & Directory)
          ? -1
          : static_cast<long long>((static_cast<std::uint64_t>(e.Size()) + v.layout.ClusterBytes() - 1) /
                                   v.layout.ClusterBytes());
  return DescribeFinding(v, InChain(v, entry, e.FirstCluster(v.layout.type), need));
}

DamageText BrokenDirectory(const Volume& v, std::uint32_t directory) {
  if (directory == RootDirectory && v.layout.type != 32) return DamageText("the root directory cannot be read");
  if (directory == RootDirectory) return DescribeFinding(v, InChain(v, RootChain, v.layout.rootCluster, -1));
  // The fault is borrowed to make PathFinder look for this directory's entry; with `entry` left at
  // RootChain, the walk stops as soon as that is found.
  Finding probe;
  probe.fault = Fault::DirectoryUnreadable;
  probe.directory = directory;
  PathFinder paths(v, probe);
  paths.Run();
  if (paths.directoryEntry == RootChain) {
    return DamageText::Cut("the chain of the directory at cluster " + Number(directory) + " is damaged");
  }
  // Goes by the entry's offset, from which a new walk finds the path for the words.
  return DescribeFinding(v, InChain(v, paths.directoryEntry, directory, -1));
}

}  // namespace dos::fat
