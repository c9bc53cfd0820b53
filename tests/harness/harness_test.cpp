// TESSARK.COM and PROBE.COM in the PC emulator, for what the scenario
// tables do not reach: the processor check, the video mode kept or set,
// the command tail split, the file services' error numbers with critical
// errors through int 24h and DOS's answers to them, DOS's Ctrl-C, the
// endings DOS takes, the run-time error report, the BIOS disk registers,
// the disk cache, and the runs the emulator must refuse loudly.
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "harness/dos_machine.h"
#include "harness/probe/probe_steps.h"

// The scripted PC has no int 21h of its own, only FileReplace.
uint16_t ProbeRename(const char*, const char*) { return 0xFFFF; }

namespace {
const std::string CpuMessage = "This program requires an 80386 or later processor.\r\n";

Scenario WithKeys(std::vector<KeyEvent> keys)
{
    Scenario scenario;
    scenario.keys = std::move(keys);
    return scenario;
}

Scenario Probe(std::vector<std::string> arguments)
{
    Scenario scenario;
    scenario.arguments = std::move(arguments);
    return scenario;
}

MachineRun RunTessark(const Scenario& scenario, const MachineOptions& options = {})
{
    return RunComProgram(TESSARK_COM, scenario, options);
}

MachineRun RunProbe(const Scenario& scenario, const MachineOptions& options = {})
{
    return RunComProgram(PROBE_COM, scenario, options);
}

TEST(ProcessorCheck, BelowA386OnlyTheMessage)
{
    for (Processor processor : {Processor::i8086, Processor::i286}) {
        MachineOptions options;
        options.processor = processor;
        MachineRun run = RunTessark(WithKeys(Keys("x")), options);
        SCOPED_TRACE(processor == Processor::i8086 ? "8086" : "286");
        EXPECT_EQ(run.outcome.failure, "");
        EXPECT_EQ(run.outcome.standardOutput, CpuMessage);
        EXPECT_EQ(run.outcome.exitCode, 0);
        EXPECT_EQ(run.services, (std::vector<ServiceCall>{{0x21, 0x40}, {0x21, 0x4C}}));
        EXPECT_EQ(run.outcome.screen, "");
    }
}

TEST(ProcessorCheck, A386RunsTheProgram)
{
    MachineRun run = RunTessark(WithKeys(Keys("x")));
    EXPECT_EQ(run.outcome.failure, "");
    EXPECT_EQ(run.outcome.standardOutput, "");
    EXPECT_NE(run.outcome.screen.find("No changes were made. Aborted."), std::string::npos);
    EXPECT_TRUE(run.blinking);
}

TEST(VideoMode, EightyColumnTextModesKeptOthersSetTo3)
{
    struct Case {
        uint8_t before, after;
        int modeSets;
    };
    for (const Case& c : std::vector<Case>{{3, 3, 0}, {2, 2, 0}, {7, 7, 0}, {0, 3, 1}, {1, 3, 1}, {0x13, 3, 1}, {0x12, 3, 1}}) {
        MachineOptions options;
        options.videoMode = c.before;
        MachineRun run = RunTessark(WithKeys(Keys("x")), options);
        SCOPED_TRACE("mode " + std::to_string(c.before));
        EXPECT_EQ(run.outcome.failure, "");
        EXPECT_EQ(run.videoMode, c.after);
        EXPECT_EQ(run.Count(0x10, 0x00), c.modeSets);
        // Mode 7's page at B000h shows the same screen as B800h does.
        EXPECT_NE(run.outcome.screen.find("INSTRUCTIONS"), std::string::npos);
        EXPECT_EQ(run.outcome.cells.at(23 * 80) & 0xFF, 'N');
    }
}

TEST(CommandTail, SplitOnBlanksAndTabs)
{
    struct Case {
        std::string tail, printed;
    };
    for (const Case& c : std::vector<Case>{
             {" ARGS -N /R", "[-N][/R]"},
             {" ARGS\t-HD:1\t\t-NORESET  ", "[-HD:1][-NORESET]"},
             {"ARGS", ""},
             {" ARGS  a,b;c  \t", "[a,b;c]"},
             {" ARGS /R/N", "[/R/N]"},
             {" ARGS -hd:\x84", "[-hd:\x84]"},
         }) {
        MachineOptions options;
        options.commandTail = c.tail;
        MachineRun run = RunProbe({}, options);
        EXPECT_EQ(run.outcome.failure, "");
        EXPECT_EQ(run.outcome.standardOutput, c.printed + "\r\n") << "tail \"" << c.tail << "\"";
    }
}

TEST(CommandTail, ArgumentsArriveInCodePage437)
{
    MachineRun run = RunProbe(Probe({"ARGS", "-hd:ä", "-N"}));
    EXPECT_EQ(run.outcome.standardOutput, "[-hd:\x84][-N]\r\n");
}

// What each file step reports: the DOS error number (150 + the critical
// error code for a critical error) and the counts. Both stand-ins of DOS,
// the emulator's int 21h and the scripted PC, answer as DOS does.
TEST(FileServices, ErrorNumbersAndCounts)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::function<void(Scenario&)> stage;
        std::string printed;
        unsigned runs = InProcess | DosProgram;
    };
    const std::vector<uint8_t> file1234 = [] {
        std::vector<uint8_t> bytes(1234);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(0xA0 + i);
        return bytes;
    }();
    auto present = [&](Scenario& s) { s.files["BOOTSEC.ORI"] = file1234; };
    auto readOnly = [&](Scenario& s) {
        present(s);
        s.readOnlyFiles = {"BOOTSEC.ORI"};
    };
    for (const Case& c : std::vector<Case>{
             {"missing file", {"OPEN"}, [](Scenario&) {}, "open=2"},
             {"read-only file", {"OPEN"}, readOnly, "open=5"},
             {"size, then reading from the start", {"OPEN", "SIZE", "READ", "CLOSE"}, present,
              "open=0 size=0,1234 read=0,4,A0A1A2A3 close=0"},
             {"drive not ready at the open", {"OPEN"},
              [&](Scenario& s) { present(s); s.fileFaults.callErrors["open"] = 152; }, "open=152"},
             {"write-protected at the create", {"CREATE"}, [](Scenario& s) { s.fileFaults.createError = 150; },
              "create=150"},
             // DOS stores what fits and reports the count, without an error.
             {"disk full: a short write", {"CREATE", "WRITE", "CLOSE", "READONLY", "SIZE"},
              [](Scenario& s) { s.fileFaults.spaceLeft = 100; }, "create=0 write=0,100 close=0 readonly=0 size=0,100"},
             {"disk full: nothing stored", {"CREATE", "WRITE"}, [](Scenario& s) { s.fileFaults.spaceLeft = 0; },
              "create=0 write=0,0"},
             {"access denied at a write", {"CREATE", "WRITE"}, [](Scenario& s) { s.fileFaults.callErrors["write"] = 5; },
              "create=0 write=5,0"},
             {"read fault", {"OPEN", "READ"}, [&](Scenario& s) { present(s); s.fileFaults.callErrors["read"] = 161; },
              "open=0 read=161,0,"},
             {"write fault at the close", {"CREATE", "CLOSE"},
              [](Scenario& s) { s.fileFaults.callErrors["close"] = 160; }, "create=0 close=160"},
             // Reading only, deleting and renaming as DOS does them.
             {"a read-only file opens for reading", {"READONLY", "READ", "CLOSE"}, readOnly,
              "readonly=0 read=0,4,A0A1A2A3 close=0"},
             {"no writing through a handle opened for reading", {"READONLY", "WRITE"}, present, "readonly=0 write=5,0"},
             {"names match in any case", {"OPEN"}, [&](Scenario& s) { s.files["bootsec.ori"] = file1234; }, "open=0"},
             {"create new over an existing file", {"CREATE"}, present, "create=80"},
             {"create new over a read-only file", {"CREATE"}, readOnly, "create=80"},
             {"create new, then the name is taken", {"CREATE", "CLOSE", "CREATE"}, [](Scenario&) {},
              "create=0 close=0 create=80"},
             {"delete of a missing file", {"DELETE"}, [](Scenario&) {}, "delete=2"},
             {"delete of a read-only file", {"DELETE", "READONLY"}, readOnly, "delete=5 readonly=0"},
             {"delete, then the file is gone", {"DELETE", "READONLY"}, present, "delete=0 readonly=2"},
             {"rename of a missing file", {"RENAME"}, [](Scenario&) {}, "rename=2", DosProgram},
             {"rename onto an existing file", {"NEW", "CLOSE", "RENAME", "READONLY", "SIZE"}, present,
              "new=0 close=0 rename=5 readonly=0 size=0,1234", DosProgram},
             {"rename to a free name", {"NEW", "CLOSE", "RENAME", "READONLY", "SIZE"}, [](Scenario&) {},
              "new=0 close=0 rename=0 readonly=0 size=0,0", DosProgram},
             {"replace: the earlier file deleted, the new one renamed", {"NEW", "CLOSE", "REPLACE", "READONLY", "SIZE"},
              present, "new=0 close=0 replace=0 readonly=0 size=0,0"},
             {"replace without an earlier file", {"NEW", "CLOSE", "REPLACE", "READONLY", "SIZE"}, [](Scenario&) {},
              "new=0 close=0 replace=0 readonly=0 size=0,0"},
             {"replace of a read-only file fails at the delete", {"NEW", "CLOSE", "REPLACE", "READONLY", "SIZE"},
              readOnly, "new=0 close=0 replace=5 readonly=0 size=0,1234"},
             // The delete comes first: a missing new file is found only by
             // the rename, when the earlier one is already gone.
             {"replace from a missing file", {"REPLACE", "READONLY"}, present, "replace=2 readonly=2"},
             {"replace whose rename fails", {"NEW", "CLOSE", "REPLACE", "READONLY"},
              [&](Scenario& s) { present(s); s.fileFaults.callErrors["rename"] = 5; }, "new=0 close=0 replace=5 readonly=2"},
             // A folder of that name: DOS denies access. Both PCs answer so
             // for whatever their workspace holds that is not a regular file.
             {"a folder of that name", {"OPEN", "READONLY", "DELETE", "CREATE"},
              [](Scenario& s) { s.stage = [](const std::string& d) { mkdir((d + "/BOOTSEC.ORI").c_str(), 0755); }; },
              "open=5 readonly=5 delete=5 create=80"},
             {"a FIFO of that name", {"OPEN", "READONLY"},
              [](Scenario& s) { s.stage = [](const std::string& d) { mkfifo((d + "/BOOTSEC.ORI").c_str(), 0644); }; },
              "open=5 readonly=5"},
             {"a symbolic link of that name", {"OPEN", "READONLY"},
              [&](Scenario& s) {
                  s.files["NOTES.TXT"] = file1234;
                  s.stage = [](const std::string& d) { symlink("NOTES.TXT", (d + "/BOOTSEC.ORI").c_str()); };
              },
              "open=5 readonly=5"},
             {"free space as AX, BX, CX", {"FREE"},
              [](Scenario& s) { s.fileFaults.freeSpace = std::array<uint16_t, 3>{4, 1000, 512}; }, "free=4,1000,512"},
         }) {
        Scenario scenario = Probe({"FILE"});
        scenario.arguments.insert(scenario.arguments.end(), c.steps.begin(), c.steps.end());
        c.stage(scenario);
        SCOPED_TRACE(c.name);
        if (c.runs & DosProgram) {
            MachineRun run = RunProbe(scenario);
            EXPECT_EQ(run.outcome.failure, "") << "in the emulator";
            EXPECT_EQ(run.outcome.standardOutput, c.printed + "\r\n") << "in the emulator";
        }
        if (c.runs & InProcess) {
            Outcome outcome = RunInProcess(scenario, ProbeFileSteps);
            EXPECT_EQ(outcome.failure, "") << "on the scripted PC";
            EXPECT_EQ(outcome.standardOutput, c.printed + "\r\n") << "on the scripted PC";
        }
    }
}

TEST(FileServices, AWriteStoresTheBytes)
{
    MachineRun run = RunProbe(Probe({"FILE", "CREATE", "WRITE", "CLOSE"}));
    ASSERT_EQ(run.outcome.filesAfter.count("BOOTSEC.ORI"), 1u);
    const std::vector<uint8_t>& bytes = run.outcome.filesAfter.at("BOOTSEC.ORI");
    ASSERT_EQ(bytes.size(), 514u);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], uint8_t(i)) << "byte " << i;
}

// A power failure before a call: that call and none after it is served;
// what was written before it stays.
TEST(PowerOff, BeforeACallKeepsWhatWasWritten)
{
    Scenario scenario = Probe({"FILE", "CREATE", "WRITE", "CLOSE"});
    MachineRun whole = RunProbe(scenario);
    size_t close = 0;
    while (close < whole.services.size() && whole.services[close] != ServiceCall{0x21, 0x3E})
        ++close;
    ASSERT_LT(close, whole.services.size());
    MachineOptions options;
    options.powerOffAtService = close;
    MachineRun run = RunProbe(scenario, options);
    EXPECT_EQ(run.outcome.failure, "powered off before service call " + std::to_string(close));
    EXPECT_EQ(run.services, std::vector<ServiceCall>(whole.services.begin(), whole.services.begin() + long(close)));
    EXPECT_EQ(run.outcome.standardOutput, "");
    ASSERT_EQ(run.outcome.filesAfter.count("BOOTSEC.ORI"), 1u);
    EXPECT_EQ(run.outcome.filesAfter.at("BOOTSEC.ORI").size(), 514u);
}

TEST(CtrlC, ReportedByDosEndsWithExitCode255)
{
    MachineOptions options;
    options.ctrlCAtDosFunction = 0x3D;
    MachineRun run = RunProbe(Probe({"FILE", "OPEN"}), options);
    EXPECT_EQ(run.outcome.failure, "");   // every vector back in place, too
    EXPECT_EQ(run.outcome.exitCode, 255);
    EXPECT_EQ(run.outcome.standardOutput, "");
}

TEST(RuntimeError, ReportOnStandardOutputAndExitCode)
{
    struct Case {
        int number;
        std::string digits;
    };
    for (const Case& c : std::vector<Case>{{101, "101"}, {5, "005"}, {152, "152"}}) {
        MachineRun run = RunProbe(Probe({"RUNERR:" + std::to_string(c.number)}));
        EXPECT_EQ(run.outcome.failure, "");
        EXPECT_EQ(run.outcome.exitCode, c.number);
        // "Runtime error NNN at SSSS:OOOO." CR LF
        const std::string& out = run.outcome.standardOutput;
        const std::string head = "Runtime error " + c.digits + " at ";
        ASSERT_EQ(out.size(), head.size() + 12) << out;
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_EQ(out.substr(head.size() + 4, 1), ":");
        EXPECT_EQ(out.substr(head.size() + 9), ".\r\n");
        std::string segment = out.substr(head.size(), 4), offsetText = out.substr(head.size() + 5, 4);
        EXPECT_EQ(segment, "1000");   // the harness's PSP segment
        EXPECT_EQ(offsetText.find_first_not_of("0123456789ABCDEF"), std::string::npos) << offsetText;
        int offset = std::stoi(offsetText, nullptr, 16);
        EXPECT_GT(offset, 0x100);   // a code address inside PROBE.COM
        EXPECT_LT(offset, 0x100 + int(std::filesystem::file_size(PROBE_COM)));
    }
}

TEST(BiosDisk, ChsBytesAsGivenOneSectorPerCall)
{
    Scenario scenario = Probe({"DISK"});
    DiskSpec disk;
    disk.geometry = {1024, 16, 63};
    Sector sector{};
    sector[0] = 0xDE, sector[1] = 0xAD, sector[2] = 0xBE, sector[3] = 0xEF;
    disk.sectors[disk.geometry.Lba(0x312, 1, 5)] = sector;   // cylinder byte 12h, sector byte C5h
    scenario.disks = {disk};
    MachineRun run = RunProbe(scenario);
    EXPECT_EQ(run.outcome.failure, "");
    EXPECT_EQ(run.outcome.standardOutput, "read=1,DEADBEEF write=1 ready81=0\r\n");
    ASSERT_EQ(run.outcome.diskCalls.size(), 3u);
    const DiskCall& read = run.outcome.diskCalls[0];
    EXPECT_EQ(std::vector<int>({read.function, read.drive, read.address.head, read.address.cylinder, read.address.sector, read.Ok()}),
              std::vector<int>({0x02, 0x80, 1, 0x12, 0xC5, 1}));
    const DiskCall& ready = run.outcome.diskCalls[2];
    EXPECT_EQ(std::vector<int>({ready.function, ready.drive, ready.Ok()}), std::vector<int>({0x10, 0x81, 0}));
    ASSERT_EQ(run.outcome.disksAfter.at(0).count(0), 1u);
    EXPECT_EQ(run.outcome.disksAfter.at(0).at(0)[0], 0xFF);
    EXPECT_EQ(run.outcome.disksAfter.at(0).at(0)[511], 0x00);
}

// int 13h AH=08h as a BIOS reports a hard disk: AH and AL 0, CH the last
// cylinder's low 8 bits, CL the sectors per track with the cylinder's bits
// 8-9 in bits 6-7 (at most 1023), DH the last head, DL the number of hard
// disks, carry clear; BX and ES:DI are left (they are a diskette's).
TEST(BiosDisk, DriveParametersAsABiosReportsThem)
{
    struct Case {
        const char* name;
        std::vector<DiskGeometry> disks;
        std::string printed;
    };
    for (const Case& c : std::vector<Case>{
             {"64/16/63", {{64, 16, 63}}, "ax=0000 bx=1234 cx=3F3F dx=0F01 es=0000 di=0000 carry=0000"},
             {"300/16/32: cylinder 299 is 12Bh", {{300, 16, 32}}, "ax=0000 bx=1234 cx=2B60 dx=0F01 es=0000 di=0000 carry=0000"},
             {"1500/255/63: 1023 at most", {{1500, 255, 63}}, "ax=0000 bx=1234 cx=FFFF dx=FE01 es=0000 di=0000 carry=0000"},
             {"two hard disks", {{64, 16, 63}, {64, 64, 32}}, "ax=0000 bx=1234 cx=3F3F dx=0F02 es=0000 di=0000 carry=0000"},
             {"no hard disk: carry and AH 01h", {}, "ax=0100 bx=1234 cx=0000 dx=0080 es=0000 di=0000 carry=0001"},
         }) {
        SCOPED_TRACE(c.name);
        Scenario scenario = Probe({"PARAMS"});
        for (const DiskGeometry& geometry : c.disks)
            scenario.disks.push_back(DiskSpec{geometry, {}, {}});
        MachineRun run = RunProbe(scenario);
        EXPECT_EQ(run.outcome.failure, "");
        EXPECT_EQ(run.outcome.standardOutput, c.printed + "\r\n");
        ASSERT_EQ(run.outcome.diskCalls.size(), 1u);
        EXPECT_EQ(run.outcome.diskCalls[0].function, 0x08);
    }
}

// The scripted PC and the emulator's BIOS stage a disk's faults from one
// description: the same calls fail, with the same status, and a failing
// write leaves on the disk what its fault says. Sector 0 holds A, sector 1
// holds B; a READ0 before a WRITE1 writes A over B.
TEST(DiskFaults, BothPcsAnswerOneTableOfCases)
{
    enum class Sector1 { B, A, FirstHalfOfA, Zeros };
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<DiskFault> faults;
        std::string printed;
        std::vector<int> statuses;   // AH after each call
        Sector1 after = Sector1::B;
    };
    Sector a, b;
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(0xA0 + i % 7), b[i] = uint8_t(0x10 + i % 5);
    for (const Case& c : std::vector<Case>{
             {"no faults", {"READ0", "WRITE1", "READ1", "READY80", "RESET"}, {},
              "read0=1 write1=1 read1=1 ready80=1", {0x00, 0x00, 0x00, 0x00, 0x00}, Sector1::A},
             {"the second read fails with 04h", {"READ0", "READ0", "READ0"}, {FailNthRead(1, SectorNotFound)},
              "read0=1 read0=0 read0=1", {0x00, 0x04, 0x00}},
             {"a read outside the geometry counts as a read", {"SECTOR0", "READ0", "READ1"}, {FailNthRead(1)},
              "sector0=0 read0=0 read1=1", {0x04, 0x10, 0x00}},
             {"a sector's reads fail, its writes go through", {"READ1", "WRITE1", "READ1", "READ0"}, {FailReadsOf(1)},
              "read1=0 write1=1 read1=0 read0=1", {0x10, 0x00, 0x10, 0x00}, Sector1::Zeros},
             {"a sector's writes fail with a write fault", {"READ0", "WRITE1", "READ1"}, {FailWritesOf(1)},
              "read0=1 write1=0 read1=1", {0x00, 0xCC, 0x00}},
             {"a write reported failed that reached the disk", {"READ0", "WRITE1", "READ1"},
              {FailWritesOf(1, 0x0C, Moved::Whole)}, "read0=1 write1=0 read1=1", {0x00, 0x0C, 0x00}, Sector1::A},
             {"a write broken off half-way", {"READ0", "WRITE1", "READ1"},
              {FailWritesOf(1, WriteFault, Moved::FirstHalf)}, "read0=1 write1=0 read1=1", {0x00, 0xCC, 0x00},
              Sector1::FirstHalfOfA},
             // The read fails, but its data arrived: READ0 leaves A in the buffer for WRITE1.
             {"a read reported failed whose data arrived", {"READ0", "WRITE1"},
              {FailNthRead(0, BadEcc, Moved::Whole)}, "read0=0 write1=1", {0x10, 0x00}, Sector1::A},
             {"outside the geometry: sector 0, head 16", {"SECTOR0", "HEAD16"}, {}, "sector0=0 head16=0",
              {0x04, 0x04}},
             {"a drive that is not there", {"READ81", "READY81", "RESET81"}, {}, "read81=0 ready81=0",
              {0x01, 0x01, 0x01}},
             {"every reset fails, reads do not", {"RESET", "READ0", "RESET"}, {FailEveryReset()}, "read0=1",
              {0x80, 0x00, 0x80}},
             {"drive parameters: the last head and the sectors per track", {"PARAMS80"}, {}, "params80=1,16,63,0",
              {0x00}},
             {"a BIOS that does not answer AH=08h, reads still do", {"PARAMS80", "READ0"}, {FailDriveParameters()},
              "params80=0 read0=1", {0x01, 0x00}},
             {"the parameters of a drive that is not there", {"PARAMS81"}, {}, "params81=0", {0x01}},
         }) {
        SCOPED_TRACE(c.name);
        Scenario scenario = Probe({"DISKS"});
        scenario.arguments.insert(scenario.arguments.end(), c.steps.begin(), c.steps.end());
        DiskSpec disk;
        disk.faults = c.faults;
        disk.sectors = {{0, a}, {1, b}};
        scenario.disks = {disk};
        Sector expected = c.after == Sector1::A ? a : c.after == Sector1::Zeros ? Sector{} : b;
        if (c.after == Sector1::FirstHalfOfA)
            std::copy(a.begin(), a.begin() + 256, expected.begin());
        MachineRun run = RunProbe(scenario);
        Outcome outcome = RunInProcess(scenario, ProbeDiskSteps);
        for (const auto& [where, result] : {std::pair{"in the emulator", &run.outcome}, {"on the scripted PC", &outcome}}) {
            EXPECT_EQ(result->failure, "") << where;
            EXPECT_EQ(result->standardOutput, c.printed + "\r\n") << where;
            std::vector<int> statuses;
            for (const DiskCall& call : result->diskCalls)
                statuses.push_back(call.status);
            EXPECT_EQ(statuses, c.statuses) << where;
            auto sector1 = result->disksAfter.at(0).find(1);
            EXPECT_TRUE((sector1 == result->disksAfter.at(0).end() ? Sector{} : sector1->second) == expected)
                << where << ": sector 1 is not what the write should leave";
            EXPECT_TRUE(result->disksAfter.at(0).at(0) == a) << where;
        }
    }
}

// A key that stops the CPU inside the memory hook of a keyboard poll: the
// run resumes at the polling instruction, so nothing before it in its block
// of code runs twice.
TEST(HookStop, ResumesAtTheStoppedInstruction)
{
    Scenario scenario = Probe({"PUSHPOP"});
    scenario.keys = {CtrlBreak()};
    MachineRun run = RunProbe(scenario);
    EXPECT_EQ(run.outcome.failure, "");
    EXPECT_EQ(run.outcome.standardOutput, "pushpop=0\r\n");
}

// Ctrl-Break as a PC BIOS's keyboard interrupt handles it: the buffer
// emptied of the keys before it, a 0000h key stored, the break flag set, the
// int 1Bh handler called. At the end, as a DOS kernel that reads the flag, the
// emulator fails a run that left the flag or the key.
TEST(CtrlBreak, AsTheBiosDoesAndNothingLeftForDos)
{
    struct Case {
        std::vector<std::string> steps;
        std::string printed, failure;
    };
    const std::string state = "head=30 tail=32 key=0 flag=128";
    for (const Case& c : std::vector<Case>{
             {{}, state, "the break was left for DOS: the BIOS break flag (0040:0071 bit 7) is still set"},
             {{"DISCARD"}, state, "the break was left for DOS: the BIOS break flag (0040:0071 bit 7) is still set"},
             {{"TAKE"}, state + " taken=1", "the break was left for DOS: a 0000h key is still in the keyboard buffer"},
             {{"TAKE", "DISCARD"}, state + " taken=1", ""},
         }) {
        Scenario scenario = Probe({"BREAK"});
        scenario.arguments.insert(scenario.arguments.end(), c.steps.begin(), c.steps.end());
        scenario.keys = {Key('x'), Key('a'), Together(Key('b')), Together(CtrlBreak())};
        MachineRun run = RunProbe(scenario);
        SCOPED_TRACE(c.steps.size() ? c.steps[0] : "no steps");
        EXPECT_EQ(run.outcome.failure, c.failure);
        EXPECT_EQ(run.outcome.standardOutput, c.printed + "\r\n");
    }
}

// DOS ends a program that calls int 21h AH=4Ch without its own exit: the
// program's terminate address (PSP:000Ah) then puts its vectors back, int
// 22h included, before the parent goes on.
TEST(Termination, AnEndingPastTheProgramsExitGoesThroughItsTerminateAddress)
{
    MachineRun run = RunProbe(Probe({"RAWEXIT"}));
    EXPECT_EQ(run.outcome.failure, "");   // every vector back in place
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_FALSE(run.aborted);
    std::vector<ServiceCall> after;
    for (size_t n = run.services.size(); n > 0 && run.services[n - 1] != ServiceCall{0x21, 0x4C}; --n)
        after.insert(after.begin(), run.services[n - 1]);
    EXPECT_EQ(after, std::vector<ServiceCall>(4, {0x21, 0x25})) << "1Bh, 23h, 24h and 22h set back";
}

// A critical error at an open, answered by a handler of the probe's own:
// what DOS makes of each answer, by what it allows (AH bits 3-5). Not
// allowed, Ignore and Retry become Fail, Fail becomes Abort; an Abort ends
// the program through its terminate address, with only 22h-24h restored
// from the PSP.
TEST(CriticalErrors, DosTakesTheAnswerItAllows)
{
    struct Case {
        const char* name;
        int answer;
        uint8_t allowed;
        std::string printed;   // empty: nothing, the program ended first
        bool aborted;
        std::string failure = "";
        bool bare = false;     // the parent's terminate address back in the PSP
    };
    const std::string failed = "open=83\r\n";   // 53h: failed on int 24h
    for (const Case& c : std::vector<Case>{
             {"Fail allowed", 3, AllowAll, failed, false},
             {"Fail not allowed: Abort", 3, AllowRetry | AllowIgnore, "", true},
             {"Fail not allowed, no terminate address of the program's", 3, AllowRetry | AllowIgnore, "", false,
              "the program ended with int 1Bh still pointing at 1000:", true},
             {"Abort", 2, AllowAll, "", true},
             {"Ignore not allowed: Fail", 0, AllowFail | AllowRetry, failed, false},
             {"Ignore and Fail not allowed: Abort", 0, AllowRetry, "", true},
             {"Retry not allowed: Fail", 1, AllowFail | AllowIgnore, failed, false},
             {"nothing allowed, as before DOS 3.1: Abort", 1, 0, "", true},
             {"Retry allowed: the call again, and its error again", 1, AllowAll, "", false,
              "answered Retry 16 times in a row"},
             {"Ignore allowed: not served", 0, AllowAll, "", false, "answered Ignore, which the PC emulator does not serve"},
             {"no answer at all", 4, AllowAll, "", false, "answered 4, which is no answer"},
         }) {
        SCOPED_TRACE(c.name);
        Scenario scenario = Probe({std::string(c.bare ? "CRITBARE:" : "CRIT:") + char('0' + c.answer), "OPEN"});
        scenario.files["BOOTSEC.ORI"] = {1, 2, 3};
        scenario.fileFaults.callErrors["open"] = 152;
        scenario.fileFaults.criticalAllowed = c.allowed;
        MachineRun run = RunProbe(scenario);
        if (c.failure.empty()) {
            EXPECT_EQ(run.outcome.failure, "");
        } else {
            EXPECT_NE(run.outcome.failure.find(c.failure), std::string::npos) << run.outcome.failure;
        }
        EXPECT_EQ(run.outcome.standardOutput, c.printed);
        EXPECT_EQ(run.aborted, c.aborted);
        if (c.aborted) {
            EXPECT_EQ(run.outcome.exitCode, -1);
        }
        if (c.failure.empty() && !c.aborted) {
            EXPECT_EQ(run.outcome.exitCode, 0);
        }
        EXPECT_EQ(run.criticalErrors, c.answer == 1 && (c.allowed & AllowRetry) ? 16 : 1);
    }
}

// The DOS platform's own int 24h handler on every critical error code:
// where DOS allows Fail the call fails with 150 + the code; where it does
// not, the program ends itself with the run-time error report for that
// number, its vectors put back.
TEST(CriticalErrors, ThePlatformAnswersEveryCode)
{
    for (uint8_t allowed : {AllowAll, uint8_t(AllowRetry | AllowIgnore), uint8_t(0)})
        for (int code = 0x00; code <= 0x0F; ++code) {
            int number = 150 + code;
            SCOPED_TRACE("code " + std::to_string(code) + ", allowed " + std::to_string(allowed));
            Scenario scenario = Probe({"FILE", "OPEN"});
            scenario.files["BOOTSEC.ORI"] = {1, 2, 3};
            scenario.fileFaults.callErrors["open"] = uint16_t(number);
            scenario.fileFaults.criticalAllowed = allowed;
            MachineRun run = RunProbe(scenario);
            EXPECT_EQ(run.outcome.failure, "");
            EXPECT_FALSE(run.aborted);
            EXPECT_EQ(run.criticalErrors, 1);
            const std::string& out = run.outcome.standardOutput;
            if (allowed & AllowFail) {
                EXPECT_EQ(out, "open=" + std::to_string(number) + "\r\n");
                EXPECT_EQ(run.outcome.exitCode, 0);
                continue;
            }
            EXPECT_EQ(run.outcome.exitCode, number);
            const std::string head = "Runtime error " + std::to_string(number) + " at 1000:";
            ASSERT_EQ(out.size(), head.size() + 7) << out;
            EXPECT_EQ(out.substr(0, head.size()), head);
            EXPECT_EQ(out.substr(head.size() + 4), ".\r\n");
        }
}

// The write-behind cache as a resident one behaves: it answers its
// installation check, keeps int 13h writes and answers their reads itself,
// and writes them to the disk only when asked; a power failure loses what
// it holds. Without one, nothing answers and writes go to the disk.
TEST(DiskCache, KeepsWritesUntilAsked)
{
    struct Case {
        const char* name;
        bool cache;
        std::vector<std::string> steps;
        std::string printed;
        bool onDisk;   // LBA 1 written when the power fails at the exit
    };
    for (const Case& c : std::vector<Case>{
             {"a cache, not asked", true, {"CHECK", "RAWWRITE1", "READ1"}, "check=BABE rawwrite1=1 read1=1,77", false},
             {"a cache, asked", true, {"CHECK", "RAWWRITE1", "FLUSH", "READ1"}, "check=BABE rawwrite1=1 read1=1,77", true},
             {"no cache", false, {"CHECK", "RAWWRITE1", "READ1"}, "check=4A10 rawwrite1=1 read1=1,77", true},
         }) {
        SCOPED_TRACE(c.name);
        Scenario scenario = Probe({"CACHE"});
        scenario.arguments.insert(scenario.arguments.end(), c.steps.begin(), c.steps.end());
        scenario.disks = {DiskSpec{}};
        MachineOptions options;
        options.writeBehindCache = c.cache;
        MachineRun whole = RunProbe(scenario, options);
        EXPECT_EQ(whole.outcome.failure, "");
        EXPECT_EQ(whole.outcome.standardOutput, c.printed + "\r\n");
        EXPECT_EQ(whole.outcome.disksAfter.at(0).count(1), 1u) << "a cache writes it all some time after the run";
        options.powerOffAtService = whole.services.size() - 1;   // the exit
        ASSERT_EQ(whole.services.back(), (ServiceCall{0x21, 0x4C}));
        MachineRun cut = RunProbe(scenario, options);
        EXPECT_EQ(cut.outcome.disksAfter.at(0).count(1), c.onDisk ? 1u : 0u);
    }
}

MachineRun OnTheScriptedPc(const Scenario& scenario)
{
    MachineRun run;
    run.outcome = RunInProcess(scenario, ProbeFileSteps);
    return run;
}

// Runs the emulator (and the scripted PC, for its file services) must not let pass.
TEST(LoudFailures, WhatTheEmulatorRefuses)
{
    struct Case {
        const char* name;
        std::function<MachineRun()> run;
        std::string failure;
    };
    for (const Case& c : std::vector<Case>{
             {"an interrupt nobody serves", [] { return RunProbe(Probe({"INT15"})); }, "int 15h"},
             {"a vector left behind", [] { return RunProbe(Probe({"KEEPVECTOR"})); },
              "ended with int 1Ch still pointing at 1000:"},
             {"a hang",
              [] {
                  MachineOptions options;
                  options.timeLimitSeconds = 0.5;
                  return RunProbe(Probe({"HANG"}), options);
              },
              "ran for more than"},
             {"keys running out", [] { return RunTessark(WithKeys({})); }, "no more keys"},
             {"a text that never shows", [] { return RunTessark(WithKeys({AtText("never on screen", Key('x'))})); },
              "never showed \"never on screen\""},
             {"a missing program", [] { return RunComProgram("/nonexistent/TESSARK.COM", Scenario{}); }, "no program at"},
             {"a delete of an open file", [] { return RunProbe(Probe({"FILE", "NEW", "DELETE"})); },
              "int 21h AH=41h while the program's file is open"},
             {"a delete of an open file on the scripted PC",
              [] { return OnTheScriptedPc(Probe({"FILE", "NEW", "DELETE"})); },
              "a delete while the program's file is open"},
             {"a replace of an open file on the scripted PC",
              [] { return OnTheScriptedPc(Probe({"FILE", "NEW", "REPLACE"})); },
              "a replace while the program's file is open"},
         }) {
        MachineRun run = c.run();
        EXPECT_NE(run.outcome.failure.find(c.failure), std::string::npos)
            << c.name << ": failure was \"" << run.outcome.failure << "\"";
    }
}
}  // namespace
