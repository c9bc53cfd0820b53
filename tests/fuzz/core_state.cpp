// The two sections of core_sections.h, copied byte by byte: AddressSanitizer
// keeps poisoned gaps between the variables there, which a checked copy
// (memcpy) would report.
#include "fuzz/core_state.h"

#include <cstdint>
#include <vector>

extern "C" {
extern char __start_tessark_core_bss[] __attribute__((weak));
extern char __stop_tessark_core_bss[] __attribute__((weak));
extern char __start_tessark_core_data[] __attribute__((weak));
extern char __stop_tessark_core_data[] __attribute__((weak));
}

namespace {
struct Region {
    char* start;
    char* stop;
    std::vector<char> saved;
};
Region Regions[] = {{__start_tessark_core_bss, __stop_tessark_core_bss, {}},
                    {__start_tessark_core_data, __stop_tessark_core_data, {}}};

__attribute__((no_sanitize("address"))) void CopyBytes(volatile char* to, const volatile char* from, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = from[i];
}
}  // namespace

void SaveCoreState()
{
    for (Region& region : Regions) {
        size_t size = region.start ? size_t(region.stop - region.start) : 0;
        region.saved.resize(size);
        CopyBytes(region.saved.data(), region.start, size);
    }
}

void RestoreCoreState()
{
    for (Region& region : Regions)
        CopyBytes(region.start, region.saved.data(), region.saved.size());
}

bool CoreStateHolds(const void* variable, size_t size)
{
    auto at = reinterpret_cast<uintptr_t>(variable);
    for (const Region& region : Regions)
        if (region.start && at >= reinterpret_cast<uintptr_t>(region.start) &&
            at + size <= reinterpret_cast<uintptr_t>(region.start) + region.saved.size())
            return true;
    return false;
}
