// The instruction page: what the system must look like before an install,
// then the press-C question.
#include "run/instruction_page.h"
#include "build_settings.h"
#include "console/console.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"

// A yellow-on-red bullet after a light green blank.
static void Bullet()
{
    SetColors(10, 0);
    Write(" ");
    SetColors(14, 4);
    Write(" > ");
}

void ShowInstructionPage()
{
    SetColors(2, 0);
    Write("     (for latest version visit " TESSARK_WEB_ADDRESS ")\r\n\r\n");
    LineEnd();

    Bullet();
    SetColors(14, 0);
    Write("  Please read and follow the INSTRUCTIONS given in ");
    SetColors(14, 4);
    Write(" TESSARK.DOC ");
    SetColors(14, 0);
    Write(" ! \r\n\r\n");
    LineEnd();

    Bullet();
    SetColors(10, 0);
    Write("  Your system should now have Windows 95 OEM Release 2 installed with\r\n");
    LineEnd();
    Write("      either: ");
    SetColors(14, 4);
    Write(" 1 ");
    SetColors(10, 0);
    Write("  an old DOS 6.xx that was there before Windows 95\r\n");
    LineEnd();
    Write("      or:     ");
    SetColors(14, 4);
    Write(" 2 ");
    SetColors(10, 0);
    Write("  a DOS 6.xx that was copied to the disk \"by hand\"");
    LineEnd();
    Write("                   (see ");
    SetColors(14, 0);
    Write("TESSARK.DOC");
    SetColors(10, 0);
    Write(" for instructions).\r\n\r\n");
    LineEnd();

    Bullet();
    SetColors(10, 0);
    Write("  Then you should have booted your system with a boot disk");
    LineEnd();
    Write("      and run this program from there.\r\n");
    LineEnd();

    SetColors(15, 0);
    Write("\r\n If all this is true you may now press <C> to continue, any other key to exit.");
    Write("\r\n\r\n -> ");
    if (AskKey() != 'C')
        AbortRun("Exit", NoChangesMade);
}
