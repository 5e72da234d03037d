// Linked into the program with the C++ run-time inside it (ZARVIKO_STATIC_CXX_RUNTIME), which links
// references to __cxa_demangle here (--wrap). The run-time's only use of its demangler is the message of
// std::terminate, which names the type of an exception that escaped; the program catches every exception
// in main, so that message is for a fault of the program's own, and it names the type as the compiler
// spells it (c++filt reads it). The demangler is 46 KiB of code that every start would map for it.

#include <cstddef>

extern "C" char* __wrap___cxa_demangle(const char*, char*, std::size_t*, int* status) {
    if (status != nullptr) *status = -2; // "not a valid name": the caller prints the name as it is
    return nullptr;
}
