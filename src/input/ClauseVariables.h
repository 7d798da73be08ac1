// The variables that the clause lines read so far use. A quantifier line
// that follows clauses must not name one of them: the clause was read with
// the variable free (outermost), and moving it inward afterwards would give
// the readers two different formulas depending on when they place it.
//
// Such lines are rare, so the set is built only when the first one comes,
// by reading the clauses before it again from the start of the file; from
// then on the reading marks every clause literal as it goes. A source that
// cannot be read twice (a pipe) is marked from its first clause.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorn {

class ClauseVariables {
 public:
  void mark(int32_t lit) {
    const uint32_t v = lit < 0 ? 0u - static_cast<uint32_t>(lit) : static_cast<uint32_t>(lit);
    if (v >= kFlatLimit) {
      far_.insert(v);
      return;
    }
    const std::size_t word = v >> 6;
    if (word >= flat_.size()) grow(word);
    flat_[word] |= uint64_t{1} << (v & 63);
  }
  bool contains(int32_t var) const {
    const uint32_t v = static_cast<uint32_t>(var);
    if (v >= kFlatLimit) return far_.count(v) != 0;
    const std::size_t word = v >> 6;
    return word < flat_.size() && (flat_[word] >> (v & 63) & 1) != 0;
  }
  // Marks the variables of the first `clauses` clauses of the file at
  // path. False when the file cannot be read again as far.
  bool replay(const std::string& path, int64_t clauses);

 private:
  // Numbers below it live in a bit table (8 MiB at most), the rare larger
  // ones in a hash set, so a file naming variable 2^31 - 1 costs no table.
  static constexpr uint32_t kFlatLimit = 1u << 26;
  void grow(std::size_t word) { flat_.resize(std::max(word + 1, 2 * flat_.size()), 0); }

  std::vector<uint64_t> flat_;
  std::unordered_set<uint32_t> far_;
};

}  // namespace vorn
