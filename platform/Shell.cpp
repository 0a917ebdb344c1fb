/*
 * Gives Shell its defaulted destructor in this single source file.
 */
#include "platform/Shell.h"

Shell::~Shell() = default;
