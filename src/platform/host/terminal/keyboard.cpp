// The keyboard buffer: filled from the terminal, or from standard input one
// byte at a time, taken only when the program waits on an empty buffer so
// that discarding waiting keys never eats the script; with --yes, by the
// questions themselves. The program looks at the buffer only in its wait
// loops, so a look at an empty buffer sleeps until something happens
// instead of spinning.
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include "platform/platform.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/session.h"

volatile std::sig_atomic_t BreakRequested = 0;
volatile std::sig_atomic_t BreakKeys = 0;

// As the PC's keyboard handler does on Ctrl-Break, a 0000h keystroke goes
// into the buffer, so a waiting question answers and the break takes effect.

bool BreakKeyDue() { return Host().keyboard.breakKeysDelivered != BreakKeys; }

static void TakeBreakKeys()
{
    for (; Host().keyboard.breakKeysDelivered != BreakKeys; ++Host().keyboard.breakKeysDelivered) {
        Host().keys.clear();
        Host().keys.push_back(0x0000);
    }
}

// One byte of the script as a keystroke; the end of the script is kept,
// and the console ends the run as on a break. Ctrl-C wakes the wait: it
// stays blocked until ppoll, so that it cannot come between the look at
// the break and the sleep.
static void TakeScriptedKey()
{
    sigset_t interrupt, before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &before);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    bool ready = !BreakRequested && ppoll(&input, 1, nullptr, &before) > 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!ready)
        return;
    unsigned char byte;
    ssize_t got;
    do
        got = read(STDIN_FILENO, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1) {
        Host().keyboard.scriptEnded = true;
        return;
    }
    uint8_t character = byte == '\n' ? 13 : byte;
    Host().keys.push_back(character);
}

bool KeyboardHasKey()
{
    HostSession& host = Host();
    TakeBreakKeys();
    if (host.keys.empty()) {
        if (host.scriptedKeys)
            TakeScriptedKey();
        else if (host.terminal)
            TerminalWaitForKeys();
    }
    return !host.keys.empty();
}

uint16_t KeyboardReadKey()
{
    while (!KeyboardHasKey()) {
    }
    uint16_t key = Host().keys.front();
    Host().keys.pop_front();
    return key;
}

void KeyboardDiscard()
{
    Host().keys.clear();
    if (Host().terminal && !Host().scriptedKeys)
        TerminalDiscardTyped();
}

// A script has nobody to press another key: a break that a question let
// pass (the partition prompt takes no 0000h key) ends it as its end does.
// With --yes there are no keys but the answers.
bool KeyboardInputEnded()
{
    HostSession& host = Host();
    return Host().keyboard.scriptEnded || (host.scriptedKeys && BreakRequested && !BreakKeyDue()) ||
           (host.answers.yes && host.keys.empty());
}

namespace {
// A question --yes does not answer: the run ends before a key is taken.
[[noreturn]] void Unanswered(const std::string& question, const std::string& why, const std::string& option)
{
    HostRefuse("--yes does not answer " + question + ": " + why + "; give " + option);
}

// A warning's question: Y when its option was given, else the run ends.
uint16_t YesIfGiven(bool given, const std::string& question, const std::string& why, const std::string& option)
{
    if (!given)
        Unanswered(question, why, option);
    return 'Y';
}

uint16_t AnswerFor(DialogueQuestion question)
{
    constexpr uint16_t Enter = 13;
    const ScriptAnswers& answers = Host().answers;
    uint16_t partition = answers.partition >= 0 ? uint16_t('0' + answers.partition) : 0;
    switch (question) {
    case QuestionInstructionPage:
    case QuestionRestoreStart:
        return 'C';
    case QuestionPartitionProposed:
        return partition ? partition : Enter;
    case QuestionPartitionNone:
        if (!partition)
            Unanswered("the partition prompt", "no partition is proposed", "--partition N (0-3) to choose one");
        return partition;
    case QuestionProceed:
    case QuestionLastConfirmation:
        return 'Y';
    case QuestionContinueAnyway:
        return YesIfGiven(answers.continueAnyway, "\"Continue anyway ?\"",
                          "the boot sector does not look like Windows 95 OSR2's, or holds NT's loader",
                          "--continue-anyway to replace it all the same");
    case QuestionGeometryMismatch:
        return YesIfGiven(answers.acceptGeometryMismatch, "the geometry warning",
                          "the boot sector's geometry is not the disk's",
                          "--accept-geometry-mismatch to install all the same");
    case QuestionOverwriteBackup:
        return YesIfGiven(answers.overwriteBackup, "\"Overwrite ?\"", HostBackupShownName() + " already exists",
                          "--overwrite-backup to replace it, or --backup PATH to save elsewhere");
    case QuestionRestoreMismatch:
        return YesIfGiven(answers.restoreAnyway, "the restore warning", "the backup does not belong to this partition",
                          "--restore-anyway to write it all the same");
    }
    HostRefuse("--yes does not answer this question");
}
}  // namespace

// With --yes the answer goes into the buffer for the question to take.
void QuestionAsked(DialogueQuestion question)
{
    if (Host().answers.yes)
        Host().keys.push_back(AnswerFor(question));
}

bool BreakTakePending()
{
    if (!BreakRequested)
        return false;
    BreakRequested = 0;
    return true;
}
