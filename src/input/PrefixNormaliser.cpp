#include "input/PrefixNormaliser.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "input/FatalError.h"
#include "input/PrivateCopy.h"
#include "input/QdimacsItems.h"
#include "input/Scanner.h"
#include "input/WriteAll.h"

namespace vorn {

namespace {

// Item handler of both passes. The first pass only takes the statistics
// of the prefix; the second (run only when a copy is needed) also keeps
// the formula, with every variable as an id in order of first appearance.
// Every clause line is read, as every reader reads them all; a survey may
// stop at the first clause.
class PrefixReader {
 public:
  explicit PrefixReader(bool collect, bool stopAtFirstClause = false)
      : collect_(collect), stopAtFirstClause_(stopAtFirstClause) {}

  // --- handler interface of scanQdimacs
  bool header(int32_t vars, int32_t) {
    declaredVars_ = vars;
    return true;
  }
  void quantifierBegin(bool exists) {
    anyQuantifierLine_ = true;
    if (collect_) blockStart_.push_back({exists, entries_.size()});
  }
  void quantifierEntry(int32_t var) {
    ++entryCount_;
    if (var < minEntry_) minEntry_ = var;
    if (var > maxEntry_) maxEntry_ = var;
    if (!collect_) return;
    // A variable keeps its first place, whether that was a block or a
    // clause (a variable met first in a clause is free); later entries
    // for it are dropped from the copy.
    auto found = idOf_.emplace(var, static_cast<int32_t>(isPrefix_.size()));
    if (!found.second) return;
    isPrefix_.push_back(true);
    entries_.push_back(found.first->second);
  }
  void quantifierEnd() {}
  void clauseBegin() {}
  void clauseLiteral(int32_t lit) {
    if (!collect_) return;
    int32_t var = lit < 0 ? -lit : lit;
    auto found = idOf_.emplace(var, static_cast<int32_t>(isPrefix_.size()));
    if (found.second) isPrefix_.push_back(false);
    int32_t id = found.first->second + 1;  // ids from 1 here, so the sign survives
    literals_.push_back(lit < 0 ? -id : id);
  }
  bool clauseEnd() {
    if (collect_) literals_.push_back(0);
    ++clauseLines_;
    return !stopAtFirstClause_;
  }
  bool wantsPreferenceLines() const { return false; }
  void preferenceLine(const std::vector<int32_t>&) {}

  // --- after the first pass
  bool needsCopy() const {
    if (!anyQuantifierLine_) return false;
    bool exact = entryCount_ > 0 && entryCount_ == declaredVars_ && minEntry_ == 1 && maxEntry_ == declaredVars_;
    return !exact;
  }

  // --- after the second pass: the copy's text, written through out.
  template <class Out>
  void writeCopy(Out& out) const {
    // Prefix variables get 1..K in prefix order, free ones K+1.. in order
    // of first appearance.
    std::vector<int32_t> newNumber(isPrefix_.size());
    int32_t prefixCount = 0;
    for (int32_t id : entries_) newNumber[id] = ++prefixCount;
    int32_t next = prefixCount;
    for (std::size_t id = 0; id < isPrefix_.size(); ++id)
      if (!isPrefix_[id]) newNumber[id] = ++next;

    // The header counts the clauses the copy holds: every clause line of
    // the input, more or fewer than its header said.
    out.text("p cnf ");
    out.number(next);
    out.text(" ");
    out.number(clauseLines_);
    out.text("\n");
    for (std::size_t b = 0; b < blockStart_.size(); ++b) {
      out.text(blockStart_[b].exists ? "e " : "a ");
      std::size_t end = b + 1 < blockStart_.size() ? blockStart_[b + 1].first : entries_.size();
      for (std::size_t i = blockStart_[b].first; i < end; ++i) {
        out.number(newNumber[entries_[i]]);
        out.text(" ");
      }
      out.text("0\n");
    }
    for (int32_t lit : literals_) {
      if (lit == 0) {
        out.text("0\n");
        if (out.error()) return;  // nothing more can be written
        continue;
      }
      out.number(lit < 0 ? -newNumber[-lit - 1] : newNumber[lit - 1]);
      out.text(" ");
    }
  }

 private:
  struct Block {
    bool exists;
    std::size_t first;  // index of its first kept entry in entries_
  };

  bool collect_;
  bool stopAtFirstClause_;
  int64_t declaredVars_ = 0;
  bool anyQuantifierLine_ = false;
  int64_t entryCount_ = 0;  // repeats counted
  int32_t minEntry_ = std::numeric_limits<int32_t>::max();
  int32_t maxEntry_ = 0;
  int64_t clauseLines_ = 0;

  std::unordered_map<int32_t, int32_t> idOf_;  // file variable -> id
  std::vector<bool> isPrefix_;                 // per id: first met in a block
  std::vector<Block> blockStart_;
  std::vector<int32_t> entries_;   // ids of the kept entries, blocks back to back
  std::vector<int32_t> literals_;  // +-(id + 1), each clause closed by 0
};

// Buffered writer to a file descriptor; remembers the first error and
// writes nothing after it.
class FdWriter {
 public:
  // The buffer grows to what is written, up to a chunk: a small copy costs
  // no chunk-sized allocation.
  explicit FdWriter(int fd) : fd_(fd) {}
  void text(const char* s) {
    buffer_ += s;
    if (buffer_.size() >= kChunk) flush();
  }
  void number(int64_t v) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    buffer_.append(digits, end);
    if (buffer_.size() >= kChunk) flush();
  }
  bool flush() {
    if (error_ == 0) error_ = writeAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ == 0;
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kChunk = 1u << 20;
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

// Closes the copy's writer; the copy goes unless all went well.
bool finishCopy(int fd, int writeError, NormaliseResult& result) {
  if (::close(fd) != 0 && writeError == 0) writeError = errno;
  if (writeError == 0) return true;
  result.copyName = temporaryFolder();
  result.error = std::strerror(writeError);
  removeCopyNow();
  return false;
}

// Writes the renumbered formula into a fresh private copy.
bool writeCopyFile(const PrefixReader& formula, NormaliseResult& result) {
  const int fd = createPrivateCopy(result.copyName, result.error);
  if (fd < 0) return false;
  FdWriter out(fd);
  formula.writeCopy(out);
  out.flush();
  return finishCopy(fd, out.error(), result);
}

// A pipe or a device gives its text once: it goes into the private copy
// while the survey scans it, so input that no reader accepts (a device of
// zeros) is refused at its first bad byte, and the first failed write ends
// the copying. The copy holds the text as the readers see it (gzip data
// decompressed), line for line. Sets result.outcome to Copied, Rejected
// or WriteFailed; wantsCopy tells whether the prefix needs renumbering.
void copyOnce(const std::string& inputName, NormaliseResult& result, bool& wantsCopy) {
  wantsCopy = false;
  Scanner in(inputName);
  if (!in.isOpen()) return;  // the readers report it
  result.outcome = NormaliseOutcome::WriteFailed;
  const int fd = createPrivateCopy(result.copyName, result.error);
  if (fd < 0) return;
  in.teeTo(fd);
  PrefixReader survey(false);
  const ScanEnd end = scanQdimacs(in, survey, result.inputError);
  if (!finishCopy(fd, in.teeError(), result)) return;
  if (end == ScanEnd::Failed) {
    removeCopyNow();
    result.outcome = NormaliseOutcome::Rejected;
    return;
  }
  markCopyAsBytesOf(inputName);
  result.outcome = NormaliseOutcome::Copied;
  wantsCopy = survey.needsCopy();
}

// Whether the formula needs a renumbered copy; not for input the readers
// reject, which they report on the original. Only the prefix decides, so
// the survey stops at the first clause when the rest is bare clause text:
// no quantifier line, header or comment follows, and a fault in those
// clauses would make no copy either.
bool surveyWantsCopy(Scanner& in) {
  PrefixReader survey(false, true);
  InputError error;
  switch (scanQdimacs(in, survey, error)) {
    case ScanEnd::Failed:
      return false;
    case ScanEnd::Complete:
      return survey.needsCopy();
    case ScanEnd::Stopped:
      if (!survey.needsCopy() && in.skipClauseBytes()) return false;
      break;
  }
  PrefixReader full(false);
  Scanner again(in.path());
  return again.isOpen() && scanQdimacs(again, full, error) != ScanEnd::Failed && full.needsCopy();
}

}  // namespace

NormaliseResult normalisePrefix(const std::string& inputName) {
  NormaliseResult result;
  std::string source = inputName;
  struct stat st;
  if (::stat(inputName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    bool wantsCopy;
    copyOnce(inputName, result, wantsCopy);
    if (!wantsCopy) return result;
    source = result.copyName;
  } else {
    Scanner in(source);
    if (!in.isOpen()) return result;  // the readers report the missing file
    if (!surveyWantsCopy(in)) return result;
  }
  PrefixReader formula(true);
  {
    Scanner in(source);
    InputError error;
    if (!in.isOpen() || scanQdimacs(in, formula, error) == ScanEnd::Failed) return result;
  }
  result.renumbering = true;
  if (!writeCopyFile(formula, result)) {
    result.outcome = NormaliseOutcome::WriteFailed;
    return result;
  }
  result.outcome = NormaliseOutcome::Converted;
  return result;
}

int mycheck_qbf(std::string& name) {
  NormaliseResult result = normalisePrefix(name);
  switch (result.outcome) {
    case NormaliseOutcome::Unchanged:
      return 0;
    case NormaliseOutcome::Converted:
      std::cerr << "convert from " << name << " to " << result.copyName << std::endl;
      name = result.copyName;
      return 1;
    case NormaliseOutcome::Copied:
      name = result.copyName;
      return 0;
    case NormaliseOutcome::Rejected:
      raiseInputError(name, result.inputError);
    case NormaliseOutcome::WriteFailed:
      break;
  }
  throw FatalError(1, "",
                   result.copyName + ": cannot write the " + (result.renumbering ? "renumbered copy" : "copy") + " of " +
                       name + ": " + result.error + "\n");
}

}  // namespace vorn
