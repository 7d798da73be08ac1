/*
 * Builds the engine's store in one of two ways: from the option store, where a QDIMACS reader
 * fills the formula through an EngineTarget, or from counts, where addAtom and addClause map
 * external numbers to internal indices first. Solve then builds a Solver over the filled formula,
 * runs it once and keeps its result as the state.
 */
#include "driver/vornEngine.h"

#include "engine/QDimacsEngine.h"
#include "engine/Solver.h"
#include "heuristics/StrategyList.h"
#include "input/QDimacs.h"

namespace vorn {

vornEngine::vornEngine(CommandLine& opts) : options(opts), formula(options, names) {
  if (!options.getPar(kKeyFileName)) {
    state = StateNoInput;
    return;
  }
  EngineTarget target(formula, names);
  reader_ = std::make_unique<QDimacs>(target, options);
  state = StateReady;
}

vornEngine::vornEngine(long nVars, long nClauses, int, CommandLine& opts) : options(opts), formula(options, names) {
  buildFromCounts_(nVars, nClauses);
}

vornEngine::vornEngine(long nVars, long nClauses) : formula(options, names) { buildFromCounts_(nVars, nClauses); }

vornEngine::vornEngine(long nVars, long nClauses, int) : formula(options, names) {
  buildFromCounts_(nVars, nClauses);
}

vornEngine::~vornEngine() = default;

void vornEngine::buildFromCounts_(long nVars, long nClauses) {
  names.nVars = nVars;
  names.nClauses = nClauses;
  // Negative counts size nothing, while names keeps the declared values.
  formula.init(nVars < 0 ? 0 : nVars, nClauses);
  state = StateReady;
}

void vornEngine::addAtom(const int& var, bool exists) {
  const long index = names.getIndex(var);
  formula.prefix.learnAtom(exists ? Exists : Forall, static_cast<unsigned long>(index));
}

void vornEngine::addClause(std::vector<long>& lits) {
  std::vector<long> internal;
  internal.reserve(lits.size());
  for (const long l : lits) {
    // The sign is dropped for the lookup and put back below, so -7 with index 3 becomes -3.
    const long index = names.getIndex(l < 0 ? -l : l);
    // A number never declared is free, as the reader places it.
    formula.prefix.learnAtom(Free, static_cast<unsigned long>(index));
    internal.push_back(l < 0 ? -index : index);
  }
  uint32_t id = 0;
  // The id is not kept; callers never delete these clauses by id.
  formula.learnConstraint(internal, id, true, true);
}

void vornEngine::Solve() {
  if (state != StateReady) return;
  // Nothing on this road reads which learned constraints hold a literal.
  formula.keepLearnedOccurrenceLists(false);
  solver_ = std::make_unique<Solver>(formula, makeStrategies(formula, options, names));
  solver_->init();
  solver_->Solve(searchTimeLimit(options));
  // getResult prints the answer line before returning its code.
  state = solver_->getResult();
}

}  // namespace vorn
