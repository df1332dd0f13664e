#pragma once
// The check of a volume before it is first changed: what fsck.fat -n would find in
// the structures a change relies on. A change frees, takes and links clusters on the
// word of the FAT and the directory entries; when two entries share a cluster or a
// chain runs through a cluster marked free, that word is wrong and a change would
// spread the damage into another file.

#include "platform/dos/fat/fat_volume.h"

namespace dos::fat {

// True when every chain reachable from every directory entry (the root and every
// directory below it) ends properly, shares no cluster with another chain, passes no
// free, bad or out-of-range cluster, and holds at least as many clusters as its
// entry's size needs (a directory: a size of 0 and at least one cluster). A chain
// longer than its file is no damage: the clusters past the end are the file's alone
// (DOSBox leaves one on every file of a whole number of clusters, a crash while a
// file grows leaves some), and a delete, a cut or a rewrite frees them.
// On damage `v.damage` says what the first damage found is, with the DOS paths of
// the entries. Memory: two bits per cluster and one cluster's bytes; the words are
// found by a second walk, on damage only.
bool CheckVolume(Volume& v);

// The words for damage that a read met, as the check would say them: what is wrong
// with the chain of the entry at image offset `entry` (a file's), or of the directory
// whose first cluster is `directory` (RootDirectory for the root), with its DOS path.
DamageText BrokenChain(const Volume& v, std::uint64_t entry);
DamageText BrokenDirectory(const Volume& v, std::uint32_t directory);

}  // namespace dos::fat
