// Three-literal clauses of the clause store by their set of literals, so
// that the parity test finds the clauses over three given literals in
// constant expected time instead of walking occurrence lists, which grow
// with the formula. The index is checked against the store on use: a
// removed clause leaves the index when a lookup meets it, and a store
// that took in or rewrote a clause since the build is indexed anew.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "preprocessor/CnfMatrix.h"

namespace vorn {

class TripleIndex {
 public:
  // The stored clauses whose literals are exactly lits (in any order), at
  // most two of them, into found; answers how many (0, 1 or 2).
  int find(const CnfMatrix& M, std::array<CnfLiteral, 3> lits, ClauseId found[2]);
  // Starts loading the entries a later find of lits reads, so that the
  // cache misses of several lookups overlap.
  void prefetch(const CnfMatrix& M, std::array<CnfLiteral, 3> lits);

 private:
  using Key = std::array<CnfLiteral, 3>;  // the literals in increasing order
  static Key keyOf(const std::vector<CnfLiteral>& c);
  static uint64_t hashOf(const Key& k);
  void build_(const CnfMatrix& M);
  // The high half of the hash scaled to the table (no power-of-two size,
  // so the table takes no more room than its load needs), then onwards.
  std::size_t firstProbe_(uint64_t h) const { return static_cast<std::size_t>(((h >> 32) * table_.size()) >> 32); }
  std::size_t nextProbe_(std::size_t at) const { return at + 1 == table_.size() ? 0 : at + 1; }
  bool current_(const CnfMatrix& M) const { return builtFor_ == &M && builtAtWrites_ == M.clauseWrites; }
  // The first stored clause of the copies from entry id on, unlinking the
  // removed ones; 0 when none is left.
  static ClauseId firstStored_(const CnfMatrix& M, ClauseId& id, std::vector<ClauseId>& nextCopy);

  // Open addressing, one entry per set of literals: a lookup that misses,
  // the common answer, reads one run of adjacent entries. The copies of a
  // clause (stored when subsumption is off) hang off its entry, so they
  // make no long runs for other keys to cross.
  struct Entry {
    uint32_t tag;  // low half of the hash: spares reading other keys' clauses
    ClauseId id;   // first copy; 0: empty; kGone: every copy removed
  };
  static constexpr ClauseId kGone = -1;
  std::vector<Entry> table_;
  std::vector<ClauseId> nextCopy_;  // per clause id: the next copy of the same clause, 0 for none
  const CnfMatrix* builtFor_ = nullptr;
  uint64_t builtAtWrites_ = 0;
};

}  // namespace vorn
