// --yes and the options that answer its other questions: each question the
// dialogue names puts its answer into the keyboard buffer, or ends the run.
#pragma once

struct ScriptAnswers {
    bool yes = false;                // C, the proposed partition, Y, Y; any other question ends the run
    int partition = -1;              // --partition N: the partition prompt's answer
    bool continueAnyway = false, acceptGeometryMismatch = false, overwriteBackup = false, restoreAnyway = false;
};

// The answers of the run, as the command line gave them.
void AnswerQuestionsWith(const ScriptAnswers& answers);
