#pragma once
// Readable C++ names from the mangled ones the compiler and the symbol tables hold.
#include <string>

namespace runner {

// The demangled form of `mangled`, or `mangled` itself when it is not a mangled C++ name.
std::string demangle(const char* mangled);

// The demangled type of the exception being handled; call only inside a catch block.
std::string current_exception_type_name();

}  // namespace runner
