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

// One file name that such a signal removes before it ends the program: a temporary
// file that stays between steps. folder is a descriptor of the folder holding it,
// kept open while the name is registered; it also tells whose name it is. Registered
// and unregistered only while a TerminationDeferred lives, so a signal never finds
// it half written. False, and nothing registered, when the name is too long to keep
// or another folder descriptor's name is registered.
bool RegisterTerminationLitter(int folder, const char *name);

// Unregisters the name registered with this folder descriptor, if there is one.
void UnregisterTerminationLitter(int folder);

// Removes the registered name now, for an end of the program that runs no destructors.
void RemoveTerminationLitter();
