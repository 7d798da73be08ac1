/*
 * Builds the strategy list that a search runs. BCP and MLF are pushed first and are also kept as
 * the units and pures pointers, because the solver calls list[0] and list[1] directly and sends
 * events only from index 2 on. The heuristic named by --heur follows, then Backtrack and Unlearn.
 * The belief-propagation parameters are read from the options once, before the heuristic is made.
 */
#include "heuristics/StrategyList.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "heuristics/HeuristicBPD.h"
#include "heuristics/HeuristicQP.h"
#include "heuristics/HeuristicVSIDS.h"
#include "strategies/BCP.h"
#include "strategies/Backtrack.h"
#include "strategies/Heuristic.h"
#include "strategies/MLF.h"
#include "strategies/Unlearn.h"

namespace vorn {

namespace {

// A present value is parsed as base 10, so text without digits gives 0 rather than the fallback.
long optionLong(CommandLine& options, const char* name, long fallback) {
  const char* value = options.getPar(name);
  return value ? std::strtol(value, nullptr, 10) : fallback;
}

void say(const char* line) { std::cout << line << std::endl; }

// The one place that maps "--heur" to a heuristic. Every other value
// (and no value) means "bp".
std::unique_ptr<Strategy> makeHeuristic(DynFormula& formula, CommandLine& options, Instance<long>& names,
                                        const BpParams& bp) {
  const char* value = options.getPar(kOptionHeuristic);
  // A missing option becomes the empty string, which matches no name below and so selects "bp".
  const std::string heur = value ? value : "";
  if (heur == "occs") {
    say("Heuristic choice : occs");
    return std::make_unique<Heuristic>(formula, options, names);
  }
  if (heur == "bpd") {
    say("Heuristic choice : Belief Propagation Decimation");
    return std::make_unique<HeuristicBPD>(formula, options, names, 1, bp.seed, bp.bptime, bp.vflag, bp.bperr,
                                          bp.stopSeconds);
  }
  if (heur == "vsids") {
    say("Heuristic choice : vsids");
    return std::make_unique<HeuristicVSIDS>(formula, options, names);
  }
  if (heur == "qp") return std::make_unique<HeuristicQP>(formula, options, names);  // no choice line
  say("Heuristic choice : Belief Propagation");
  return std::make_unique<HeuristicBPD>(formula, options, names, 0, bp.seed, bp.bptime, bp.vflag, bp.bperr,
                                        bp.stopSeconds);
}

}  // namespace

SearchStrategies makeStrategies(DynFormula& formula, CommandLine& options, Instance<long>& names) {
  SearchStrategies s;
  auto bcp = std::make_unique<BCP>(formula, options, names);
  auto mlf = std::make_unique<MLF>(formula, options, names);
  // The raw pointers are taken before the moves; moving a unique_ptr keeps the object where it is,
  // so they stay valid as list[0] and list[1].
  s.units = bcp.get();
  s.pures = mlf.get();
  s.list.push_back(std::move(bcp));
  s.list.push_back(std::move(mlf));

  BpParams bp;
  bp.seed = optionLong(options, kOptionBpSeed, bp.seed);
  bp.vflag = optionLong(options, kOptionBpVerbosity, bp.vflag);
  if (const char* err = options.getPar(kOptionBpError)) bp.bperr = std::strtod(err, nullptr);
  bp.bptime = optionLong(options, kOptionBpTime, bp.bptime);
  // Belief propagation gets the search's own CPU stop, so a long BP run cannot outlast the search
  // limit.
  bp.stopSeconds = searchStopSeconds(searchTimeLimit(options));
  if (bp.vflag > 0)
    std::cout << "In BP: random_seed=" << bp.seed << " bptime=" << bp.bptime << " bperr=" << bp.bperr << std::endl;

  s.list.push_back(makeHeuristic(formula, options, names, bp));
  s.list.push_back(std::make_unique<Backtrack>(formula, options, names));
  s.list.push_back(std::make_unique<Unlearn>(formula, options, names));
  return s;
}

}  // namespace vorn
