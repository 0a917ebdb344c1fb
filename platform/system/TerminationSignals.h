#pragma once

// SIGTERM, SIGINT and SIGHUP end the program as they always did, with the status
// that names the signal, but never in the middle of a step that must not be cut
// (a file half replaced): such a signal waits until the step is finished.
//
// Installs the handlers; a signal ignored when the program started stays ignored.
void DeferTerminationSignals();

// While one lives, a termination signal waits; when the last one ends, a signal that
// came meanwhile ends the program. Without DeferTerminationSignals it changes nothing.
class TerminationDeferred {
public:
    TerminationDeferred();
    ~TerminationDeferred();
    TerminationDeferred(const TerminationDeferred &) = delete;
    TerminationDeferred &operator=(const TerminationDeferred &) = delete;
};
