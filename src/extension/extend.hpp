#pragma once
// The extension-routine interface: a routine is a plain `void ROUTINE()` that reaches the arguments and
// the result of the call it runs in only through ARGINT, RETINT, RETLOGICAL and STOREINT.

#include "runtime/argument.hpp"
#include "runtime/value.hpp"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace zarviko {

using ExtensionRoutine = void (*)();

// Runs routine with args (numbered from 1) as the current call and gives its result: NIL unless the
// routine set one. Calls nest: a routine may call another and then still see its own arguments.
Value call_extension(ExtensionRoutine routine, std::span<const Argument> args = {});
// The same with the arguments written out at the call, which then costs no allocation.
inline Value call_extension(ExtensionRoutine routine, std::initializer_list<Argument> args) {
    return call_extension(routine, std::span(args.begin(), args.size()));
}

// Argument n of the current call as a signed 16-bit integer: the low 16 bits of the number cut toward zero
// (65535 gives -1, 65536 gives 0), read through the reference when passed by reference. A missing argument,
// NIL, a value that is not a number, and an infinite or NaN number give 0; so does any call outside a
// routine.
int ARGINT(int n);

// Makes the current call's result value as a signed 16-bit integer (its low 16 bits: 40000 gives -25536).
void RETINT(std::int64_t value);

// Makes the current call's result a logical: true when value is not 0.
void RETLOGICAL(std::int64_t value);

// Stores value as a signed 16-bit number into the caller's variable when argument n of the current call
// was passed by reference; does nothing when it was passed by value or is missing.
void STOREINT(std::int64_t value, int n);

} // namespace zarviko
