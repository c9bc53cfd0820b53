// The run's one text page.
#include "platform/host/terminal/page.h"

namespace {
PageState ThePage;
}  // namespace

PageState& Page() { return ThePage; }
