// The questions' answers under --yes, put into the keyboard buffer as the
// question is asked; a question no option answers ends the run.
#include "platform/host/cli/answers.h"

#include <string>
#include "platform/platform.h"
#include "platform/host/exit/host_exit.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/terminal/key_buffer.h"

namespace {
ScriptAnswers Answers;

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
    const ScriptAnswers& answers = Answers;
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

void AnswerQuestionsWith(const ScriptAnswers& answers) { Answers = answers; }

// With --yes the answer goes into the buffer for the question to take.
void QuestionAsked(DialogueQuestion question)
{
    if (Answers.yes)
        Keyboard().keys.push_back(AnswerFor(question));
}
