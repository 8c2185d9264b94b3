#pragma once
// Showing replies over the result views' fixture; no terminal for the play view unless a
// test gives one.
#include "tests/support/view_fixture.h"
#include "view/show.h"

namespace korq::testing {

struct ShowFixture : ViewFixture {
  ShowContext views{ctx, {}};
};

}  // namespace korq::testing
