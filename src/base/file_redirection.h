// Under WOW64 (the 32-bit exe on 64-bit Windows) every path under
// %windir%\System32 is read as SysWOW64: a hard link or junction made for an
// item there would point at another file. The run's file calls are made
// with that redirection off. Calls that may load system DLLs (boxes,
// dialogs, starting a process) are made with it on, as the 32-bit DLLs are
// found through it. Nothing happens outside WOW64, nor where the system
// lacks the functions (32-bit Windows XP).
#pragma once

void FileRedirectionOff();
// True when the redirection was off and is now on again.
bool FileRedirectionOn();
