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
// free, bad or out-of-range cluster, and holds as many clusters as its entry's size
// needs (a directory: a size of 0 and at least one cluster). Memory: two bits per
// cluster and one cluster's bytes.
bool CheckVolume(const Volume& v);

}  // namespace dos::fat
