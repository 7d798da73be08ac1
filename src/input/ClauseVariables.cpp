#include "input/ClauseVariables.h"

#include "input/QdimacsItems.h"
#include "input/Scanner.h"

namespace vorn {

namespace {

// Marks clause literals until the given number of clauses has been read.
struct ClauseReplay {
  ClauseVariables& used;
  int64_t left;

  bool header(int32_t, int32_t) { return true; }
  void quantifierBegin(bool) {}
  void quantifierEntry(int32_t) {}
  void quantifierEnd() {}
  void clauseBegin() {}
  void clauseLiteral(int32_t lit) { used.mark(lit); }
  bool clauseEnd() { return --left > 0; }
  bool wantsPreferenceLines() const { return false; }
  void preferenceLine(const std::vector<int32_t>&) {}
};

}  // namespace

bool ClauseVariables::replay(const std::string& path, int64_t clauses) {
  if (clauses <= 0) return true;
  Scanner again(path);
  if (!again.isOpen()) return false;
  ClauseReplay handler{*this, clauses};
  InputError error;
  // The bytes before the late quantifier line scanned once already, so the
  // replay stops at its last clause, never at an error.
  return scanQdimacs(again, handler, error) == ScanEnd::Stopped;
}

}  // namespace vorn
