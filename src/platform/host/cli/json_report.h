// --json: --list's and --show-geometry's reports as one JSON document each
// on standard output, from the records their words come from (tessark.1
// documents every field).
#pragma once

#include <cstdio>
#include <string>

// The document's version: a field's meaning changed is a new version.
constexpr int JsonDocumentVersion = 1;

// --list --json; false, with the problem and nothing printed, when a
// disk's master boot record cannot be read.
bool PrintListJson(FILE* out, std::string& problem);
// --show-geometry --json.
void PrintGeometryJson(FILE* out);
