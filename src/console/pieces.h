// Screens as step tables: a run of pieces written as one constant string,
// so that a screen in the source reads like its list of steps and costs one
// call. A piece is a colour pair or a text; every text ends at PIECE_END,
// an output point as after any Write.
//
//   static const char Farewell[] =
//       WHITE PIECE(" All done.") LINE_END;
//   WritePieces(Farewell);
#pragma once

// Piece codes; no text of the program uses these two characters.
#define PIECE_COLORS_CODE "\x01"   // followed by one attribute byte
#define PIECE_END_CODE "\x02"

#define PIECE(text) text PIECE_END_CODE
#define LINE_END PIECE("\r\n")

// The colour pairs the screens use: foreground on background, as SetColors
// takes them; 142 is blinking yellow.
#define GREEN PIECE_COLORS_CODE "\x02"                 // 2, 0
#define CYAN PIECE_COLORS_CODE "\x03"                  // 3, 0
#define GREY PIECE_COLORS_CODE "\x07"                  // 7, 0
#define LIGHT_GREEN PIECE_COLORS_CODE "\x0A"           // 10, 0
#define LIGHT_CYAN PIECE_COLORS_CODE "\x0B"            // 11, 0
#define LIGHT_RED PIECE_COLORS_CODE "\x0C"             // 12, 0
#define YELLOW PIECE_COLORS_CODE "\x0E"                // 14, 0
#define WHITE PIECE_COLORS_CODE "\x0F"                 // 15, 0
#define WHITE_ON_BLUE PIECE_COLORS_CODE "\x1F"         // 15, 1
#define LIGHT_CYAN_ON_BLUE PIECE_COLORS_CODE "\x1B"    // 11, 1
#define BLACK_ON_GREEN PIECE_COLORS_CODE "\x20"        // 0, 2
#define YELLOW_ON_RED PIECE_COLORS_CODE "\x4E"         // 14, 4
#define WHITE_ON_RED PIECE_COLORS_CODE "\x4F"          // 15, 4
#define BLINKING_YELLOW_ON_RED PIECE_COLORS_CODE "\xCE" // 142, 4
#define YELLOW_ON_BROWN PIECE_COLORS_CODE "\x6E"       // 14, 6

// Plays the pieces up to the string's end.
void WritePieces(const char* pieces);
