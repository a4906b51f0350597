// The drop-file reader: the caller's name, minutes, port and colour choice from the BBS's drop file.
//
// BBSType picks the family, compared whole and case-sensitively: "QBBS" (DORINFOx.DEF), "SPITFIRE"
// (SFDOORS.DAT), "GAP" (DOOR.SYS), "PCB" (PCBOARD.SYS); empty text and anything else, "WILDCAT"
// included, is CALLINFO.BBS. The file read is always DropFilePath.
//
// Text drop files go line by line into a table of 60 entries; lines the file does not reach stay empty
// and the file is not read past its 60th line. PCBOARD.SYS is one 128-byte record: the file is opened
// for reading only, never created; a missing one is file not found (53), one shorter than 128 bytes is
// input past end of file (62).
//
// TimeLeft is the file's minutes figure minus 2, kept within 16 bits: a figure of -32767 or -32768
// gives -32768 rather than wrapping round to a large positive figure.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Reads DropFilePath as the family BBSType names; sets DropName, TimeLeft, ComPort, SpeedLabel,
// GraphicsMode, and LocalMode for a local call.
void ReadDropFile(Session& s);

}  // namespace nd
