// The drop-file reader: the caller's name, minutes, port and colour choice from the BBS's drop file.
//
// BBSType picks the family, compared whole and case-sensitively: "QBBS" (DORINFOx.DEF), "SPITFIRE"
// (SFDOORS.DAT), "GAP" (DOOR.SYS), "PCB" (PCBOARD.SYS), "DOOR32" (DOOR32.SYS); empty text and anything
// else, "WILDCAT" included, is CALLINFO.BBS. The file read is always DropFilePath.
//
// DOOR32.SYS: line 1 the comm type and line 2 the handle (kept in CommType and CommHandle; the line
// itself is chosen from what the descriptors really are when the port opens), line 3 the speed (0 gives
// the label "Local", anything else "Current"), line 6 the real name or, when it is empty, line 7 the
// alias, line 9 minutes left, line 10 the emulation (0 or ASCII plain, 1 to 4, ANSI or AVATAR colour).
// A DOOR32.SYS call is never a local call in the sense of the other families: even the sysop's own
// call has a line, the terminal the door runs on.
//
// Text drop files go line by line into a table of 60 entries; lines the file does not reach stay empty
// and the file is not read past its 60th line. A DOOR.SYS of fewer than 20 lines or a DOOR32.SYS of
// fewer than 10 is input past end of file (62). Minutes that are no number, or a graphics field none of
// its family's values (the Wildcat family takes any text), are failure 13, naming the file, the line
// and the value: a session on a made-up time would end at once. Fields the door does not use are never
// looked at. PCBOARD.SYS is one 128-byte record: the file is opened for reading only, never created; a
// missing one is file not found (53), one shorter than 128 bytes is input past end of file (62), a
// graphics byte none of Y, N or 7 failure 13.
//
// TimeLeft is the file's minutes figure minus 2, kept within 16 bits: a figure of -32767 or -32768
// gives -32768 rather than wrapping round to a large positive figure.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Reads DropFilePath as the family BBSType names; sets DropName, TimeLeft, ComPort, SpeedLabel,
// GraphicsMode, and LocalMode for a local call (for DOOR32.SYS also CommType and CommHandle).
void ReadDropFile(Session& s);

}  // namespace nd
