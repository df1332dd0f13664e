/*
 * Turns the recorded writes of one run into the disk images a power loss could leave. ReadWriteLog
 * splits the log into epochs at its flushes, CrashStates lists which writes of an epoch arrived,
 * whole or torn, and CrashImage::Put builds each listed state in memory and writes it to the work
 * copy. States refer to epochs and writes by index, so CrashStates, Describe and CrashImage must
 * all be given the same log.
 */
#include "power_loss.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string_view>

#include "files.h"

std::size_t WriteLog::Writes() const {
  std::size_t n = 0;
  for (const auto& e : epochs) n += e.size();
  return n;
}

// The log is a run of records: a lone 'B' for a flush, or 'W', an 8-byte offset, an 8-byte length
// (both in the host's byte order) and the data. On false, `log` may hold the records read before
// the bad one.
bool ReadWriteLog(const std::string& path, WriteLog& log) {
  log = WriteLog();
  if (!FileExists(path)) return false;
  const std::string bytes = ReadFile(path);
  log.epochs.emplace_back();
  std::size_t at = 0;
  while (at < bytes.size()) {
    char kind = bytes[at++];
    if (kind == 'B') {
      ++log.flushes;
      // Flushes with no write between them share one boundary: W B B W gives two flushes and two
      // epochs.
      if (!log.epochs.back().empty()) log.epochs.emplace_back();
      continue;
    }
    if (kind != 'W' || at + 16 > bytes.size()) return false;
    ImageWrite w;
    std::uint64_t length = 0;
    std::memcpy(&w.offset, &bytes[at], 8);
    std::memcpy(&length, &bytes[at + 8], 8);
    at += 16;
    // Compared with the bytes left, not as at + length, which a huge length could overflow.
    if (length > bytes.size() - at) return false;
    w.bytes = bytes.substr(at, length);
    at += length;
    log.epochs.back().push_back(std::move(w));
  }
  // A log that ends in a flush, or holds no write, leaves an empty last epoch, which is dropped.
  if (log.epochs.back().empty()) log.epochs.pop_back();
  return true;
}

std::map<std::string, std::string> RecorderEnvironment(const std::string& image, const std::string& log) {
  // A log left by an earlier run must not be read as this one's.
  std::filesystem::remove(log);
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string asan = inherited ? inherited : "";
  // The recorder comes first among the libraries, where AddressSanitizer wants to be.
  asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  return {{"LD_PRELOAD", IMAGE_WRITE_LOG_LIBRARY},
          {"IMAGE_WRITE_LOG", log},
          {"IMAGE_WRITE_LOG_IMAGE", image},
          {"ASAN_OPTIONS", asan}};
}

std::string CrashState::Describe(const WriteLog& log) const {
  std::string text = "after flush " + std::to_string(epoch) + " of " + std::to_string(log.flushes);
  // The end state has an empty `written`, so it returns before the loop indexes that.
  if (epoch >= log.epochs.size()) return text + " (the end of the run)";
  const auto& writes = log.epochs[epoch];
  text += ", of the writes after it:";
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (!written[i] && static_cast<int>(i) != torn) continue;
    text += " " + std::to_string(writes[i].bytes.size()) + "@" + std::to_string(writes[i].offset);
    if (static_cast<int>(i) == torn) text += std::string(front ? " up to " : " from ") + std::to_string(cut);
  }
  return text;
}

namespace {

std::vector<bool> Mask(std::size_t n, std::uint64_t bits) {
  std::vector<bool> mask(n);
  // Shifting a 64-bit value by 64 or more is undefined, so later entries stay false.
  for (std::size_t i = 0; i < n && i < 64; ++i) mask[i] = (bits >> i) & 1;
  return mask;
}

// Subsets of n writes: every one when there are few, else the empty and the whole one,
// each write alone, each prefix, and a seeded sample. `whole`: the whole set is one.
std::vector<std::vector<bool>> Subsets(std::size_t n, std::size_t everyUpTo, std::size_t sample, bool whole,
                                       unsigned seed) {
  std::vector<std::vector<bool>> out;
  if (n <= everyUpTo) {
    // For n = 2 without the whole set the masks are none, first alone, second alone. For n = 0
    // there is one empty mask, and only when `whole` is set; AddTorn relies on it for a write that
    // has its epoch to itself.
    std::uint64_t count = std::uint64_t{1} << n;
    for (std::uint64_t bits = 0; bits < count; ++bits) {
      if (bits + 1 == count && !whole) continue;
      out.push_back(Mask(n, bits));
    }
    return out;
  }
  out.push_back(std::vector<bool>(n, false));
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<bool> alone(n, false), prefix(n, false);
    alone[i] = true;
    for (std::size_t k = 0; k <= i; ++k) prefix[k] = true;
    out.push_back(alone);
    if (i + 1 < n || whole) out.push_back(prefix);
  }
  std::mt19937_64 random(seed);
  // The fixed sets count towards `sample`: 12 writes without the whole set give 1 + 12 + 11 = 24
  // of them, so a sample of 1024 draws 1000 more. The draws may repeat a set.
  while (out.size() < sample) {
    std::vector<bool> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = random() & 1;
    if (std::find(m.begin(), m.end(), false) == m.end() && !whole) continue;
    out.push_back(m);
  }
  return out;
}

// The sector boundaries strictly inside a write.
std::vector<std::uint64_t> Cuts(const ImageWrite& w, std::size_t sectorBytes, const CrashBudget& budget) {
  std::vector<std::uint64_t> cuts;
  std::uint64_t end = w.offset + w.bytes.size();
  // A write of 2048 bytes at 512 with 512-byte sectors is cut at 1024, 1536 and 2048; one within a
  // single sector gets no cut.
  for (std::uint64_t b = (w.offset / sectorBytes + 1) * sectorBytes; b < end; b += sectorBytes) cuts.push_back(b);
  const std::size_t most = budget.cutsOfLongWrites;
  if (cuts.size() + 1 <= budget.everyCutUpTo || cuts.size() <= most || most == 0) return cuts;
  if (most == 1) return {cuts[cuts.size() / 2]};
  std::vector<std::uint64_t> spread;
  // Picks evenly by index, first and last included: of 9 cuts with `most` 3, those at 0, 4 and 8.
  // A `most` of 1 was handled above, as it would divide by zero here.
  for (std::size_t k = 0; k < most; ++k) spread.push_back(cuts[k * (cuts.size() - 1) / (most - 1)]);
  spread.erase(std::unique(spread.begin(), spread.end()), spread.end());
  return spread;
}

void AddTorn(const std::vector<ImageWrite>& writes, std::size_t epoch, const CrashBudget& budget,
             std::size_t sectorBytes, std::vector<CrashState>& out) {
  const std::size_t n = writes.size();
  for (std::size_t t = 0; t < n; ++t) {
    std::vector<std::uint64_t> cuts = Cuts(writes[t], sectorBytes, budget);
    if (cuts.empty()) continue;
    // The others beside the torn one.
    std::vector<std::vector<bool>> others;
    if (n - 1 <= budget.tornWithSubsetsUpTo) {
      // Passing n - 1 as the limit forces every subset. The whole set belongs here, because with
      // one write torn the epoch is still incomplete.
      for (const auto& m : Subsets(n - 1, n - 1, 0, true, 0)) others.push_back(m);
    } else {
      std::vector<bool> before(n - 1, false);
      for (std::size_t k = 0; k < t; ++k) before[k] = true;
      others = {std::vector<bool>(n - 1, false), before, std::vector<bool>(n - 1, true)};
    }
    for (const auto& m : others) {
      std::vector<bool> written(n, false);
      // `m` has no entry for the torn write, so j stands still at t: for n = 3 and t = 1, m = {a,
      // b} becomes {a, false, b}.
      for (std::size_t k = 0, j = 0; k < n; ++k) {
        if (k != t) written[k] = m[j++];
      }
      for (std::uint64_t cut : cuts) {
        // Either side of the cut may be the part that arrived, so both are listed.
        for (bool front : {true, false}) out.push_back({epoch, written, static_cast<int>(t), cut, front});
      }
    }
  }
}

}  // namespace

std::vector<CrashState> CrashStates(const WriteLog& log, const CrashBudget& budget, std::size_t sectorBytes) {
  std::vector<CrashState> out;
  for (std::size_t k = 0; k < log.epochs.size(); ++k) {
    const std::size_t n = log.epochs[k].size();
    // The whole epoch is the next one's empty state (or, for the last, the run's end).
    for (auto& m : Subsets(n, budget.everySubsetUpTo, budget.sample, false, 1000 + k)) {
      out.push_back({k, std::move(m), -1, 0, true});
    }
    if (budget.torn) AddTorn(log.epochs[k], k, budget, sectorBytes, out);
  }
  out.push_back({log.epochs.size(), {}, -1, 0, true});
  return out;
}

// Keeps a reference to `log`, which must outlive this object.
CrashImage::CrashImage(const std::string& base, const std::string& work, const WriteLog& log) : log_(log), work_(work) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (const auto& e : log.epochs) {
    for (const ImageWrite& w : e) ranges.emplace_back(w.offset, w.offset + w.bytes.size());
  }
  std::sort(ranges.begin(), ranges.end());
  const std::string image = ReadFile(base);
  for (const auto& [from, to] : ranges) {
    // Touching ranges merge as well as overlapping ones: 0-512, 512-1024 and 4096-4608 become two
    // spans, 0-1024 and 4096-4608.
    if (!spans_.empty() && from <= spans_.back().offset + spans_.back().length) {
      Span& last = spans_.back();
      // The maximum keeps the span from shrinking when a range lies inside it.
      last.length = static_cast<std::size_t>(std::max<std::uint64_t>(last.offset + last.length, to) - last.offset);
      continue;
    }
    spans_.push_back({from, 0, static_cast<std::size_t>(to - from)});
  }
  for (Span& s : spans_) {
    s.at = base_.size();
    // A write past the end of the base image leaves ok_ false, so Put refuses every state.
    if (s.offset + s.length > image.size()) return;
    base_.append(image, static_cast<std::size_t>(s.offset), s.length);
  }
  std::error_code error;
  std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing, error);
  ok_ = !error;
}

void CrashImage::Apply(const ImageWrite& w, std::uint64_t from, std::uint64_t to, std::string& bytes) const {
  // The span that holds the write (the spans cover every write whole).
  auto span = std::upper_bound(spans_.begin(), spans_.end(), w.offset,
                               [](std::uint64_t at, const Span& s) { return at < s.offset; });
  // upper_bound found the first span starting after the write, so the one before it holds the
  // write.
  --span;
  std::memcpy(&bytes[span->at + (from - span->offset)], w.bytes.data() + (from - w.offset),
              static_cast<std::size_t>(to - from));
}

bool CrashImage::Put(const CrashState& state, std::size_t& fingerprint) {
  if (!ok_) return false;
  // Each state starts again from the base bytes, so nothing of the previous one remains and states
  // can be put in any order.
  std::string bytes = base_;
  // Writes go in log order, so where two overlap the later one wins.
  for (std::size_t k = 0; k < state.epoch && k < log_.epochs.size(); ++k) {
    for (const ImageWrite& w : log_.epochs[k]) Apply(w, w.offset, w.offset + w.bytes.size(), bytes);
  }
  if (state.epoch < log_.epochs.size()) {
    const auto& writes = log_.epochs[state.epoch];
    for (std::size_t i = 0; i < writes.size(); ++i) {
      const ImageWrite& w = writes[i];
      const std::uint64_t end = w.offset + w.bytes.size();
      if (static_cast<int>(i) == state.torn) {
        Apply(w, state.front ? w.offset : state.cut, state.front ? state.cut : end, bytes);
      } else if (state.written[i]) {
        Apply(w, w.offset, end, bytes);
      }
    }
  }
  fingerprint = std::hash<std::string_view>()(bytes);
  int fd = open(work_.c_str(), O_WRONLY);
  if (fd < 0) return false;
  bool ok = true;
  for (const Span& s : spans_) {
    // A short write counts as failure, and after one the remaining spans are skipped.
    ok =
        ok && pwrite(fd, bytes.data() + s.at, s.length, static_cast<off_t>(s.offset)) == static_cast<ssize_t>(s.length);
  }
  close(fd);
  return ok;
}
