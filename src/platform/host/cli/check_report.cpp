// The verdict line of a --check report.
#include "platform/host/cli/check_report.h"

// A report without problems is ready; otherwise the problems follow in the order they were added,
// parted by semicolons.
std::string CheckVerdict(const CheckReport& report)
{
    if (report.problems.empty())
        return "ready";
    std::string text = "not ready: ";
    for (size_t n = 0; n < report.problems.size(); ++n)
        text += (n ? "; " : "") + report.problems[n].what + ": " + report.problems[n].fix;
    return text;
}
