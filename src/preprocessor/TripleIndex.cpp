/*
 * Indexes the stored three-literal clauses by their sorted literals in an open-addressing table
 * whose entry keeps the newest copy of each set of literals, with older copies chained through
 * nextCopy_. find and prefetch rebuild the whole table when the store differs from the one it was
 * built for or has been written since. Otherwise they probe from the hash, skipping entries whose
 * tag differs, and drop removed copies from the chains as they pass.
 */
#include "preprocessor/TripleIndex.h"

#include <cassert>
#include <utility>

namespace vorn {

namespace {

// Three compare-and-swaps sort any order: (3, -1, 2) becomes (-1, 3, 2), then (-1, 2, 3), and the
// last swap is not taken, so every permutation of a clause gives the same key.
std::array<CnfLiteral, 3> sorted(CnfLiteral a, CnfLiteral b, CnfLiteral c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
  return {a, b, c};
}

}  // namespace

TripleIndex::Key TripleIndex::keyOf(const std::vector<CnfLiteral>& c) {
  assert(c.size() == 3);
  return sorted(c[0], c[1], c[2]);
}

uint64_t TripleIndex::hashOf(const Key& k) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  uint64_t h = static_cast<uint32_t>(k[0]);
  h = h * kOdd + static_cast<uint32_t>(k[1]);
  h = h * kOdd + static_cast<uint32_t>(k[2]);
  return (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
}

void TripleIndex::build_(const CnfMatrix& M) {
  std::size_t triples = 0;
  for (const std::vector<CnfLiteral>& c : M.clauses) triples += c.size() == 3;
  // At most two thirds full, so that runs stay short.
  table_.assign(triples + triples / 2 + 1, Entry{0, 0});
  nextCopy_.assign(M.clauses.size(), 0);
  for (ClauseId id = 1; id < M.slotCount(); ++id) {
    const std::vector<CnfLiteral>& c = M.clauses[id];
    if (c.size() != 3) continue;
    const Key key = keyOf(c);
    const uint64_t h = hashOf(key);
    const uint32_t tag = static_cast<uint32_t>(h);
    std::size_t at = firstProbe_(h);
    while (table_[at].id != 0 && (table_[at].tag != tag || keyOf(M.clauses[table_[at].id]) != key))
      at = nextProbe_(at);
    // The later clause takes the entry and links to the earlier one, so a chain runs from higher
    // ids down to lower.
    nextCopy_[id] = table_[at].id;
    table_[at] = Entry{tag, id};
  }
  builtFor_ = &M;
  // The write count taken here is what current_ compares, so any later write to the store forces a
  // rebuild on the next use.
  builtAtWrites_ = M.clauseWrites;
}

ClauseId TripleIndex::firstStored_(const CnfMatrix& M, ClauseId& id, std::vector<ClauseId>& nextCopy) {
  // No clause was stored since the build, so an empty slot is a clause
  // removed since, for good.
  while (id > 0 && M.clauses[id].empty()) id = nextCopy[id];
  return id > 0 ? id : 0;
}

void TripleIndex::prefetch(const CnfMatrix& M, std::array<CnfLiteral, 3> lits) {
  if (!current_(M)) build_(M);
  __builtin_prefetch(&table_[firstProbe_(hashOf(sorted(lits[0], lits[1], lits[2])))]);
}

int TripleIndex::find(const CnfMatrix& M, std::array<CnfLiteral, 3> lits, ClauseId found[2]) {
  if (!current_(M)) build_(M);
  const Key key = sorted(lits[0], lits[1], lits[2]);
  const uint64_t h = hashOf(key);
  const uint32_t tag = static_cast<uint32_t>(h);
  for (std::size_t at = firstProbe_(h); table_[at].id != 0; at = nextProbe_(at)) {
    Entry& e = table_[at];
    if (e.tag != tag || e.id == kGone) continue;
    const ClauseId first = firstStored_(M, e.id, nextCopy_);
    if (first == 0) {
      e.id = kGone;  // stays, so that the runs through it hold
      continue;
    }
    // Equal tags only mean equal low halves of the hash, so the clause's own literals decide.
    if (keyOf(M.clauses[first]) != key) continue;
    found[0] = first;
    // nextCopy_[first] is passed by reference, so removed copies behind the first are unlinked as
    // well.
    const ClauseId second = firstStored_(M, nextCopy_[first], nextCopy_);
    if (second == 0) return 1;
    found[1] = second;
    return 2;
  }
  return 0;
}

}  // namespace vorn
