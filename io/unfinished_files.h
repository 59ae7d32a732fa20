// The files a run has under way, kept where a signal handler can reach them: an interrupt at
// any moment can remove every temporary file the run made and tell which outputs it had already
// put in place. Everything here that a handler calls is async-signal-safe.
#pragma once

#include <cstddef>
#include <string>

namespace strewel::io {

// Notes a temporary file by its path; gives the slot to pass to forgetTemporary, or -1 when
// every slot is taken (the file is then not removed by an interrupt).
int noteTemporary(const std::string &path);
void forgetTemporary(int slot);
// Notes an output put in place, for the interrupt's message.
void notePublished(const std::string &path);

// While one lives (on any thread), an interrupt is held back: the handler asks
// holdInterrupt and returns, and the last of these to end raises the signal again. A temporary
// file is so never made without being noted, and files put in place together (an OBJ and its
// materials) are never left half old and half new by one.
class HoldInterrupts {
public:
    HoldInterrupts();
    ~HoldInterrupts();
    HoldInterrupts(const HoldInterrupts &) = delete;
    HoldInterrupts &operator=(const HoldInterrupts &) = delete;
};

// For a signal handler. True while interrupts are held: the signal is kept and raised again once
// they are not, and the handler should return at once.
bool holdInterrupt(int signal);
// Removes every noted temporary file.
void removeTemporariesNow();
// The outputs put in place so far, in order; null past the last.
const char *publishedPath(size_t index);

} // namespace strewel::io
