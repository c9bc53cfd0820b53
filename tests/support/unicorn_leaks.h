// unicorn keeps the bitmaps it makes for pages that hold both translated
// code and data written later (every .COM has such pages) past uc_close.
// Under the leak checker those are unicorn's, not ours. Weak: every file
// that drives unicorn includes this, and one binary may link several.
#pragma once

extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions()
{
    return "leak:libunicorn.so\n";
}
