// A file read into the engine's constraint store by the engine's QDIMACS
// reader, as the -noprepro road reads it. An input error raises its
// FatalError out of the constructor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver/CommandLine.h"
#include "driver/Instance.h"
#include "engine/NffEx.h"
#include "engine/QDimacsEngine.h"
#include "input/QDimacs.h"

namespace vorn {
namespace test {

struct EngineRead {
  CommandLine options;
  Instance<long> names;
  NffEx store{options, names};
  std::string path;
  explicit EngineRead(const std::string& file) : path(file) {
    options["FILENAME"] = path.c_str();
    EngineTarget target(store, names);
    QDimacs reader(target, options);
    EXPECT_TRUE(reader.done());
  }
};

}  // namespace test
}  // namespace vorn
