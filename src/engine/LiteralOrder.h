// The literal order of the engine. It puts the deepest literal first: the
// greater prefix level, then the greater variable index; sign, existential
// and term bits play no part. Sorted through reverse iterators, a list reads
// outermost block first, ascending index within a block (the order of
// NffEx::placedKey). A variable without a place counts as the deepest.
#pragma once

#include <cstdint>

#include "engine/Types.h"

namespace vorn {

template <class Formula>
struct CompareLiterals {
  explicit CompareLiterals(Formula& f) : formula(f) {}
  bool operator()(uint32_t a, uint32_t b) const {
    const uint32_t va = litVar(a), vb = litVar(b);
    const uint32_t la = formula.prefix.level(va), lb = formula.prefix.level(vb);
    return la > lb || (la == lb && va > vb);
  }
  Formula& formula;
};

}  // namespace vorn
