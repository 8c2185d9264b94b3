#pragma once
#include <functional>
#include <memory>
#include <string>

#include "lib/tui/screen.h"
#include "present/view.h"
#include "wire/wire.h"

namespace korq {

// What showing a reply uses of the process state: the context of the result views, and a
// terminal for each series the play view plays.
struct ShowContext {
  ShowContext(ViewContext& v, std::function<std::unique_ptr<tui::Screen>()> newScreen)
      : view(v), newPlayScreen(std::move(newScreen)) {}

  ViewContext& view;
  std::function<std::unique_ptr<tui::Screen>()> newPlayScreen;
  DataHeader dataHeader;  // the data views' last header, for the results of one reply
  // The replies shown form one stream (the runs of a watch): the data views' header is kept
  // from one reply to the next and written again only where the fields change.
  bool oneStream = false;
};

// Decodes a 2xx reply body and shows each result in the current view; false when the body
// is not a reply that can be read.
bool show(ShowContext& ctx, std::string body);

// Shows one result in the view that the output mode names.
void doShow(ShowContext& ctx, const QueryResult& result);

}  // namespace korq
