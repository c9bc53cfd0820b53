// The run's one text page: the video services write it, the terminal or the
// transcript shows it, in the encoding of the locale.
#pragma once

#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/text_screen.h"

struct PageState {
    TextScreen screen;
    TextEncoding encoding = TextEncoding::Utf8;   // the locale's: screen and transcript
};

PageState& Page();
