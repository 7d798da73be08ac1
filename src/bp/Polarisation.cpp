// Why the fast ranking gives the scan's pick.
//
// For m in [0, 1] let a = |m - 1| (as computed). A candidate with m >= 0.5
// ("high") has a <= m and acts as: take iff a < best, best = a. A candidate
// with m < 0.5 ("low") has m < 0.5 <= a and acts as: take with best = a
// when a < best, else take with best = m when m < best. Write lo = a for a
// high and lo = m for a low candidate, hi = a for a low one: every lo is at
// most 0.5 and every hi at least 0.5.
//
// So a scan is: a chain of leading low candidates whose hi strictly
// decrease (each one taken, best = its hi, which stays >= 0.5), then, from
// the first candidate p that does not extend the chain, a running strict
// minimum of lo starting at best = hi of the chain's last element (100 for
// an empty chain). The pick is the first position >= p holding the minimum
// lo over positions >= p when that minimum is below best, else the chain's
// last element.
//
// The chain is a stack over the remaining list; an element enters it at
// most once (only a pick leaves it). It is always a prefix of the remaining
// list, so the candidates at positions >= p are those neither picked nor in
// the chain: a set that only shrinks. Its minimum lo (first position on
// ties) is then the first such entry of the candidates sorted by (lo,
// position), found by a cursor that only moves forward. n picks cost
// O(N + K log K) for K candidates.
#include "bp/Polarisation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

constexpr double kStart = 100.0;
constexpr double kGone = std::numeric_limits<double>::infinity();

// One literal scan; -1 when nothing is taken.
int literalScan(const std::vector<double>& m, const std::vector<char>& removed) {
  double best = kStart;
  int pick = -1;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (removed[i]) continue;
    if (std::fabs(m[i] - 1) < best) {
      best = std::fabs(m[i] - 1);
      pick = static_cast<int>(i);
    } else if (m[i] < best) {
      best = m[i];
      pick = static_cast<int>(i);
    }
  }
  return pick;
}

std::vector<int> literalOrder(const std::vector<double>& m, int n) {
  std::vector<int> picks;
  std::vector<char> removed(m.size(), 0);
  while (static_cast<int>(picks.size()) < n) {
    int p = literalScan(m, removed);
    if (p < 0) break;
    removed[p] = 1;
    picks.push_back(p);
  }
  return picks;
}

}  // namespace

std::vector<int> polarisation_order(const std::vector<double>& m, int n) {
  // One pick is one scan, without the sort.
  if (n == 1) return literalOrder(m, 1);
  // The candidates, in position order: their positions, lo, and hi (kGone
  // for a high one, which never extends the chain).
  std::vector<int> pos;
  std::vector<double> lo, hi;
  pos.reserve(m.size());
  lo.reserve(m.size());
  hi.reserve(m.size());
  for (int i = 0; i < static_cast<int>(m.size()); ++i) {
    double x = m[i];
    if (std::isnan(x)) continue;
    double a = std::fabs(x - 1);
    if (a <= x) {
      if (!(a <= 0.5)) return literalOrder(m, n);
      lo.push_back(a);
      hi.push_back(kGone);
    } else {
      if (!(x < 0.5 && a >= 0.5)) return literalOrder(m, n);
      lo.push_back(x);
      hi.push_back(a);
    }
    pos.push_back(i);
  }
  const int count = static_cast<int>(pos.size());
  // lo is at most 0.5, and a marginal of exactly 0.5 (every variable without
  // occurrences) is common: those come last in position order, unsorted.
  std::vector<int> byLo, half;
  byLo.reserve(count);
  for (int k = 0; k < count; ++k) (lo[k] < 0.5 ? byLo : half).push_back(k);
  // Equal lo (0 and -0 too) keep position order.
  std::stable_sort(byLo.begin(), byLo.end(), [&lo](int a, int b) { return lo[a] < lo[b]; });
  byLo.insert(byLo.end(), half.begin(), half.end());
  std::vector<char> out(count, 0);  // picked or in the chain
  std::size_t cursor = 0;

  // Doubly linked list of the remaining candidates; count is the end.
  std::vector<int> next(count + 1), prev(count + 1);
  for (int k = 0; k <= count; ++k) {
    next[k] = k + 1;
    prev[k] = k - 1;
  }
  int head = 0;
  prev[0] = count;
  auto unlink = [&](int k) {
    int p = prev[k], q = next[k];
    if (p == count)
      head = q;
    else
      next[p] = q;
    prev[q] = p;
  };
  std::vector<int> chain;
  std::vector<int> picks;
  picks.reserve(std::min(n, count));
  while (static_cast<int>(picks.size()) < n) {
    int p = chain.empty() ? head : next[chain.back()];
    while (p != count && hi[p] < (chain.empty() ? kStart : hi[chain.back()])) {
      chain.push_back(p);
      out[p] = 1;
      p = next[p];
    }
    double bestAfterChain = chain.empty() ? kStart : hi[chain.back()];
    while (cursor < byLo.size() && out[byLo[cursor]]) ++cursor;
    int pick = -1;
    if (cursor < byLo.size() && lo[byLo[cursor]] < bestAfterChain) pick = byLo[cursor];
    if (pick < 0) {
      if (chain.empty()) break;
      pick = chain.back();
      chain.pop_back();
    }
    out[pick] = 1;
    unlink(pick);
    picks.push_back(pos[pick]);
  }
  return picks;
}

}  // namespace vorn
