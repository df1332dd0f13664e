#pragma once
// Reads and writes of an open image at an offset, whole: a call that the host cuts
// short or a signal interrupts is carried on from where it stopped. And the one barrier
// every flush of an image passes through.

#include <cstddef>
#include <cstdint>

namespace dos::fat {

// The count of bytes read, `bytes` unless the file ends first or the host fails.
std::size_t ReadUpTo(int fd, std::uint64_t offset, void* buffer, std::size_t bytes);
// True when all `bytes` were read, or written; `written`, when given, gets how many
// went in before a write failed.
[[nodiscard]] bool ReadWhole(int fd, std::uint64_t offset, void* buffer, std::size_t bytes);
[[nodiscard]] bool WriteWhole(int fd, std::uint64_t offset, const void* buffer, std::size_t bytes,
                              std::size_t* written = nullptr);

// The barrier: every write made before it is on the disk when it returns true
// (fdatasync; the image's time stamp need not be, its bytes must). A file that cannot be
// flushed at all (EINVAL) passes. After a power loss, what went before a barrier is on
// the disk; of the writes after the last one any subset may be, and a write of several
// sectors may be there in part (a piece of AtomicWriteBytes is whole or not there). So a
// change is a series of steps with a barrier after each, each step one that leaves the
// volume whole whichever of its writes reached the disk:
//
// | step, after the barrier of the one before it               | a power loss in it leaves             |
// |------------------------------------------------------------|---------------------------------------|
// | data into clusters no entry holds, and their FAT entries    | lost clusters at most; the copies     |
// | (every copy)                                                | apart                                 |
// | data over a file's own clusters (a wipe, zeros)             | the file part overwritten             |
// | the link from a chain on the disk to new clusters, alone    | the chain as it was, or grown         |
// | slots made ready for an entry: orphaned long-name entries   | nothing anyone sees                   |
// | and free ones before it marked deleted, the end mark after  |                                       |
// | a short entry, new or changed in place (one sector)         | the old entry, or the new one         |
// | its long name, a sector at a time, the farthest piece first | the 8.3 name alone, or a first piece  |
// |                                                             | orphaned (fsck.fat -a removes it)     |
// | a moved entry's old place, after the new one and its name   | the file under both names             |
// | an entry and its long name going, a sector at a time: the   | the 8.3 name alone, or a first piece  |
// | entry's own sector first where it holds a part, else the    | orphaned                              |
// | long name nearest first and the entry last                  |                                       |
// | a cut: the entry's new size, then the chain's new end mark, | a chain longer than its file; lost    |
// | then the clusters past it freed                             | clusters                              |
// | the clusters of an entry that went, freed                   | lost clusters                         |
// | a directory's new cluster: zeroed, its end mark, the link   | lost clusters; the directory as it    |
// |                                                             | was, or grown                         |
//
// A FAT12 entry that straddles two sectors can still be torn in the step that links a
// chain: the chain then ends in a wrong cluster, which fsck.fat -a ends.
[[nodiscard]] bool Barrier(int fd);
// A write inside one such piece of the image reaches the disk whole or not at all.
constexpr std::size_t AtomicWriteBytes = 512;

}  // namespace dos::fat
