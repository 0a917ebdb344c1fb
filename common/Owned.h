#pragma once

#include <memory>

// A C library's object owned by a unique_ptr that gives it back with the library's
// own function: Owned<heif_context, heif_context_free>.
template <auto Free> struct FreedBy {
    template <typename T> void operator()(T *object) const { Free(object); }
};

template <typename T, auto Free> using Owned = std::unique_ptr<T, FreedBy<Free>>;
