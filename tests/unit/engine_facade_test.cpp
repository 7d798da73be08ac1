// The engine facade: numbering and placement by addAtom/addClause, the
// states, Solve once only, and answers on the counts road (the road the
// preprocessor hands its formula over on) against the evaluator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/vornEngine.h"
#include "engine/Solver.h"
#include "support/Evaluator.h"
#include "support/Families.h"
#include "support/Formula.h"
#include "support/Generator.h"

namespace vorn {
namespace {

// Both tests' options: the occs heuristic, and a "--timelimit" of "true", which searchTimeLimit
// turns into the default 6000 (see SearchLimitFromTheOption).
CommandLine occsOptions() {
  CommandLine options;
  options["--heur"] = "occs";
  options["--timelimit"] = "true";
  return options;
}

TEST(EngineFacade, AtomsAreNumberedByFirstAppearanceAndKeepTheirFirstPlace) {
  CommandLine options = occsOptions();
  // The first argument becomes names.nVars, so nVars reads 10 even though only two atoms are ever
  // added.
  vornEngine engine(10, 2, 6000, options);
  EXPECT_EQ(engine.getState(), vornEngine::StateReady);
  engine.addAtom(7, true);
  engine.addAtom(3, false);
  engine.addAtom(7, false);  // already placed: stays existential in block 0
  // Internal numbers follow first appearance: 7 gets 1 and 3 gets 2, and the repeated 7 neither
  // takes a new number nor moves to a new place.
  EXPECT_EQ(engine.names.extToInt.at(7), 1);
  EXPECT_EQ(engine.names.extToInt.at(3), 2);
  EXPECT_EQ(engine.names.nVars, 10);
  const Prefix& prefix = engine.formula.prefix;
  EXPECT_TRUE(prefix.isExistential(1));
  EXPECT_EQ(prefix.level(1), 0u);
  // Atom 3 was added as universal after the existential 7, so it opens block 1.
  EXPECT_FALSE(prefix.isExistential(2));
  EXPECT_EQ(prefix.level(2), 1u);

  // A number never declared joins the outermost block as existential.
  std::vector<long> clause{5, -7, 3};
  // Atoms 7 and 3 already hold 1 and 2, so the undeclared 5 gets 3; counts[OrigClause] records
  // this as the first original clause.
  engine.addClause(clause);
  EXPECT_EQ(engine.names.extToInt.at(5), 3);
  EXPECT_TRUE(prefix.isPlaced(3));
  EXPECT_TRUE(prefix.isExistential(3));
  EXPECT_EQ(prefix.level(3), 0u);
  EXPECT_EQ(engine.formula.counts[OrigClause], 1u);
}

TEST(EngineFacade, SolveRunsOnceAndAnEngineWithoutInputDoesNothing) {
  CommandLine options = occsOptions();
  vornEngine engine(2, 2, 6000, options);
  engine.addAtom(1, false);
  engine.addAtom(2, true);
  std::vector<long> a{1, 2}, b{-1, -2};
  engine.addClause(a);
  engine.addClause(b);
  testing::internal::CaptureStdout();
  // Atom 1 is universal in block 0 and atom 2 existential in block 1. The clauses (1∨2)(¬1∨¬2)
  // hold when 2 is set to ¬1, so the answer is true ("s cnf 1").
  engine.Solve();
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_NE(first.find("Heuristic choice : occs\n"), std::string::npos);
  EXPECT_NE(first.find("s cnf 1\n"), std::string::npos);
  EXPECT_EQ(engine.getState(), ResultTrue);
  testing::internal::CaptureStdout();
  // A second Solve prints nothing and leaves the first result as the state.
  engine.Solve();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(engine.getState(), ResultTrue);

  CommandLine noFile = occsOptions();
  // An engine built from options without a file starts in StateNoInput, and Solve then neither
  // prints nor changes state.
  vornEngine empty(noFile);
  EXPECT_EQ(empty.getState(), vornEngine::StateNoInput);
  testing::internal::CaptureStdout();
  empty.Solve();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(empty.getState(), vornEngine::StateNoInput);
}

TEST(EngineFacade, AnIndexWithoutAPlaceNeitherStallsNorFakesAnAnswer) {
  // Internal index 2 has no place in the prefix (nothing on the roads
  // makes one today, but the tables allow it): the search must still
  // decide the formula from the placed variables 1 and 3.
  for (bool satisfiable : {true, false}) {
    CommandLine options = occsOptions();
    options["--timelimit"] = "20";
    vornEngine engine(3, 3, 6000, options);
    // learnAtom places atoms directly: 1 universal, 3 existential, 2 nowhere. That gives maxAtom 3
    // but atomCount 2.
    engine.formula.prefix.learnAtom(Forall, 1);
    engine.formula.prefix.learnAtom(Exists, 3);
    std::vector<std::vector<long>> clauses{{1, 3}, {-1, -3}};
    // With ∀1∃3, the clauses {1,3} and {-1,-3} force 3 = ¬1, which is satisfiable. Adding {-1,3}
    // means 1 true forces 3 both false and true, so the formula becomes false.
    if (!satisfiable) clauses.push_back({-1, 3});
    for (auto& c : clauses) {
      uint32_t id = 0;
      engine.formula.learnConstraint(c, id, true, true);
    }
    ASSERT_EQ(engine.formula.prefix.maxAtom, 3u);
    ASSERT_EQ(engine.formula.prefix.atomCount, 2u);
    testing::internal::CaptureStdout();
    engine.Solve();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.getState(), satisfiable ? ResultTrue : ResultFalse) << out;
    // With a 20 second limit, the absence of TIMEOUT shows the search finished on its own.
    EXPECT_EQ(out.find("TIMEOUT"), std::string::npos) << out;
  }
}

TEST(EngineFacade, SearchLimitFromTheOption) {
  CommandLine options;
  // Unset or "true" yields 6000, a number is taken as is, text that is not a number yields 0, and
  // a value past int range is clamped to 2147483647.
  EXPECT_EQ(searchTimeLimit(options), 6000);
  options["--timelimit"] = "true";
  EXPECT_EQ(searchTimeLimit(options), 6000);
  options["--timelimit"] = "30";
  EXPECT_EQ(searchTimeLimit(options), 30);
  options["--timelimit"] = "abc";
  EXPECT_EQ(searchTimeLimit(options), 0);
  options["--timelimit"] = "99999999999";
  EXPECT_EQ(searchTimeLimit(options), 2147483647);
}

// The formula handed over atom by atom in prefix order, then clause by clause.
int solveByHandOver(const test::QbfFormula& f) {
  CommandLine options = occsOptions();
  // Sized by the largest variable number and the clause count, the same shape as the earlier
  // hand-made engines.
  vornEngine engine(f.maxVar(), static_cast<long>(f.clauses.size()), 6000, options);
  for (const test::QBlock& block : f.prefix)
    for (int v : block.vars) engine.addAtom(v, block.exists);
  for (const std::vector<int>& c : f.clauses) {
    std::vector<long> lits(c.begin(), c.end());
    engine.addClause(lits);
  }
  testing::internal::CaptureStdout();
  engine.Solve();
  // Output is captured only to keep the solver's printing out of the test log.
  testing::internal::GetCapturedStdout();
  return engine.getState();
}

TEST(EngineFacade, HandedOverFormulasGetTheEvaluatorsAnswer) {
  test::GenParams p;
  p.numVars = 8;
  p.numClauses = 9;
  p.minClauseLen = 2;
  p.maxClauseLen = 4;
  p.freeVarProb = 0.2;
  p.emptyBlockProb = 0.2;
  p.redeclareProb = 0.1;
  p.emptyClauseProb = 0.01;
  int wrong = 0;
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    // drawnInThisBuild skips some seeds. seed % 7 cycles the alternation count through 0 to 6.
    if (!test::drawnInThisBuild(static_cast<int>(seed))) continue;
    p.alternations = static_cast<int>(seed % 7);
    const test::QbfFormula f = test::generate(p, 90000 + seed);
    const int expected = test::expectedExitCode(f);
    const int got = solveByHandOver(f);
    // Only the first three mismatches print their formula; the final count still counts them all.
    if (got != expected && ++wrong <= 3)
      ADD_FAILURE() << "seed " << 90000 + seed << ": " << got << ", expected " << expected << "\n" << f.toQdimacs();
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vorn
