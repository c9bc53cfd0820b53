// --check --json: the report as one JSON document.
#pragma once

#include <cstdio>
#include "platform/host/cli/check_report.h"

void WriteCheckJson(FILE* out, const CheckReport& report);
