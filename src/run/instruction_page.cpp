// The instruction page: what the system must look like before an install,
// then the press-C question.
#include "run/instruction_page.h"
#include "build_settings.h"
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"

// A yellow-on-red bullet after a light green blank.
#define BULLET LIGHT_GREEN PIECE(" ") YELLOW_ON_RED PIECE(" > ")

static const char Page[] =
    GREEN PIECE("     (for latest version visit " TESSARK_WEB_ADDRESS ")\r\n\r\n") LINE_END

    BULLET
    YELLOW PIECE("  Please read and follow the INSTRUCTIONS given in ")
    YELLOW_ON_RED PIECE(" TESSARK.DOC ")
    YELLOW PIECE(" ! \r\n\r\n") LINE_END

    BULLET
    LIGHT_GREEN PIECE("  Your system should now have Windows 95 OEM Release 2 installed with\r\n") LINE_END
    PIECE("      either: ")
    YELLOW_ON_RED PIECE(" 1 ")
    LIGHT_GREEN PIECE("  an old DOS 6.xx that was there before Windows 95\r\n") LINE_END
    PIECE("      or:     ")
    YELLOW_ON_RED PIECE(" 2 ")
    LIGHT_GREEN PIECE("  a DOS 6.xx that was copied to the disk \"by hand\"") LINE_END
    PIECE("                   (see ")
    YELLOW PIECE("TESSARK.DOC")
    LIGHT_GREEN PIECE(" for instructions).\r\n\r\n") LINE_END

    BULLET
    LIGHT_GREEN PIECE("  Then you should have booted your system with a boot disk") LINE_END
    PIECE("      and run this program from there.\r\n") LINE_END

    WHITE PIECE("\r\n If all this is true you may now press <C> to continue, any other key to exit.")
    PIECE("\r\n\r\n -> ");

void ShowInstructionPage()
{
    WritePieces(Page);
    if (AskKey(QuestionInstructionPage) != 'C')
        AbortRun("Exit", NoChangesMade);
}
