// The dialogue's common way out.
#pragma once

// Writes first (colours as set), CR LF, line end; then ends as EndRun.
[[noreturn]] void AbortRun(const char* first, const char* closing);

// In (7, 0) closing and a line end; exit code 0.
[[noreturn]] void EndRun(const char* closing);
