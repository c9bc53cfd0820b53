// The --check report as JSON, through nlohmann-json; the fields are the
// text report's, named in tessark.1. A field that changes its meaning
// changes "version".
#include "platform/host/cli/check_json.h"

#include <nlohmann/json.hpp>

namespace {
// Turns a finished CheckReport into one JSON document and writes it to the given stream. It judges
// nothing itself: readiness comes from the problem list and the verdict from CheckVerdict, so both
// agree with the text report. Values that were not found or never worked out become null, so that
// a script can tell them from real ones.
constexpr int CheckJsonVersion = 1;

nlohmann::ordered_json Files(const std::vector<CheckedFile>& files)
{
    // Made an array explicitly: a default value is null, and an empty file list would print as
    // null instead of [].
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CheckedFile& file : files)
        list.push_back({{"name", file.name}, {"present", file.present}});
    return list;
}

// An option that is not set gives null, not "".
nlohmann::ordered_json OrNull(const std::string& text) { return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text); }
}  // namespace

void WriteCheckJson(FILE* out, const CheckReport& r)
{
    nlohmann::ordered_json problems = nlohmann::ordered_json::array();
    for (const CheckProblem& problem : r.problems)
        problems.push_back({{"piece", problem.piece}, {"problem", problem.what}, {"fix", problem.fix}});
    // ordered_json prints the keys in the order written here; the library's plain json type would
    // sort them by name.
    nlohmann::ordered_json document = {
        {"version", CheckJsonVersion},
        {"path", r.disk},
        {"hard_disk", r.hardDisk},
        {"partition", r.partition},
        {"partition_chosen_by", r.proposed ? "proposal" : "--partition"},
        {"oem_name", r.oemNameUtf8},
        {"start", r.start},
        {"sectors", r.sectors},
        {"new_boot_sector_installed", r.newSectorInstalled},
        {"bpb", {{"heads", r.bpbHeads}, {"sectors_per_track", r.bpbSectorsPerTrack},
                 {"hidden_sectors", r.bpbHiddenSectors}, {"fits_disk", r.bpbFitsDisk},
                 {"disk_heads", r.diskHeads}, {"disk_sectors_per_track", r.diskSectorsPerTrack}}},
        {"boot_file", {{"name", OrNull(r.bootFile)}, {"passes_loader_test", r.bootFilePasses},
                       {"failure", OrNull(r.bootFileFailure)}}},
        {"options_file", {{"name", r.optionsFile}, {"present", r.optionsFilePresent},
                          {"windows95_text", r.optionsFileText}, {"options_section", r.hasOptionsSection},
                          {"boot_multi", OrNull(r.bootMulti)}, {"boot_gui", OrNull(r.bootGui)}}},
        {"dos_set", {{"state", r.switched ? "previous-version" : "windows95"},
                     {"windows95_files", Files(r.windows95Files)}, {"old_dos_files", Files(r.oldDosFiles)}}},
        {"reach", {{"root_directory_last_cylinder", r.rootLastCylinder}, {"root_directory", r.rootReachable},
                   {"boot_file_last_cylinder", r.bootFileFirstSector ? nlohmann::ordered_json(r.bootFileLastCylinder) : nlohmann::ordered_json()},
                   {"boot_file", r.bootFileFirstSector ? nlohmann::ordered_json(r.bootFileReachable) : nlohmann::ordered_json()}}},
        {"problems", problems},
        {"ready", r.problems.empty()},
        {"verdict", CheckVerdict(r)},
    };
    // Two blanks of indent, with UTF-8 left unescaped. With `replace`, bytes that are not valid
    // UTF-8, as a disk path may hold, become the replacement character; the default handler would
    // throw.
    std::fputs((document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n").c_str(), out);
}
