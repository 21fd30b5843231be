// What the server must know of an output type beyond its code: whether the imaging library
// can write it at all, and in which type the pages of a joined result are made.
#pragma once

#include <string>

// The types the settings offer that the imaging library reads but cannot write (LaserData,
// Kofax, Microsoft Paint): every job in one of them fails.
bool IsReadOnlyFormat(int type);

// A type as a log line names it: "output type 10 (TIF, TIFF G4)".
std::string TypeName(int type);

// Why a job in a read-only type failed; empty for any other type.
std::string ReadOnlyFormatReason(int type);

// The line logged at start-up when the default output type is read-only; empty otherwise.
std::string ReadOnlyFormatWarning(int type);

// The type in which the page files of a result joined from several inputs are made. The
// library reads each page back before it adds it to the result, so a multi-page type it
// writes but does not read (MO:DCA IOCA) has its pages made as TIFF PackBits.
int JoinPageFormat(int type);
